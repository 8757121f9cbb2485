// The home window around the editor: the import and merge roads create a
// draft and open it, the editor's reports update the draft's row, and
// leaving the editor saves the styles and brings the home window back.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QBuffer>
#include <QTemporaryDir>
#include <QLabel>
#include <QWebEngineView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <functional>

#include <memory>

#include "core/appconfig.h"
#include "core/combinedialog.h"
#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "core/srtreader.h"
#include "core/styleparam.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "widgets/aboutform.h"
#include "home/firstform.h"
#include "widgets/helpform.h"
#include "home/titleform.h"
#include "account/upgradedialog.h"
#include "speech/ffanyidialog.h"
#include "home/historyrecord.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "account/logindialog.h"
#include "home/midform.h"
#include "home/midrform.h"
#include "widgets/pushbutton.h"
#include "platform/vlccommon.h"
#include "style/righteditorform.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

// Two cues of one text line each, CRLF line endings and a blank line after each cue; the import
// tests expect exactly two cues back from this text, in the editor and in the draft's own file.
const QByteArray kOneLanguage = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
                                "2\r\n00:00:03,000 --> 00:00:04,500\r\nsecond\r\n\r\n";
// Each cue carries two text lines, so the merge test expects the draft to be marked two-language
// and the lines of a cue joined with a newline, as in "bye\n再见".
const QByteArray kTwoLanguage = "1\r\n00:00:01,000 --> 00:00:02,000\r\nhello\r\n你好\r\n\r\n"
                                "2\r\n00:00:03,000 --> 00:00:04,000\r\nbye\r\n再见\r\n\r\n";

// Reads one cell of the home window's history model; in these tests columns 0 and 3 hold the draft
// name, 1 the video path, 4 the subtitle path and 5 the two-language flag.
QVariant cell(FirstForm &home, int row, int column)
{
    QSqlTableModel *model = home.store()->historyModel();
    return model->data(model->index(row, column));
}

// Counts the rows of a table whose filename column equals the key, on the default connection;
// returns -1 when the query cannot run or yields no row, so a missing table fails a comparison
// with 1 instead of passing as 0.
int rowsKeyed(const QString &table, const QString &key)
{
    QSqlQuery query;
    // The table name is spliced in with arg() because SQL cannot bind an identifier; only the key
    // is bound.
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE filename = ?").arg(table));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Returns a reference to the live cue list of the editor's timeline track, so a test can append or
// take cues and see what leaving the editor does to them; the entries are pointers, and a test
// that takes one out deletes it itself.
QList<SubtitleEntry *> &cues(FirstForm &home)
{
    return *home.editor()->timeline()->track()->model()->list();
}

} // namespace

// Drives FirstForm through the signals its panels, title bar, editor and dialogs emit, then checks
// the globals, the store's tables and which windows are shown; tests run in one process against
// the same store file, so counts are taken relative to the state each test finds.
class TestFirstForm : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private:
    // Holds the input files the tests write; since every input lives here, importing one sets
    // Global::lastOpenPath to this folder's path.
    QTemporaryDir m_dir;
    // Records every prompt the code under test asks; created in initTestCase and dropped in
    // cleanupTestCase, and each test clears asked right before the step whose prompts it counts.
    std::unique_ptr<ScriptedPrompts> m_prompts;

    // Writes the bytes under the temporary folder and returns the full path, ready to be emitted
    // as a dragged or opened file.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        TestSupport::writeBytes(path, bytes);
        return path;
    }

    // Closes the two input forms the editor shows when a draft opens, so they are not left open
    // over later steps and the checks that follow see only what those steps show.
    static void closePrompts(FirstForm &home)
    {
        home.editor()->inputAutoForm()->close();
        home.editor()->inputVideoForm()->close();
    }

private slots:
    // The dummy video and audio outputs let the player open media with no display or sound device.
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_dir.isValid());
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    // Drops the prompt recorder before the application is torn down.
    void cleanupTestCase()
    {
        m_prompts.reset();
    }

    // A fresh FirstForm opens the store, makes its tables, loads the recent styles, and keeps the
    // editor and merge dialog hidden as windows of their own.
    void constructionBuildsTheHiddenEditorAndTheStore()
    {
        // A recent style saved in an earlier run.
        {
            // The scope ends this store object before FirstForm opens the same file; the style
            // written under "001" is what the home window must load into the first recent slot.
            SqliteDBAOperator store;
            store.openDb();
            // The table is created only when missing, so rows kept from earlier runs stay.
            if (!store.existstyletable())
                store.createstyletable();
            store.selectstyletable();
            StyleParam recent;
            recent.track1.font.setPixelSize(41);
            store.updatestylerecord(&recent, QStringLiteral("001"));
        }
        // The editor and the combine dialog have no parent, so each is a top-level window of its
        // own rather than a child of the home window.
        FirstForm home;
        QCOMPARE(home.windowTitle(), QStringLiteral("Caplume"));
        QVERIFY(home.editor());
        QVERIFY(!home.editor()->isVisible());
        QVERIFY(!home.editor()->parent());
        QVERIFY(!home.combineDialog()->isVisible());
        QVERIFY(!home.combineDialog()->parent());
        // The data path ends with a slash; the draft paths checked later join it with "//".
        QCOMPARE(Global::appDataPath, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/");
        const QStringList tables = QSqlDatabase::database().tables();
        // All four tables, named as the store spells them, must exist once the home window is
        // built.
        for (const char *table : {"historytalbev3", "sytletable4", "mobantalbe", "Generalmobantalbe"})
            QVERIFY2(tables.contains(QLatin1String(table)), table);
        // Leaving the editor writes the recent styles: they are the stored ones.
        QCOMPARE(Global::m_recent_StyleParam1.track1.font.pixelSize(), 41);

        // The home window sets the scale from the screen.
        QCOMPARE(home.importPanel()->size(), QSize(scaled(560), scaled(240)));
        // The four feature cards by object name, paired index by index with the texts that follow;
        // each must also carry a picture and the scaled 194 by 96 size.
        const QStringList cards{QStringLiteral("widget_autog"), QStringLiteral("widget_shuangyu"),
                                QStringLiteral("widget_gaoxiaosub"), QStringLiteral("widget_fengfuformat")};
        const QStringList texts{QStringLiteral("自动生成字幕"), QStringLiteral("双语字幕翻译"),
                                QStringLiteral("高效的字幕编辑工具"), QStringLiteral("丰富的字幕导出格式")};
        for (int i = 0; i < cards.size(); ++i) {
            auto *card = home.findChild<MidrForm *>(cards.at(i));
            QVERIFY(card);
            QCOMPARE(card->text(), texts.at(i));
            QVERIFY(!card->pixmap().isNull());
            QCOMPARE(card->size(), QSize(scaled(194), scaled(96)));
        }
    }

    // A damaged store, one that refuses the row of a new draft, or one that
    // lost its tables while the drafts' files are still there, is told once
    // in a session, however many drafts follow; the file is kept, and a link
    // in its place is not followed. A refused draft row leaves none of the
    // draft's rows behind.
    void unusableStoreIsToldOnce_data()
    {
        // Each row's kind picks how the store file is spoiled before a second home window opens
        // it.
        QTest::addColumn<QString>("kind");
        QTest::newRow("damaged page") << "damaged";
        QTest::newRow("row write refused") << "refused";
        QTest::newRow("a link in its place") << "link";
        QTest::newRow("emptied to 0 bytes") << "emptied";
        QTest::newRow("without tables") << "tableless";
    }

    void unusableStoreIsToldOnce()
    {
        QFETCH(QString, kind);
        const bool damagedPage = kind == QLatin1String("damaged");
        // The link kind moves the store to elsewhere and puts a link at its path; kept is a byte
        // copy used to put the store back.
        const QString path = SqliteDBAOperator::databasePath();
        const QString elsewhere = path + QStringLiteral(".elsewhere");
        const QString kept = path + QStringLiteral(".kept");
        // QFile::copy refuses to overwrite, so a copy left from an interrupted run is removed
        // first.
        QFile::remove(kept);
        const bool existed = QFile::exists(path);
        QVERIFY(!existed || QFile::copy(path, kept));
        // The store is put back however the test ends.
        const auto restore = qScopeGuard([&] {
            QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
            QFile::remove(path);
            QFile::remove(elsewhere);
            if (existed)
                QFile::rename(kept, path);
        });
        {
            // Enough drafts that the table spans many pages.
            FirstForm first;
            // Two thousand rows in one transaction; each name is "20100101" plus the index padded
            // to six digits, for example i = 7 gives "20100101000007", fourteen characters like a
            // real draft name.
            first.store()->beginTransaction();
            for (int i = 0; i < 2000; ++i)
                first.store()->addhistoryrecord(QStringLiteral("20100101%1").arg(i, 6, 10, QLatin1Char('0')),
                                                QStringLiteral("/media/a long video name %1.mp4").arg(i), 0,
                                                QStringLiteral("/media/subtitles %1.srt").arg(i), 0);
            // The store must be whole and usable before it is spoiled, so any failure later comes
            // from the spoiling.
            QVERIFY(first.store()->commitTransaction());
            QVERIFY(first.store()->isUsable());
        }
        if (damagedPage) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // More than sixteen 4096-byte pages means the middle page lies in the drafts' data,
            // away from the first page that holds the schema.
            QVERIFY(file.size() > 16 * 4096);
            // A page in the middle of the drafts table, the schema left whole.
            QVERIFY(file.seek(file.size() / 2 / 4096 * 4096));
            // One whole page is overwritten with the same repeated byte, leaving the schema
            // readable but the table damaged.
            file.write(QByteArray(4096, '\x5a'));
        } else if (kind == QLatin1String("emptied")) {
            QVERIFY(QFile::resize(path, 0));
        } else if (kind == QLatin1String("tableless")) {
            // The store is replaced by a new SQLite file under a separately named connection;
            // making and dropping a scratch table leaves a non-empty file with no tables in it.
            QVERIFY(QFile::remove(path));
            {
                QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
                bare.setDatabaseName(path);
                QVERIFY(bare.open());
                QSqlQuery query(bare);
                QVERIFY(query.exec(QStringLiteral("create table scratch(x int)")));
                QVERIFY(query.exec(QStringLiteral("drop table scratch")));
                bare.close();
            }
            // The named connection is removed only after its QSqlDatabase handle went out of scope
            // in the block above, which is what removeDatabase expects.
            QSqlDatabase::removeDatabase(QStringLiteral("bare"));
            QVERIFY(QFileInfo(path).size() > 0);
        }
        if (kind == QLatin1String("link")) {
            // The first window's default connection is dropped before the file is moved, so
            // nothing still has it open.
            QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
            QVERIFY(QFile::rename(path, elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        }
        // A draft's files in the data folder: the store is expected to list it.
        const QString draftSrt = Global::appDataPath + QStringLiteral("20240101000000.srt");
        TestSupport::writeBytes(draftSrt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nkept\r\n\r\n");
        const auto dropDraft = qScopeGuard([&] { QFile::remove(draftSrt); });
        // The store's bytes before the second window opens; every kind but refused must leave them
        // unchanged.
        const QByteArray before = TestSupport::readBytes(path);
        m_prompts->asked.clear();
        QStringList made;
        {
            FirstForm home;
            // The refused store is whole at construction, so no prompt may be asked yet; the
            // trigger then aborts every insert into the drafts table.
            if (kind == QLatin1String("refused")) {
                QVERIFY(m_prompts->asked.isEmpty());
                QSqlQuery trigger;
                QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON historytalbev3 "
                                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
            }
            // Two drafts in a row, one plain and one two-language, each name collected for the row
            // checks below.
            home.newDraft();
            made << Global::m_currentdraftname;
            home.newBilingualDraft();
            made << Global::m_currentdraftname;
            // One warning for two drafts: the second draft must not repeat it.
            QCOMPARE(m_prompts->asked.size(), 1);
            QCOMPARE(m_prompts->asked.first().what, QStringLiteral("warning"));
            QVERIFY(m_prompts->asked.first().text.startsWith(QStringLiteral("无法读写本地数据库")));
            // For the refused store none of the three tables may keep a row with either draft's
            // name, so a refused draft row leaves no style or template row behind either.
            if (kind == QLatin1String("refused")) {
                for (const QString &name : qAsConst(made)) {
                    for (const char *table : {"historytalbev3", "sytletable4", "mobantalbe"}) {
                        QSqlQuery rows;
                        rows.prepare(QStringLiteral("select count(*) from %1 where filename = ?")
                                         .arg(QLatin1String(table)));
                        rows.addBindValue(name);
                        QVERIFY(rows.exec() && rows.next());
                        QVERIFY2(rows.value(0).toInt() == 0, table);
                    }
                }
            }
        }
        // The trigger itself changed the refused store's file, so only the other kinds are
        // compared byte for byte.
        if (kind != QLatin1String("refused"))
            QCOMPARE(TestSupport::readBytes(path), before);
        // The link is still a link afterwards, so the store did not write a regular file over it.
        if (kind == QLatin1String("link"))
            QVERIFY(QFileInfo(path).isSymLink());
    }

    // A medium that cannot be opened makes no draft and does not offer to
    // generate subtitles; the player's box says so once. A song saved with a
    // video's suffix opens.
    void unopenableMediaMakesNoDraft_data()
    {
        // Each kind makes a different unopenable file under the same .mp4 name, except sound,
        // which must open.
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated mp4") << "truncated";
        QTest::newRow("text named mp4") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("missing path") << "missing";
        QTest::newRow("sound only") << "sound";
    }

    void unopenableMediaMakesNoDraft()
    {
        QFETCH(QString, kind);
        // The missing kind writes nothing, so this path does not exist when it is opened.
        const QString path = m_dir.filePath(QStringLiteral("broken %1.mp4").arg(kind));
        if (kind == QLatin1String("truncated")) {
            MediaFixture media;
            // A real two-second 160 by 120 video at 25 frames per second, of which only the first
            // third of the bytes is kept.
            const QString whole = media.video(QStringLiteral("whole.mp4"), 2.0, 160, 120, 25, true);
            QVERIFY2(!whole.isEmpty(), qPrintable(media.lastError()));
            const QByteArray bytes = TestSupport::readBytes(whole);
            TestSupport::writeBytes(path, bytes.left(bytes.size() / 3));
        } else if (kind == QLatin1String("text")) {
            TestSupport::writeBytes(path, "not a video at all\n");
        } else if (kind == QLatin1String("empty")) {
            TestSupport::writeBytes(path, QByteArray());
        } else if (kind == QLatin1String("sound")) {
            MediaFixture media;
            // Half a second of sound saved under a video's suffix.
            const QString song = media.audio(QStringLiteral("song.mp4"), 0.5);
            QVERIFY2(!song.isEmpty(), qPrintable(media.lastError()));
            QVERIFY(QFile::copy(song, path));
        }
        FirstForm home;
        home.show();
        // Row and draft counts before the import, since earlier tests leave drafts in the store.
        const int rowsBefore = home.store()->historyModel()->rowCount();
        const int draftsBefore = Global::m_historylist.size();
        m_prompts->asked.clear();

        // The open-video signal is emitted directly; the wait gives the player time to report
        // whether it could open the file.
        emit home.importPanel()->sendopenvideo(path);
        QTest::qWait(200);

        // The sound-only file makes one draft and shows the editor with the subtitle-generation
        // form; the form is closed and the editor left before the early return.
        if (kind == QLatin1String("sound")) {
            QCOMPARE(Global::m_historylist.size(), draftsBefore + 1);
            QVERIFY(home.editor()->isVisible());
            QVERIFY(home.editor()->inputAutoForm()->isVisible());
            home.editor()->inputAutoForm()->close();
            emit home.editor()->topBar()->sendclose();
            QFile::remove(path);
            return;
        }
        // Each other kind asks exactly one prompt, under the player's failure title, and leaves no
        // new draft, no new row, the editor hidden and the home window shown.
        QCOMPARE(m_prompts->asked.size(), 1);
        QCOMPARE(m_prompts->asked.first().title, QStringLiteral("播放异常"));
        QCOMPARE(Global::m_historylist.size(), draftsBefore);
        QCOMPARE(home.store()->historyModel()->rowCount(), rowsBefore);
        QVERIFY(!home.editor()->isVisible());
        QVERIFY(!home.editor()->inputAutoForm()->isVisible());
        QVERIFY(home.isVisible());
        QFile::remove(path);
    }

    // Stored styles come back within the sliders' ranges on every track:
    // the two recent slots at start, a draft's style when it opens.
    void storedStylesComeBackWithinTheSliders()
    {
        // A draft name stored with an out-of-range style, then listed so the home window will open
        // it.
        const QString draft = QStringLiteral("clampdraft");
        {
            SqliteDBAOperator store;
            store.openDb();
            if (!store.existstyletable())
                store.createstyletable();
            store.selectstyletable();
            // Every value lies outside its slider: outline 5000, blur -4, angle 9999, distance
            // 70000, outline 101.
            StyleParam first;
            first.track3.outlinesize = 5000;
            store.updatestylerecord(&first, QStringLiteral("001"));
            StyleParam second;
            second.track5.yinyingblurnum = -4;
            second.track2.yinyingangle = 9999;
            store.updatestylerecord(&second, QStringLiteral("002"));
            StyleParam opened;
            opened.track4.yinyingdistance = 70000;
            opened.track1.outlinesize = 101;
            store.updatestylerecord(&opened, draft);
            // A listed draft: one without its row is not opened.
            if (!store.existhistorytable())
                store.createhistorytable();
            store.selecthistorytable();
            // The draft gets a history row, because one without a row is not opened.
            QVERIFY(store.addhistoryrecord(draft, QString(), 0, QString(), 0));
        }
        FirstForm home;
        // The recent slots come back clamped at construction: outline 5000 becomes 100, blur -4
        // becomes 0 and angle 9999 becomes 360.
        QCOMPARE(Global::m_recent_StyleParam1.track3.outlinesize, 100);
        QCOMPARE(Global::m_recent_StyleParam2.track5.yinyingblurnum, 0);
        QCOMPARE(Global::m_recent_StyleParam2.track2.yinyingangle, 360);

        // Opening the draft by double click loads its style clamped too: distance 70000 becomes
        // 255 and outline 101 becomes 100, while track 2, with no bad value, reads back as 6.
        home.recvdoubleclick(draft, QString(), 0);
        closePrompts(home);
        QCOMPARE(Global::m_config_StyleParam.track4.yinyingdistance, 255);
        QCOMPARE(Global::m_config_StyleParam.track1.outlinesize, 100);
        QCOMPARE(Global::m_config_StyleParam.track2.outlinesize, 6);
    }

    // A draft's row that cannot be written while the editor is open is
    // told like a failed autosave: the title bar and a notice with the cause,
    // which leaves the keyboard where it was.
    void storeWriteFailureWhileEditingIsTold()
    {
        FirstForm home;
        home.show();
        // Dragging a subtitle file in opens the editor on a new draft.
        emit home.importPanel()->senddragfile(writeFile(QStringLiteral("store full.srt"), kOneLanguage));
        QVERIFY(home.editor()->isVisible());
        closePrompts(home);
        m_prompts->asked.clear();
        {
            // The file-size limit lasts only for this block, so the row write caused by
            // fileChanged fails and later steps can write again.
            FileSizeLimit limit(1);
            emit home.editor()->fileChanged(QStringLiteral("/media/other.mp4"));
        }
        // The title bar's state label must end with the failed-autosave text.
        const QString state = TestSupport::child<QLabel>(home.editor()->topBar(), "label_2")->text();
        QVERIFY2(state.endsWith(QStringLiteral(" 自动保存失败")), qPrintable(state));
        // Exactly one prompt, a notice rather than a warning, whose message starts with the disk
        // cause.
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->asked.first().what, QStringLiteral("notice"));
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("草稿自动保存失败：磁盘")),
                 qPrintable(m_prompts->messages().first()));
        // Leaves the editor so the next test starts from the home window.
        emit home.editor()->topBar()->sendclose();
    }

    // The draft's style rows cannot be written when the editor is left (the
    // store's file cannot grow; the small subtitle file still fits): the
    // user learns it over the home window, whatever was told in the editor
    // before, and nothing is left over the home window from the editor.
    void styleNotSavedOnLeavingIsTold_data()
    {
        // Each row decides whether a failed autosave was already told in the editor before it is
        // left.
        QTest::addColumn<bool>("failedBefore");
        QTest::newRow("first failure") << false;
        QTest::newRow("after a failed autosave was told") << true;
    }

    void styleNotSavedOnLeavingIsTold()
    {
        QFETCH(bool, failedBefore);
        FirstForm home;
        home.show();
        emit home.importPanel()->senddragfile(writeFile(QStringLiteral("style full.srt"), kOneLanguage));
        QVERIFY(home.editor()->isVisible());
        closePrompts(home);
        // The draft's name and its stored style before any change, compared with the store after
        // leaving.
        const QString name = Global::m_currentdraftname;
        StyleParam stored;
        home.store()->readstylerecord(&stored, name);
        if (failedBefore) {
            // A cue of 4000 characters makes the subtitle file too big for the 1024-byte limit, so
            // this autosave fails and the track marks the failure.
            cues(home).append(TestSupport::cue(5000, 6000, QString(4000, QLatin1Char('x'))));
            {
                FileSizeLimit limit(1024);
                home.editor()->timeline()->autosavesrtfile();
            }
            QVERIFY(home.editor()->timeline()->track()->saveFailed());
            // The cue is taken out and deleted by hand, so the file written on leaving is small
            // again and fits the limit.
            delete cues(home).takeLast();
        }
        // A changed style value gives leaving the editor something to write.
        Global::m_config_StyleParam.track1.m_location_hanggao = 6.0f;
        m_prompts->asked.clear();
        {
            // Under the 1024-byte limit the small subtitle file still fits but the store's file
            // cannot grow, so only the style write fails.
            FileSizeLimit limit(1024);
            emit home.editor()->topBar()->sendclose();
        }
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        // Exactly one warning over the home window, in both rows, even after the notice already
        // told in the editor.
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->asked.first().what, QStringLiteral("warning"));
        // SQLite names a file that cannot grow one way or the other.
        const QRegularExpression told(QStringLiteral("^草稿的样式未能保存：磁盘(空间不足|写入失败)\n"
                                                     "下次打开该草稿时，样式将是上次保存的样式。$"));
        QVERIFY2(told.match(m_prompts->messages().first()).hasMatch(), qPrintable(m_prompts->messages().first()));
        StyleParam after;
        home.store()->readstylerecord(&after, name);
        // The stored style keeps its value from before the change, so the failed write left the
        // row as it was.
        QCOMPARE(after.track1.m_location_hanggao, stored.track1.m_location_hanggao);
    }

    // A new draft's style is written to its rows when the draft is made, and
    // a style change when it is made; a write the store refuses (its file
    // cannot grow) is told then, in a notice over the editor. Leaving on a
    // full disk tells only a change that is still not stored, never a style
    // nobody changed.
    void styleIsStoredWhenChanged_data()
    {
        // Each row picks what happens to the style before the editor is left: no change, a change
        // that is stored, or a change on a full disk.
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing changed") << "none";
        QTest::newRow("changed and stored") << "stored";
        QTest::newRow("changed on a full disk") << "refused";
    }

    void styleIsStoredWhenChanged()
    {
        QFETCH(QString, change);
        FirstForm home;
        home.show();
        emit home.importPanel()->senddragfile(writeFile(QStringLiteral("style when changed.srt"), kOneLanguage));
        QVERIFY(home.editor()->isVisible());
        closePrompts(home);
        const QString name = Global::m_currentdraftname;
        // Reads track 1's outline from the store on every call, so QTRY_COMPARE below polls the
        // store rather than the live config.
        const auto storedOutline = [&home, &name] {
            StyleParam now;
            home.store()->readstylerecord(&now, name);
            return now.track1.outlinesize;
        };
        const int before = storedOutline();
        // The new value always differs from the stored one: 7, or 8 when 7 is already stored.
        const int changed = before == 7 ? 8 : 7;
        m_prompts->asked.clear();
        if (change == QLatin1String("stored")) {
            Global::m_config_StyleParam.track1.outlinesize = changed;
            // The style panel's change signal must write the style at once; no prompt may follow.
            emit home.editor()->stylePanel()->sendstylechange();
            QTRY_COMPARE(storedOutline(), changed);
            QCOMPARE(m_prompts->messages(), QStringList());
        } else if (change == QLatin1String("refused")) {
            // Under the limit the change cannot be stored: one notice with the disk cause, the
            // failed-autosave text in the title bar and the old value still in the store.
            FileSizeLimit limit(1024);
            Global::m_config_StyleParam.track1.outlinesize = changed;
            emit home.editor()->stylePanel()->sendstylechange();
            QTRY_COMPARE(m_prompts->messages().size(), 1);
            QCOMPARE(m_prompts->asked.first().what, QStringLiteral("notice"));
            QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("草稿自动保存失败：磁盘")),
                     qPrintable(m_prompts->messages().first()));
            const QString state = TestSupport::child<QLabel>(home.editor()->topBar(), "label_2")->text();
            QVERIFY2(state.endsWith(QStringLiteral(" 自动保存失败")), qPrintable(state));
            QCOMPARE(storedOutline(), before);
        }
        m_prompts->asked.clear();
        {
            // Leaving also happens under the limit, so the rows below see what leaving on a full
            // disk does.
            FileSizeLimit limit(1024);
            emit home.editor()->topBar()->sendclose();
        }
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        // With nothing left unstored, leaving tells nothing, and the style plus template rows read
        // back equal to the live config.
        if (change != QLatin1String("refused")) {
            QCOMPARE(m_prompts->messages(), QStringList());
            StyleParam stored;
            home.store()->readstylerecord(&stored, name);
            home.store()->readmobanrecord(&stored, name);
            QVERIFY(stored == Global::m_config_StyleParam);
            return;
        }
        // A change still unstored is told once more on leaving, as a warning, and the store still
        // holds the old value.
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(m_prompts->asked.first().what, QStringLiteral("warning"));
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("草稿的样式未能保存：磁盘")),
                 qPrintable(m_prompts->messages().first()));
        QCOMPARE(storedOutline(), before);
    }

    void importRoadMakesADraftAndLeavingSavesIt()
    {
        FirstForm home;
        home.show();
        const int rowsBefore = home.store()->historyModel()->rowCount();
        const int draftsBefore = Global::m_historylist.size();
        QCOMPARE(draftsBefore, rowsBefore);
        const QString srt = writeFile(QStringLiteral("import me.srt"), kOneLanguage);
        // A frame number set before the import, to see the import reset it to 0.
        Global::m_config_StyleParam.frameNum = 2;

        emit home.importPanel()->senddragfile(srt);

        // The new draft's name is fourteen characters that parse as a yyyyMMddhhmmss timestamp.
        const QString name = Global::m_currentdraftname;
        QCOMPARE(name.size(), 14);
        QVERIFY(QDateTime::fromString(name, QStringLiteral("yyyyMMddhhmmss")).isValid());
        // The draft's subtitle and image files sit in the data folder under the draft's name.
        QCOMPARE(Global::m_currentsrtfile, Global::appDataPath + "//" + name + ".srt");
        QCOMPARE(Global::m_currentimgfile, Global::appDataPath + "//" + name + ".png");
        QCOMPARE(Global::lastOpenPath, m_dir.path());
        QCOMPARE(Global::m_config_StyleParam.frameNum, 0);
        QCOMPARE(Global::m_historylist.size(), draftsBefore + 1);
        // The new record is the last entry of the in-memory list and matches the new row, index
        // rowsBefore, in columns 0 and 3.
        QCOMPARE(Global::m_historylist.last(), home.newRecord());
        QCOMPARE(home.newRecord()->filename, name);
        QCOMPARE(home.newRecord()->Isdoublelanguage, 0);
        QCOMPARE(home.store()->historyModel()->rowCount(), rowsBefore + 1);
        QCOMPARE(cell(home, rowsBefore, 0).toString(), name);
        QCOMPARE(cell(home, rowsBefore, 3).toString(), name);
        // Exactly one style row and one template row are keyed by the new draft's name.
        QCOMPARE(rowsKeyed(QStringLiteral("sytletable4"), name), 1);
        QCOMPARE(rowsKeyed(QStringLiteral("mobantalbe"), name), 1);

        QVERIFY(home.editor()->isVisible());
        // The editor takes over in its maximised layout while the home window hides; the video
        // input form is offered because the import brought subtitles only.
        QVERIFY(home.editor()->isMaxLayout());
        QVERIFY(!home.isVisible());
        QCOMPARE(cues(home).size(), 2);
        QVERIFY(home.editor()->inputVideoForm()->isVisible());
        QVERIFY(QFile::exists(Global::m_currentsrtfile));
        closePrompts(home);

        // The editor's reports land in this draft's record and row only.
        emit home.editor()->fileChanged(QStringLiteral("/media/clip.mp4"));
        emit home.editor()->subfileChanged(srt);
        emit home.editor()->senddoublesqlinfo(1);
        QCOMPARE(home.newRecord()->videoname, QStringLiteral("/media/clip.mp4"));
        QCOMPARE(home.newRecord()->subtitlename, srt);
        QCOMPARE(home.newRecord()->Isdoublelanguage, 1);
        QCOMPARE(cell(home, rowsBefore, 1).toString(), QStringLiteral("/media/clip.mp4"));
        QCOMPARE(cell(home, rowsBefore, 4).toString(), srt);
        QCOMPARE(cell(home, rowsBefore, 5).toInt(), 1);

        // Back through the title bar's close button.
        Global::m_config_StyleParam.track2.font.setPixelSize(57);
        home.editor()->undoStack()->push(new QUndoCommand(QStringLiteral("stale")));
        emit home.editor()->topBar()->sendclose();
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        QVERIFY(cues(home).isEmpty());
        QCOMPARE(home.editor()->undoStack()->count(), 0);
        StyleParam saved;
        home.store()->readstylerecord(&saved, name);
        QCOMPARE(saved.track2.font.pixelSize(), 57);
        // Saving on leave updates the draft's style row instead of adding a second one.
        QCOMPARE(rowsKeyed(QStringLiteral("sytletable4"), name), 1);
        // The autosave on the way out kept the draft's cues.
        QList<SubtitleEntry *> kept;
        // Reading the draft's file back shows the autosave on the way out kept both cues; the
        // caller owns and deletes the loaded entries.
        Form::loadSrtFile(Global::m_currentsrtfile, QByteArray(), &kept);
        QCOMPARE(kept.size(), 2);
        qDeleteAll(kept);
    }

    void draftRowsFollowTheListAfterARestart()
    {
        {
            // The first window adds two rows and is destroyed; the second is marked two-language
            // by its last argument.
            FirstForm first;
            first.store()->addhistoryrecord(QStringLiteral("20200101000000"), QString(), 0, QString(), 0);
            first.store()->addhistoryrecord(QStringLiteral("20200101000001"), QString(), 0, QString(), 1);
        }
        // A new home window rebuilds the draft list from the rows in the same order, so the last
        // row is the last draft added.
        FirstForm home;
        const int rows = home.store()->historyModel()->rowCount();
        QVERIFY(rows >= 2);
        QCOMPARE(Global::m_historylist.size(), rows);
        QCOMPARE(Global::m_historylist.at(rows - 1)->filename, QStringLiteral("20200101000001"));
        QCOMPARE(Global::m_historylist.at(rows - 1)->Isdoublelanguage, 1);
        const QString firstVideo = cell(home, 0, 1).toString();

        // The last draft is the current one: its row is the last row.
        Global::m_currentdraftname = QStringLiteral("20200101000001");
        emit home.editor()->fileChanged(QStringLiteral("/media/new.mp4"));
        QCOMPARE(Global::m_historylist.at(rows - 1)->videoname, QStringLiteral("/media/new.mp4"));
        QCOMPARE(cell(home, rows - 1, 1).toString(), QStringLiteral("/media/new.mp4"));
        QCOMPARE(cell(home, 0, 1).toString(), firstVideo);
    }

    void mergedFileOpensAsATwoLanguageDraft()
    {
        FirstForm home;
        home.show();
        const int rowsBefore = home.store()->historyModel()->rowCount();
        const QString merged = writeFile(QStringLiteral("movie_merge.srt"), kTwoLanguage);
        // Both flags start opposite to what a two-language draft needs, so the checks below see
        // the merge road set them.
        Global::Ismorelanguagesub = false;
        Global::Isonelanguagesub = true;

        // The combine dialog's finished file takes the same road as an import, but opens as a
        // two-language draft.
        emit home.combineDialog()->sendsubfile(merged);

        QCOMPARE(home.newRecord()->Isdoublelanguage, 1);
        QCOMPARE(cell(home, rowsBefore, 5).toInt(), 1);
        QCOMPARE(cell(home, rowsBefore, 0).toString(), Global::m_currentdraftname);
        QCOMPARE(Global::lastOpenPath, m_dir.path());
        QVERIFY(Global::Ismorelanguagesub);
        QVERIFY(!Global::Isonelanguagesub);
        QVERIFY(home.editor()->stylePanel()->trackControlsShown());
        QCOMPARE(cues(home).size(), 2);
        QCOMPARE(cues(home).at(1)->text, QStringLiteral("bye\n再见"));
        QCOMPARE(home.editor()->timeline()->track()->getduration(), 7200000);
        QVERIFY(home.editor()->inputVideoForm()->isVisible());
        QVERIFY(home.editor()->isVisible());
        QVERIFY(!home.isVisible());
        // The draft's own file holds the cues now.
        QList<SubtitleEntry *> draft;
        // The cues now live in the draft's own file, not only in the merged input.
        Form::loadSrtFile(Global::m_currentsrtfile, QByteArray(), &draft);
        QCOMPARE(draft.size(), 2);
        qDeleteAll(draft);
        closePrompts(home);

        // Leaving for program exit closes the home window.
        emit home.editor()->sendmainsignals2();
        QVERIFY(!home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        QVERIFY(cues(home).isEmpty());
    }

    void mergeDialogIsResetAndCentred()
    {
        FirstForm home;
        // Moving before showing fixes the position the dialog must centre over.
        home.move(120, 90);
        home.show();
        CombineDialog *dialog = home.combineDialog();
        auto *box = dialog->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
        QVERIFY(box);
        box->setPlainText(QStringLiteral("left over"));
        QPoint shownAt;
        bool emptied = false;
        // The zero-delay timer fires inside the dialog's modal loop started by recvhecheng; it
        // records the position and whether the leftover text was cleared, then rejects so
        // recvhecheng returns.
        QTimer::singleShot(0, dialog, [&] {
            shownAt = dialog->pos();
            emptied = box->toPlainText().isEmpty();
            dialog->reject();
        });
        home.recvhecheng();
        QVERIFY(emptied);
        // Centred on screen over the home window: at x = 120 with width 800 and a 400-wide dialog,
        // x is 120 + (800 - 400) / 2 = 320.
        QCOMPARE(shownAt, QPoint(home.x() + (home.width() - dialog->width()) / 2,
                                 home.y() + (home.height() - dialog->height()) / 2));
    }

    // The About box, the update dialog and the help window are drawn inside
    // the home window at its centre; the translation and merge windows are
    // reset, centred over it on the screen and run modally.
    void boxesFromTheTitleBar()
    {
        FirstForm home;
        home.move(100, 80);
        home.show();
        // A box drawn inside the home window is a child of it, not a window, centred in the home
        // window's own coordinates.
        const auto inside = [&home](QWidget *box) {
            QVERIFY(box->isVisible());
            QVERIFY(!box->isWindow());
            QCOMPARE(box->parentWidget(), &home);
            QCOMPARE(box->pos(), QPoint((home.width() - box->width()) / 2, (home.height() - box->height()) / 2));
        };
        emit home.titleBar()->senddisplayAbout();
        inside(home.aboutForm());
        emit home.aboutForm()->senddisplayUpgrade();
        inside(home.upgradeDialog());
        emit home.titleBar()->sendhelp();
        inside(home.helpForm());

        // The timer is queued before open() and fires in the dialog's modal loop, where it checks
        // that the dialog is the active modal widget and was reset, then rejects it so open()
        // returns.
        const auto modalCentred = [&home](QDialog *dialog, const std::function<bool()> &wasReset,
                                          const std::function<void()> &open) {
            QPoint shownAt;
            bool modal = false;
            bool reset = false;
            QTimer::singleShot(0, dialog, [&] {
                shownAt = dialog->pos();
                modal = QApplication::activeModalWidget() == dialog;
                reset = wasReset();
                dialog->reject();
            });
            open();
            QVERIFY(modal);
            QVERIFY(reset);
            QVERIFY(!dialog->parent());
            QCOMPARE(shownAt, QPoint(home.x() + (home.width() - dialog->width()) / 2,
                                     home.y() + (home.height() - dialog->height()) / 2));
        };
        // Leftover text in each dialog shows whether opening it resets the field first.
        home.fanyiDialog()->pathField()->setText(QStringLiteral("left over"));
        modalCentred(
            home.fanyiDialog(), [&] { return home.fanyiDialog()->pathField()->text().isEmpty(); },
            [&] { emit home.titleBar()->sendfanyi(); });
        auto *box = home.combineDialog()->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"));
        box->setPlainText(QStringLiteral("left over"));
        modalCentred(
            home.combineDialog(), [&] { return box->toPlainText().isEmpty(); },
            [&] { emit home.titleBar()->sendhecheng(); });

        // The update dialog ends the program after starting an installer.
        emit home.upgradeDialog()->sendclose();
        QVERIFY(!home.isVisible());
    }

    // The account dialog and the home window: the editor's refresh request
    // reloads the account page (loaded once at start), and the page's login
    // and logout reports reach the editor's account button.
    void accountPageAndTheEditorsAccountButton()
    {
        FakeHttpServer server;
        QVERIFY(server.isListening());
        // The account page and a small PNG avatar are served locally; any other path, like
        // /none.png, is left without a route.
        server.route("/programapi/applogin/", FakeHttpServer::text(200, "<html></html>", "text/html"));
        // An 8 by 8 red image encoded as PNG bytes, so the avatar has real image data.
        QImage face(8, 8, QImage::Format_ARGB32);
        face.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && face.save(&buffer, "PNG"));
        server.route("/me.png", FakeHttpServer::text(200, png, "image/png"));
        // The account site is changed globally for this test; the saved config is set back after
        // the home window is gone.
        const AppConfig saved = AppConfig::current();
        AppConfig config = saved;
        config.accountSite = server.url();
        AppConfig::set(config);
        // Counts only requests for the account page, ignoring avatar fetches.
        const auto pageRequests = [&server] {
            int count = 0;
            for (const FakeHttpServer::Request &request : server.requests())
                count += request.path == "/programapi/applogin/" ? 1 : 0;
            return count;
        };
        {
            FirstForm home;
            QSignalSpy loaded(home.loginDialog()->view(), &QWebEngineView::loadFinished);
            // The page is requested once at construction; the spy then waits for a load that may
            // already have finished.
            QVERIFY(QTest::qWaitFor([&] { return pageRequests() >= 1; }, 20000));
            QVERIFY(loaded.count() > 0 || loaded.wait(20000));
            // The editor's refresh request must make a second request for the account page.
            emit home.editor()->sendrefreshcmd();
            QVERIFY(QTest::qWaitFor([&] { return pageRequests() >= 2; }, 20000));

            auto *account = home.editor()->findChild<PushButton *>(QStringLiteral("pushButton_login"));
            QVERIFY(account);
            auto *homeAccount = TestSupport::child<PushButton>(home.titleBar(), "pushButton_login");
            // An avatar that is not there keeps the login look in both bars.
            home.loginDialog()->reportUser(server.url(QStringLiteral("/none.png")), QStringLiteral("a@b"),
                                           QStringLiteral("id-3"));
            QVERIFY(account->photo().isNull());
            QVERIFY(homeAccount->photo().isNull());
            // A fetchable avatar gives both the editor's and the title bar's buttons a photo.
            home.loginDialog()->reportUser(server.url(QStringLiteral("/me.png")), QStringLiteral("a@b"),
                                           QStringLiteral("id-3"));
            QVERIFY(!account->photo().isNull());
            QVERIFY(!homeAccount->photo().isNull());
            // Logout clears both photos and puts the login icon back into each button's style
            // sheet.
            home.loginDialog()->reportLogout();
            QVERIFY(account->photo().isNull());
            QVERIFY(homeAccount->photo().isNull());
            QVERIFY(account->styleSheet().contains(QStringLiteral("login.png")));
            QVERIFY(homeAccount->styleSheet().contains(QStringLiteral(":/first/svg/login.png")));
        }
        AppConfig::set(saved);
    }
};

CAPLUME_TEST_MAIN(TestFirstForm)
#include "tst_firstform.moc"
