// The home window's drafts: the strip and its tiles, rename, single and
// batch deletion, opening a draft from its thumbnail, the table across
// restarts, and the roads where the store or its rows are damaged.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include "tests/home/draftcopy.h"
#include "tests/home/drafttiles.h"

#include <QCheckBox>
#include <QDir>
#include <QProcess>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTimer>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "core/styleparam.h"
#include "editor/editorform.h"
#include "widgets/qmenubutton.h"
#include "home/bottomlist.h"
#include "home/bottomlistform.h"
#include "home/bottomsegform.h"
#include "home/firstform.h"
#include "home/historyrecord.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "home/piliangguanliform.h"
#include "home/thumbnailloader.h"
#include "platform/vlccommon.h"
#include "style/stylerules.h"
#include "editor/autosavewriter.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/globalguard.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using namespace DraftTiles;

namespace {

const QByteArray kSrt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n";

// What another copy does with a draft this one opened without its lock.
enum class Meanwhile { Nothing, Holds, Saved, SavedStyle, SavedTemplate, Deleted };

QList<historyrecord *> &drafts()
{
    return Global::m_historylist;
}

// Renames through the tile's menu and the line edit, ended by Return.
void renameWithMenu(BottomsegForm *tile, const QString &text)
{
    menuEntry(tile, QStringLiteral(" 重命名"))->trigger();
    auto *edit = tile->findChild<QLineEdit *>();
    QVERIFY(edit);
    QVERIFY(tile->isEditing());
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(!tile->isEditing());
}

struct Row
{
    QString filename;
    QVariant id;
    QString revideoname;
};

QList<Row> storedRows()
{
    QList<Row> rows;
    QSqlQuery query(QStringLiteral("select filename, id, revideoname from historytalbev3 order by rowid"));
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1), query.value(2).toString()});
    return rows;
}

int rowsOf(const char *table, const QString &key)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("select count(*) from %1 where filename = ?").arg(QLatin1String(table)));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

int styleRows(const QString &key)
{
    return rowsOf("sytletable4", key);
}

QString draftFile(const QString &name, const char *suffix)
{
    return Global::appDataPath + "//" + name + QLatin1String(suffix);
}

void writeDraftFiles(const QString &name, const QColor &color)
{
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(color);
    QVERIFY(picture.save(draftFile(name, ".png"), "PNG"));
    TestSupport::writeBytes(draftFile(name, ".srt"), kSrt);
}

// Another program holding a write lock on the store while this lives; it
// gives up at once where the store waits for it.
class StoreWriteLock
{
public:
    StoreWriteLock()
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection());
        other.setDatabaseName(SqliteDBAOperator::databasePath());
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!other.open()) {
            m_error = other.lastError().text();
            return;
        }
        QSqlQuery lock(other);
        m_held = lock.exec(QStringLiteral("BEGIN IMMEDIATE"));
        m_error = lock.lastError().text();
    }
    ~StoreWriteLock()
    {
        {
            QSqlDatabase other = QSqlDatabase::database(connection(), false);
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(connection());
    }
    StoreWriteLock(const StoreWriteLock &) = delete;
    StoreWriteLock &operator=(const StoreWriteLock &) = delete;

    bool held() const { return m_held; }
    QString error() const { return m_error; }

private:
    static QString connection() { return QStringLiteral("locker"); }

    bool m_held = false;
    QString m_error;
};

// The number of a process that has ended.
qint64 deadProcessId()
{
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    gone.waitForStarted(30000);
    const qint64 pid = gone.processId();
    gone.waitForFinished(30000);
    return pid > 0 ? pid : 999999;
}

// Starts another copy holding the draft; its first word.
QByteArray startCopy(QProcess &copy, const QString &name)
{
    return DraftCopy::start(copy, Global::appDataPath, name);
}

// Waits until every tile has the picture it asked for.
bool picturesArrived(FirstForm &home)
{
    ThumbnailLoader *loader = home.draftsStrip()->loader();
    return QTest::qWaitFor([loader] { return loader->pendingCount() == 0; }, 10000);
}

} // namespace

Q_DECLARE_METATYPE(Meanwhile)

class TestDrafts : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local
    MediaFixture m_media;

private:
    std::unique_ptr<ScriptedPrompts> m_prompts;

    // Drafts with files, made through the import road's draft maker.
    QStringList makeDrafts(FirstForm &home, int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            home.newDraft();
            names << Global::m_currentdraftname;
            writeDraftFiles(names.last(), QColor::fromHsv(i * 40 % 360, 200, 200));
        }
        return names;
    }

    static void closePrompts(FirstForm &home)
    {
        home.editor()->inputAutoForm()->close();
        home.editor()->inputVideoForm()->close();
    }

    // Opens the first draft from its tile while no lock can be had for it
    // (something that is not a file stands in the lock's place; a full disk
    // without the file or a read-only folder do the same), then clears the
    // way, so that the lock can be had from now on.
    void openWithoutLock(FirstForm &home, const QString &name)
    {
        const QString lockFile = draftFile(name, ".lock");
        QFile::remove(lockFile);
        QVERIFY(QDir().mkpath(lockFile));
        QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(home.editor()->isVisible());
        QCOMPARE(Global::m_currentdraftname, name);
        closePrompts(home);
        QVERIFY(QDir(lockFile).removeRecursively());
    }

    // A two-language draft with its subtitle file and a video, the first
    // tile; this copy holds the lock of a newer draft, as for the editor.
    QString draftWithVideo(FirstForm &home, const QString &video)
    {
        home.newBilingualDraft();
        const QString name = Global::m_currentdraftname;
        writeDraftFiles(name, Qt::blue);
        emit home.editor()->fileChanged(video);
        makeDrafts(home, 1);
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanupTestCase() { m_prompts.reset(); }

    // Every test starts without drafts.
    void init()
    {
        SqliteDBAOperator store;
        store.openDb();
        if (store.existhistorytable())
            QSqlQuery(QStringLiteral("delete from historytalbev3")).exec();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        for (const QString &file : QDir(folder).entryList({"*.png", "*.srt"}, QDir::Files))
            QFile::remove(folder + "/" + file);
    }

    void roundTripKeepsOrderNamesAndFiles()
    {
        QStringList names;
        {
            FirstForm home;
            home.show();
            names = makeDrafts(home, 4);
            QVERIFY(picturesArrived(home));
            renameWithMenu(tile(1), QStringLiteral("我的草稿"));
            QCOMPARE(drafts().at(1)->revideoname, QStringLiteral("我的草稿"));

            // Deleted from its own menu: the tile goes later, never in its slot.
            QPointer<BottomsegForm> deleted = tile(2);
            menuEntry(tile(2), QStringLiteral(" 删除"))->trigger();
            QCOMPARE(drafts().size(), 3);
            QVERIFY(deleted);
            QTRY_VERIFY(!deleted);

            home.findChild<QPushButton *>(QStringLiteral("pushButton_piliang"))->click();
            QVERIFY(home.isBatchMode());
            checkBox(0)->setChecked(true);
            TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del")->click();
            QVERIFY(!home.isBatchMode());
            QCOMPARE(drafts().size(), 2);
        }
        FirstForm home;
        QCOMPARE(drafts().size(), 2);
        QCOMPARE(drafts().at(0)->filename, names.at(1));
        QCOMPARE(drafts().at(1)->filename, names.at(3));
        QCOMPARE(tile(0)->displayText(), QStringLiteral("我的草稿"));
        QCOMPARE(tile(1)->displayText(), names.at(3));
        const QList<Row> rows = storedRows();
        QCOMPARE(rows.size(), 2);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).id.toInt(), i);
        for (int gone : {0, 2}) {
            QVERIFY(!QFile::exists(draftFile(names.at(gone), ".png")));
            QVERIFY(!QFile::exists(draftFile(names.at(gone), ".srt")));
            QCOMPARE(styleRows(names.at(gone)), 1);
        }
        QVERIFY(QFile::exists(draftFile(names.at(1), ".png")));
        const QList<QWidget *> row = home.draftsStrip()->tileRow()->tiles();
        QCOMPARE(row, QList<QWidget *>({tile(0), tile(1)}));
    }

    // Rename as a user does it: the menu entry chosen in the open menu,
    // then typing and Return. The keys reach the field, the old name is
    // selected, and Return ends the edit without opening the menu again.
    void renameTakesTheKeyboard()
    {
        FirstForm home;
        home.show();
        home.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&home));
        makeDrafts(home, 1);
        BottomsegForm *draft = tile(0);
        QAction *rename = menuEntry(draft, QStringLiteral(" 重命名"));
        auto *button = TestSupport::child<QMenuButton>(draft, "pushButton_opr");
        const QString oldName = drafts().at(0)->revideoname.isEmpty() ? drafts().at(0)->filename
                                                                        : drafts().at(0)->revideoname;
        int popups = 0;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                ++popups;
                if (popups == 1)
                    menu->setActiveAction(rename);
                QTest::keyClick(menu, popups == 1 ? Qt::Key_Return : Qt::Key_Escape);
            }
        });
        closer.start();
        button->setFocus();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(popups, 1);
        QVERIFY(draft->isEditing());
        auto *edit = draft->findChild<QLineEdit *>();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
        QCOMPARE(edit->selectedText(), oldName);

        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("trip"));
        QCOMPARE(edit->text(), QStringLiteral("trip"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!draft->isEditing());
        QCOMPARE(popups, 1);
        QCOMPARE(drafts().at(0)->revideoname, QStringLiteral("trip"));
    }

    void renameSurvivesARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "holiday";
        QTest::newRow("chinese") << "旅行字幕";
        QTest::newRow("empty") << "";
    }

    void renameSurvivesARestart()
    {
        QFETCH(QString, name);
        QString draft;
        {
            FirstForm home;
            draft = makeDrafts(home, 3).at(2);
            renameWithMenu(tile(2), name);
            // An emptied name shows the draft name at once.
            QCOMPARE(tile(2)->displayText(), name.isEmpty() ? draft : name);
        }
        FirstForm home;
        QCOMPARE(drafts().at(2)->filename, draft);
        QCOMPARE(drafts().at(2)->revideoname, name);
        QCOMPARE(tile(2)->displayText(), name.isEmpty() ? draft : name);
        QCOMPARE(storedRows().at(2).revideoname, name);
        // Deleting another draft rewrites the table and keeps the name.
        menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
        QCOMPARE(storedRows().at(1).revideoname, name);
    }

    void batchMode()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 4);
        auto *batchButton = TestSupport::child<QPushButton>(home, "pushButton_piliang");
        batchButton->click();
        QVERIFY(batchButton->isHidden());
        QVERIFY(home.batchBar()->isVisible());
        QVERIFY(checkBox(0)->isVisible());
        QVERIFY(TestSupport::child<QMenuButton>(tile(0), "pushButton_opr")->isHidden());
        // A tile built later comes up in batch mode too.
        QVERIFY(!tile(3)->isBuilt() || checkBox(3)->isVisible());

        // Road A is refused while batch mode is on.
        emit tile(0)->senddoubleclick(names.at(0), QString(), 0);
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());

        // "删除" with nothing ticked leaves the store file as it was.
        const QByteArray before = TestSupport::readBytes(SqliteDBAOperator::databasePath());
        TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del")->click();
        QCOMPARE(TestSupport::readBytes(SqliteDBAOperator::databasePath()), before);
        QCOMPARE(drafts().size(), 4);
        QVERIFY(!home.isBatchMode());

        // Two ticks delete exactly those two.
        batchButton->click();
        checkBox(1)->setChecked(true);
        checkBox(3)->setChecked(true);
        TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del")->click();
        QCOMPARE(drafts().size(), 2);
        QCOMPARE(drafts().at(0)->filename, names.at(0));
        QCOMPARE(drafts().at(1)->filename, names.at(2));
        QCOMPARE(storedRows().size(), 2);
        QVERIFY(!QFile::exists(draftFile(names.at(3), ".png")));

        // "取消" leaves batch mode; then the draft opens.
        batchButton->click();
        TestSupport::child<QPushButton>(home.batchBar(), "pushButton_cancel")->click();
        QVERIFY(!home.isBatchMode());
        QVERIFY(checkBox(0)->isHidden());
        emit tile(0)->senddoubleclick(names.at(0), QString(), 0);
        QVERIFY(home.editor()->isVisible());
        QVERIFY(!home.isVisible());
        QCOMPARE(Global::m_currentdraftname, names.at(0));
        closePrompts(home);
        emit home.editor()->sendmainsignals();
        QVERIFY(home.isVisible());
    }

    void pressOnTheThumbnailOpensTheDraft()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        GlobalGuard guard(Global::m_currentdraftname);
        Global::m_currentdraftname.clear();
        QTest::mousePress(tile(1), Qt::LeftButton, {}, QPoint(50, 70));
        QVERIFY(home.isVisible());
        QVERIFY(Global::m_currentdraftname.isEmpty());

        QTest::mousePress(tile(1), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(!home.isVisible());
        QVERIFY(home.editor()->isVisible());
        QCOMPARE(Global::m_currentdraftname, names.at(1));
        QCOMPARE(Global::m_currentsrtfile, draftFile(names.at(1), ".srt"));
        QCOMPARE(Global::m_currentimgfile, draftFile(names.at(1), ".png"));
        closePrompts(home);

        // Back from the editor, with the thumbnail rewritten: only that one
        // file is decoded again, and the strip shows it.
        QVERIFY(picturesArrived(home));
        const int decodes = home.draftsStrip()->loader()->decodeCount();
        QImage fresh(640, 360, QImage::Format_RGB32);
        fresh.fill(Qt::white);
        QVERIFY(fresh.save(draftFile(names.at(1), ".png"), "PNG"));
        QFile file(draftFile(names.at(1), ".png"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3), QFileDevice::FileModificationTime));
        file.close();
        emit home.editor()->sendmainsignals();
        QVERIFY(home.isVisible());
        QVERIFY(picturesArrived(home));
        QCOMPARE(home.draftsStrip()->loader()->decodeCount(), decodes + 1);
        QCOMPARE(tile(1)->thumbnail().toImage().pixelColor(50, 30), QColor(Qt::white));
    }

    void pressesCommitAnEditOnlyOffTheStrip()
    {
        FirstForm home;
        home.show();
        makeDrafts(home, 2);
        // Ending an edit takes the focus away: the window must have it.
        QApplication::setActiveWindow(&home);
        QVERIFY(QTest::qWaitForWindowActive(&home));
        BottomlistForm *strip = home.draftsStrip();
        const QPoint onStrip = strip->mapTo(&home, QPoint(strip->width() - 3, 3));
        const QPoint offStrip(20, home.height() / 2);
        menuEntry(tile(0), QStringLiteral(" 重命名"))->trigger();
        tile(0)->findChild<QLineEdit *>()->setText(QStringLiteral("pressed"));

        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(&home, button, {}, offStrip);
            QTest::mouseRelease(&home, button, {}, offStrip);
            QVERIFY(tile(0)->isEditing());
        }
        QTest::mousePress(&home, Qt::LeftButton, {}, onStrip);
        QTest::mouseRelease(&home, Qt::LeftButton, {}, onStrip);
        QVERIFY(tile(0)->isEditing());
        QTest::mousePress(&home, Qt::LeftButton, {}, offStrip);
        QTest::mouseRelease(&home, Qt::LeftButton, {}, offStrip);
        QVERIFY(!tile(0)->isEditing());
        QCOMPARE(drafts().at(0)->revideoname, QStringLiteral("pressed"));
        QCOMPARE(storedRows().at(0).revideoname, QStringLiteral("pressed"));
    }

    void stripHintArrowsAndPaging()
    {
        FirstForm home;
        home.show();
        BottomlistForm *strip = home.draftsStrip();
        auto *left = TestSupport::child<QPushButton>(strip, "pushButton_left");
        auto *right = TestSupport::child<QPushButton>(strip, "pushButton_right");
        QVERIFY(strip->isEmptyList());
        QVERIFY(left->isHidden() && right->isHidden());
        QVERIFY(QFile::exists(QStringLiteral(":/first/svg/bottom1.png")));
        // The hint shows where the tiles would be.
        const QImage empty = strip->grab().toImage();

        makeDrafts(home, 1);
        QVERIFY(!strip->isEmptyList());
        QVERIFY(left->isVisible() && right->isVisible());
        QVERIFY(strip->grab().toImage() != empty);
        QScrollBar *bar = strip->scrollBar();
        right->click();
        QCOMPARE(bar->value(), 0);

        makeDrafts(home, 19);
        QTRY_VERIFY(bar->maximum() > 0);
        // Tiles far out of view have no form yet; paging builds them.
        QVERIFY(tile(0)->isBuilt());
        QVERIFY(!tile(19)->isBuilt());
        QCOMPARE(tile(19)->displayText(), drafts().at(19)->filename);
        const int w = tile(0)->width();
        right->click();
        QCOMPARE(bar->value(), 4 * w);
        right->click();
        QCOMPARE(bar->value(), qMin(8 * w, bar->maximum()));
        for (int i = 0; i < 4; ++i)
            right->click();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(tile(19)->isBuilt());
        const int end = bar->value();
        left->click();
        QCOMPARE(bar->value(), qMax(end - 4 * w, 0));
        for (int i = 0; i < 6; ++i)
            left->click();
        QCOMPARE(bar->value(), 0);
    }

    // A deletion whose rewrite the store refuses (another program holds a
    // write lock) deletes nothing: the table, the list and the files stay in
    // line, the user is told, and a later rename lands on its own row. Once
    // the lock is gone the deletion goes through, table first, files after.
    void refusedRewriteRollsBack()
    {
        FirstForm home;
        const QStringList names = makeDrafts(home, 3);
        const int asked = m_prompts->asked.size();
        {
            StoreWriteLock lock;
            QVERIFY2(lock.held(), qPrintable(lock.error()));
            menuEntry(tile(1), QStringLiteral(" 删除"))->trigger();
            QCOMPARE(drafts().size(), 3);
            QCOMPARE(m_prompts->asked.size(), asked + 1);
            QVERIFY(m_prompts->asked.last().text.startsWith(QStringLiteral("无法读写本地数据库，草稿未删除")));
        }
        QCOMPARE(storedRows().size(), 3);
        for (const QString &name : names) {
            QVERIFY(QFile::exists(draftFile(name, ".png")));
            QVERIFY(QFile::exists(draftFile(name, ".srt")));
        }
        QCOMPARE(drafts().at(1)->filename, names.at(1));

        renameWithMenu(tile(2), QStringLiteral("第三个"));
        QList<Row> rows = storedRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).revideoname, names.at(1));
        QCOMPARE(rows.at(2).revideoname, QStringLiteral("第三个"));

        menuEntry(tile(1), QStringLiteral(" 删除"))->trigger();
        QCOMPARE(drafts().size(), 2);
        rows = storedRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).filename, names.at(2));
        QCOMPARE(rows.at(1).revideoname, QStringLiteral("第三个"));
        QVERIFY(!QFile::exists(draftFile(names.at(1), ".png")));
        QVERIFY(!QFile::exists(draftFile(names.at(1), ".srt")));
        QCOMPARE(m_prompts->asked.size(), asked + 1);
    }

    // Another copy of the program rewrote the table (it deleted the first
    // draft, and the positions moved): a rename and the editor's reports
    // still reach each draft's own row.
    void updatesFindRowsByDraftName()
    {
        FirstForm home;
        const QStringList names = makeDrafts(home, 3);
        QSqlQuery other;
        other.prepare(QStringLiteral("delete from historytalbev3 where filename = ?"));
        other.addBindValue(names.at(0));
        QVERIFY(other.exec());
        QVERIFY(other.exec(QStringLiteral("update historytalbev3 set id = id - 1")));

        renameWithMenu(tile(1), QStringLiteral("second"));
        Global::m_currentdraftname = names.at(2);
        emit home.editor()->fileChanged(QStringLiteral("/media/third.mp4"));
        emit home.editor()->subfileChanged(QStringLiteral("/media/third.srt"));

        QSqlQuery query(QStringLiteral("select filename, revideoname, ifnull(videoname, ''), "
                                       "ifnull(subtitlename, '') from historytalbev3 order by rowid"));
        QStringList got;
        while (query.next())
            got << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                               query.value(3).toString()}
                       .join(QLatin1Char('|'));
        QCOMPARE(got, QStringList({names.at(1) + QStringLiteral("|second||"),
                                   names.at(2) + QLatin1Char('|') + names.at(2)
                                       + QStringLiteral("|/media/third.mp4|/media/third.srt")}));
    }

    // Another copy of the program started drafts in this second and the
    // next ones: ours takes a name of its own, so neither its files nor its
    // row are shared.
    void draftNamesAreClaimedAcrossCopies()
    {
        FirstForm home;
        const QDateTime now = QDateTime::currentDateTime();
        QStringList theirs;
        for (int second = 0; second < 10; ++second) {
            theirs << now.addSecs(second).toString(QStringLiteral("yyyyMMddhhmmss"));
            writeDraftFiles(theirs.last(), Qt::red);
            QSqlQuery row;
            row.prepare(QStringLiteral("insert into historytalbev3(filename, id, revideoname, Isdoublelanguage) "
                                       "values(?, ?, ?, 0)"));
            row.addBindValue(theirs.last());
            row.addBindValue(second);
            row.addBindValue(theirs.last());
            QVERIFY(row.exec());
        }
        home.newDraft();
        const QString ours = Global::m_currentdraftname;
        QVERIFY2(!theirs.contains(ours), qPrintable(ours));
        QCOMPARE(Global::m_currentsrtfile, draftFile(ours, ".srt"));
        for (const QString &name : theirs)
            QCOMPARE(TestSupport::readBytes(draftFile(name, ".srt")), kSrt);
        QSqlQuery count;
        count.prepare(QStringLiteral("select count(*) from historytalbev3 where filename = ?"));
        count.addBindValue(ours);
        QVERIFY(count.exec() && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }

    // A draft is open in one copy of the program at a time. Another copy
    // (a second process) holding it keeps this one from opening it, with a
    // word, even when its lock file is old; once that copy has died its
    // lock is taken over. While this copy edits the draft no other copy
    // gets it, and leaving the editor lets it go.
    void draftOpenInOneCopyAtATime()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        const QString lockFile = Global::appDataPath + names.at(0) + QStringLiteral(".lock");
        QProcess other;
        QCOMPARE(startCopy(other, names.at(0)), QByteArray("locked"));
        {
            QFile file(lockFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        m_prompts->asked.clear();
        GlobalGuard guard(Global::m_currentdraftname);
        Global::m_currentdraftname.clear();
        QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        QVERIFY(Global::m_currentdraftname.isEmpty());
        QCOMPARE(m_prompts->messages(), QStringList({QStringLiteral("该草稿已在另一个窗口中打开")}));

        other.kill();
        QVERIFY(other.waitForFinished(30000));
        QVERIFY(QFile::exists(lockFile));
        QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(home.editor()->isVisible());
        QCOMPARE(Global::m_currentdraftname, names.at(0));
        QCOMPARE(m_prompts->messages().size(), 1);
        closePrompts(home);

        QProcess second;
        QCOMPARE(startCopy(second, names.at(0)), QByteArray("busy"));
        QVERIFY(second.waitForFinished(30000));
        emit home.editor()->sendmainsignals();
        QVERIFY(home.isVisible());
        QProcess third;
        QCOMPARE(startCopy(third, names.at(0)), QByteArray("locked"));
        third.closeWriteChannel();
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
    }

    // A draft another copy has open is not deleted here (that copy would go
    // on saving it under a name no row lists); once that copy is gone the
    // draft goes, its lock file with it.
    void draftOpenElsewhereIsNotDeleted()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        const QString srt = Global::appDataPath + names.at(0) + QStringLiteral(".srt");
        const QString lockFile = Global::appDataPath + names.at(0) + QStringLiteral(".lock");
        TestSupport::writeBytes(srt, "1\r\n00:00:01,000 --> 00:00:02,000\r\nkept\r\n\r\n");
        QProcess other;
        QCOMPARE(startCopy(other, names.at(0)), QByteArray("locked"));
        m_prompts->asked.clear();
        menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
        QCOMPARE(m_prompts->messages(), QStringList({QStringLiteral("该草稿已在另一个窗口中打开")}));
        QCOMPARE(drafts().size(), 2);
        QCOMPARE(storedRows().size(), 2);
        QVERIFY(QFile::exists(srt));

        other.kill();
        QVERIFY(other.waitForFinished(30000));
        menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
        QCOMPARE(drafts().size(), 1);
        QCOMPARE(storedRows().size(), 1);
        QVERIFY(!QFile::exists(srt));
        QVERIFY(!QFile::exists(lockFile));
    }

    // A lock file that no running copy holds keeps nobody out, whatever it
    // holds: what a power loss leaves (empty), a damaged one, one written on
    // a machine whose name has changed (or another machine sharing the
    // folder), one left by a copy that died here.
    void lockFileNoCopyHoldsKeepsNobodyOut_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("open");
        const QList<QPair<const char *, QByteArray>> files = {
            {"empty", QByteArray()},
            {"garbled", QByteArray("\x01\xfe\xff garbage\n\n\n\x7f")},
            {"another host", QByteArray("4242\ncaplume\nold-machine-name\n")},
            {"a dead copy here", QByteArray::number(deadProcessId()) + "\ncaplume\n"
                                     + QSysInfo::machineHostName().toUtf8() + "\n"},
        };
        for (const auto &file : files) {
            QTest::addRow("%s, open", file.first) << file.second << true;
            QTest::addRow("%s, delete", file.first) << file.second << false;
        }
    }

    void lockFileNoCopyHoldsKeepsNobodyOut()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, open);
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        const QString lockFile = Global::appDataPath + names.at(0) + QStringLiteral(".lock");
        TestSupport::writeBytes(lockFile, contents);
        m_prompts->asked.clear();
        if (open) {
            QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
            QVERIFY(home.editor()->isVisible());
            QCOMPARE(Global::m_currentdraftname, names.at(0));
            closePrompts(home);
            // Held while the editor has it.
            QProcess other;
            QCOMPARE(startCopy(other, names.at(0)), QByteArray("busy"));
            QVERIFY(other.waitForFinished(30000));
            emit home.editor()->sendmainsignals();
        } else {
            menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
            QCOMPARE(drafts().size(), 1);
            QVERIFY(!QFile::exists(draftFile(names.at(0), ".srt")));
            QVERIFY(!QFileInfo::exists(lockFile));
        }
        QCOMPARE(m_prompts->messages(), QStringList());
    }

    // The disk is full when the draft opens: the lock still holds (it needs
    // no room), so a second copy cannot open the draft and the two never
    // write over each other's version.
    void fullDiskStillLocksTheDraft()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 1);
        {
            FileSizeLimit full(0);
            QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        }
        QVERIFY(home.editor()->isVisible());
        closePrompts(home);
        QProcess other;
        QCOMPARE(startCopy(other, names.at(0)), QByteArray("busy"));
        QVERIFY(other.waitForFinished(30000));
        emit home.editor()->sendmainsignals();
    }

    // No lock can be had when the draft opens: the user is told, the draft
    // opens, and neither its files nor its style are written until this copy
    // holds the lock. Another copy that takes the draft meanwhile keeps this
    // one from writing for good, and so does one whose whole session falls
    // between two autosaves here: it saved the draft (its subtitles, or only
    // its style or template) or deleted it, so the lock had late finds the
    // draft changed, and nothing of the draft is written or left behind.
    // Each is told once.
    void unguardedDraftWritesOnlyUnderTheLock_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("another copy takes the draft") << Meanwhile::Holds;
        QTest::newRow("the lock comes free") << Meanwhile::Nothing;
        QTest::newRow("another copy saved it") << Meanwhile::Saved;
        QTest::newRow("another copy saved its style") << Meanwhile::SavedStyle;
        QTest::newRow("another copy saved its template") << Meanwhile::SavedTemplate;
        QTest::newRow("another copy deleted it") << Meanwhile::Deleted;
    }

    void unguardedDraftWritesOnlyUnderTheLock()
    {
        QFETCH(Meanwhile, meanwhile);
        FirstForm home;
        home.show();
        // The first: this copy holds the newest draft's lock, as for the editor.
        const QStringList names = makeDrafts(home, 2);
        const QString name = names.at(0);
        const QString srt = draftFile(name, ".srt");
        const QString png = draftFile(name, ".png");
        StyleParam stored;
        home.store()->readstylerecord(&stored, name);
        home.store()->readmobanrecord(&stored, name);
        m_prompts->asked.clear();
        openWithoutLock(home, name);
        QCOMPARE(m_prompts->messages().size(), 1);
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法为该草稿加锁：")),
                 qPrintable(m_prompts->messages().first()));
        m_prompts->asked.clear();

        QProcess other;
        if (meanwhile != Meanwhile::Nothing)
            QCOMPARE(startCopy(other, name), QByteArray("locked"));
        if (meanwhile == Meanwhile::Deleted) {
            QSqlQuery row;
            row.prepare(QStringLiteral("delete from historytalbev3 where filename = ?"));
            row.addBindValue(name);
            QVERIFY(row.exec());
            for (const char *suffix : {".srt", ".png", ".lock"})
                QVERIFY(QFile::remove(draftFile(name, suffix)));
        } else if (meanwhile == Meanwhile::SavedStyle) {
            stored.track1.outlinesize += 5;
            QVERIFY(home.store()->updatestylerecord(&stored, name));
        } else if (meanwhile == Meanwhile::SavedTemplate) {
            stored.nametitle = QStringLiteral("他们的模板");
            QVERIFY(home.store()->updatemobanrecord(&stored, name));
        } else if (meanwhile != Meanwhile::Nothing) {
            TestSupport::writeBytes(srt, "1\r\n00:00:05,000 --> 00:00:06,000\r\ntheirs\r\n\r\n");
        }
        if (meanwhile != Meanwhile::Nothing && meanwhile != Meanwhile::Holds) {
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
        }
        const QByteArray before = TestSupport::readBytes(srt);
        const QByteArray picture = TestSupport::readBytes(png);
        Form *track = home.editor()->timeline()->track();
        track->model()->replaceCues({TestSupport::cue(0, 900, QStringLiteral("ours"))});
        track->autosaveInBackground();
        track->autosaveWriter()->waitForIdle();
        track->autosavesrtfile();
        // A video opened in the editor makes the draft's thumbnail.
        m_prompts->files.enqueue(m_media.video(QStringLiteral("clip.mp4"), 1.0));
        home.editor()->recvopenvideo();
        if (meanwhile == Meanwhile::Nothing) {
            QVERIFY(TestSupport::readBytes(png) != picture);
            QCOMPARE(TestSupport::srtTexts(srt), QStringList({QStringLiteral("ours")}));
            QVERIFY(!track->saveFailed());
            QCOMPARE(m_prompts->messages(), QStringList());
            QCOMPARE(startCopy(other, name), QByteArray("busy"));
            QVERIFY(other.waitForFinished(30000));
            home.editor()->recvclose();
            QVERIFY(home.isVisible());
            return;
        }
        QCOMPARE(TestSupport::readBytes(png), picture);
        QCOMPARE(TestSupport::readBytes(srt), before);
        QVERIFY(track->saveFailed());
        const QString cause = meanwhile == Meanwhile::Holds
                                  ? QStringLiteral("该草稿已在另一个窗口中打开，本窗口不再写入草稿")
                                  : QStringLiteral("该草稿已在另一个窗口中修改或删除，本窗口不再写入草稿");
        QCOMPARE(m_prompts->messages(), QStringList({QStringLiteral("草稿自动保存失败：") + cause
                                                     + QStringLiteral("\n请将字幕导出到其他位置保存。")}));
        if (meanwhile == Meanwhile::Holds) {
            // Still not once that copy is gone: its version was the last.
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
            track->autosavesrtfile();
            QCOMPARE(TestSupport::readBytes(srt), before);
        }
        // Leaving writes neither the file nor the draft's style.
        Global::m_config_StyleParam.track1.outlinesize = stored.track1.outlinesize + 1;
        Global::m_config_StyleParam.nametitle = QStringLiteral("我们的模板");
        m_prompts->buttons.enqueue(QMessageBox::Yes);
        home.editor()->recvclose();
        QVERIFY(home.isVisible());
        QCOMPARE(TestSupport::readBytes(srt), before);
        StyleParam after;
        home.store()->readstylerecord(&after, name);
        home.store()->readmobanrecord(&after, name);
        QCOMPARE(after.track1.outlinesize, stored.track1.outlinesize);
        QCOMPARE(after.nametitle, stored.nametitle);
        if (meanwhile == Meanwhile::Deleted) {
            const QStringList left = QDir(Global::appDataPath).entryList({name + QStringLiteral(".*")},
                                                                         QDir::AllEntries | QDir::Hidden);
            QCOMPARE(left, QStringList());
        }
    }

    // A draft whose style and template rows are missing (lost, or from a
    // copy that never made them) opened without its lock: reading its style
    // adds no row, and the style reads as the column defaults, as it would
    // from rows added then. Once the lock is had, the style the user set
    // goes into rows of its own; while another copy holds the draft, never.
    void unguardedDraftAddsNoRows_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::newRow("the lock comes free") << Meanwhile::Nothing;
        QTest::newRow("another copy takes the draft") << Meanwhile::Holds;
    }

    void unguardedDraftAddsNoRows()
    {
        QFETCH(Meanwhile, meanwhile);
        GlobalGuard guard(Global::m_config_StyleParam);
        FirstForm home;
        home.show();
        const QString name = makeDrafts(home, 2).at(0);
        QSqlQuery drop;
        for (const char *table : {"sytletable4", "mobantalbe"}) {
            drop.prepare(QStringLiteral("delete from %1 where filename = ?").arg(QLatin1String(table)));
            drop.addBindValue(name);
            QVERIFY(drop.exec());
        }
        // What rows added now would hold, read under a key of its own.
        const QString probe = QStringLiteral("defaults probe");
        StyleParam defaults = Global::m_config_StyleParam;
        home.store()->readstylerecord(&defaults, probe);
        home.store()->readmobanrecord(&defaults, probe);
        StyleRules::clampToSliders(defaults);
        for (const char *table : {"sytletable4", "mobantalbe"}) {
            drop.prepare(QStringLiteral("delete from %1 where filename = ?").arg(QLatin1String(table)));
            drop.addBindValue(probe);
            QVERIFY(drop.exec());
        }
        // The draft edited before had a style of its own.
        Global::m_config_StyleParam.track1.font.setPixelSize(77);
        Global::m_config_StyleParam.nametitle = QStringLiteral("上一个草稿");

        openWithoutLock(home, name);
        QCOMPARE(styleRows(name), 0);
        QCOMPARE(rowsOf("mobantalbe", name), 0);
        QVERIFY(Global::m_config_StyleParam == defaults);

        QProcess other;
        if (meanwhile == Meanwhile::Holds) {
            QCOMPARE(startCopy(other, name), QByteArray("locked"));
            m_prompts->buttons.enqueue(QMessageBox::Yes);
        }
        Global::m_config_StyleParam.track1.outlinesize = defaults.track1.outlinesize + 3;
        Global::m_config_StyleParam.nametitle = QStringLiteral("我们的模板");
        home.editor()->recvclose();
        QVERIFY(home.isVisible());
        const int rows = meanwhile == Meanwhile::Holds ? 0 : 1;
        QCOMPARE(styleRows(name), rows);
        QCOMPARE(rowsOf("mobantalbe", name), rows);
        if (meanwhile == Meanwhile::Holds) {
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
            return;
        }
        StyleParam after;
        home.store()->readstylerecord(&after, name);
        home.store()->readmobanrecord(&after, name);
        QCOMPARE(after.track1.outlinesize, defaults.track1.outlinesize + 3);
        QCOMPARE(after.nametitle, QStringLiteral("我们的模板"));
    }

    // A copy that opened a draft without its lock, which another copy then
    // took, writes nothing of the draft's row either: another video opened
    // in its editor and a one-language file imported there leave the row and
    // the tile as they were, so the draft reopens with its own video and in
    // two-language mode.
    void rowOfADraftAnotherCopyTookStays()
    {
        FirstForm home;
        home.show();
        const QString ours = m_media.video(QStringLiteral("ours.mp4"), 1.0);
        const QString name = draftWithVideo(home, ours);
        openWithoutLock(home, name);
        QProcess other;
        QCOMPARE(startCopy(other, name), QByteArray("locked"));

        m_prompts->files.enqueue(m_media.video(QStringLiteral("theirs.mp4"), 1.0));
        home.editor()->recvopenvideo();
        const QString single = m_media.folder() + QStringLiteral("/one language.srt");
        TestSupport::writeBytes(single, kSrt);
        m_prompts->files.enqueue(single);
        home.editor()->recvopensubtitle();
        QCOMPARE(home.editor()->timeline()->track()->model()->list()->size(), 1);

        QSqlQuery row;
        row.prepare(QStringLiteral("select ifnull(videoname, ''), ifnull(subtitlename, ''), Isdoublelanguage "
                                   "from historytalbev3 where filename = ?"));
        row.addBindValue(name);
        QVERIFY(row.exec() && row.next());
        QCOMPARE(row.value(0).toString(), ours);
        QCOMPARE(row.value(1).toString(), QString());
        QCOMPARE(row.value(2).toInt(), 1);
        QCOMPARE(drafts().at(0)->videoname, ours);
        QCOMPARE(drafts().at(0)->subtitlename, QString());
        QCOMPARE(drafts().at(0)->Isdoublelanguage, 1);
        m_prompts->buttons.enqueue(QMessageBox::Yes);
        home.editor()->recvclose();
        QVERIFY(home.isVisible());
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
    }

    // A draft whose lock cannot be had may be open in another copy that
    // cannot lock it either: it is not deleted, one or in a batch, and the
    // user learns why. Once the lock can be had the draft goes.
    void draftWhoseLockCannotBeHadIsNotDeleted_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("from its menu") << false;
        QTest::newRow("in a batch") << true;
    }

    void draftWhoseLockCannotBeHadIsNotDeleted()
    {
        QFETCH(bool, batch);
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 3);
        const QString lockFile = draftFile(names.at(0), ".lock");
        QFile::remove(lockFile);
        QVERIFY(QDir().mkpath(lockFile));
        auto remove = [&] {
            if (!batch) {
                menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
                return;
            }
            home.findChild<QPushButton *>(QStringLiteral("pushButton_piliang"))->click();
            checkBox(0)->setChecked(true);
            checkBox(1)->setChecked(true);
            TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del")->click();
        };
        m_prompts->asked.clear();
        remove();
        QCOMPARE(drafts().size(), 3);
        QCOMPARE(storedRows().size(), 3);
        for (const QString &name : names)
            QVERIFY(QFile::exists(draftFile(name, ".srt")));
        QCOMPARE(m_prompts->messages().size(), 1);
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法为该草稿加锁：")),
                 qPrintable(m_prompts->messages().first()));
        QVERIFY2(m_prompts->messages().first().contains(QStringLiteral("草稿未删除")),
                 qPrintable(m_prompts->messages().first()));

        QVERIFY(QDir(lockFile).removeRecursively());
        remove();
        QCOMPARE(drafts().size(), batch ? 1 : 2);
        QCOMPARE(storedRows().size(), batch ? 1 : 2);
        QVERIFY(!QFileInfo::exists(draftFile(names.at(0), ".srt")));
        QVERIFY(!QFileInfo::exists(lockFile));
        QCOMPARE(m_prompts->messages().size(), 1);
    }

    // Opening a draft without its lock is told once, by the box that opens
    // it; the refused thumbnail of its video adds nothing. Another copy that
    // takes the draft later is told once, however often the autosave is
    // refused; a two-language import is refused before the file dialog, with
    // the cause, each time the user asks.
    void unguardedDraftTellsEachCauseOnce()
    {
        FirstForm home;
        home.show();
        const QString name = draftWithVideo(home, m_media.video(QStringLiteral("ours.mp4"), 1.0));
        m_prompts->asked.clear();
        openWithoutLock(home, name);
        QCOMPARE(m_prompts->messages().size(), 1);
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法为该草稿加锁：")),
                 qPrintable(m_prompts->messages().first()));
        QVERIFY(home.editor()->timeline()->track()->saveFailed());

        QProcess other;
        QCOMPARE(startCopy(other, name), QByteArray("locked"));
        m_prompts->asked.clear();
        Form *track = home.editor()->timeline()->track();
        track->model()->replaceCues({TestSupport::cue(0, 900, QStringLiteral("ours"))});
        for (int i = 0; i < 3; ++i) {
            track->autosaveInBackground();
            track->autosavesrtfile();
        }
        const QString taken = QStringLiteral("该草稿已在另一个窗口中打开，本窗口不再写入草稿");
        QCOMPARE(m_prompts->messages(),
                 QStringList({QStringLiteral("草稿自动保存失败：") + taken
                              + QStringLiteral("\n请将字幕导出到其他位置保存。")}));

        m_prompts->asked.clear();
        for (int i = 0; i < 2; ++i)
            home.editor()->recvdopensubtitle();
        QCOMPARE(m_prompts->asked.size(), 2);
        for (const ScriptedPrompts::Asked &asked : qAsConst(m_prompts->asked)) {
            QCOMPARE(asked.what, QStringLiteral("information"));
            QCOMPARE(asked.text, QStringLiteral("无法导入双语字幕：") + taken);
        }
        m_prompts->buttons.enqueue(QMessageBox::Yes);
        home.editor()->recvclose();
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
    }

    // A rename the store does not take is not passed over in silence: where
    // another copy deleted the draft's row the user learns the draft is gone
    // and its tile goes; where the store refuses the write (another program
    // holds a write lock) the user learns the name was not saved, and the
    // draft stays.
    void renameNotStoredIsTold_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("row deleted elsewhere") << true;
        QTest::newRow("store refuses") << false;
    }

    void renameNotStoredIsTold()
    {
        QFETCH(bool, deleted);
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        m_prompts->asked.clear();
        if (deleted) {
            QSqlQuery other;
            other.prepare(QStringLiteral("delete from historytalbev3 where filename = ?"));
            other.addBindValue(names.at(0));
            QVERIFY(other.exec());
            renameWithMenu(tile(0), QStringLiteral("新名字"));
            QCOMPARE(m_prompts->messages(), QStringList({QStringLiteral("该草稿已不存在，可能已在另一个窗口中删除")}));
            QCOMPARE(drafts().size(), 1);
            QCOMPARE(drafts().at(0)->filename, names.at(1));
            QCOMPARE(storedRows().size(), 1);
            return;
        }
        {
            StoreWriteLock lock;
            QVERIFY2(lock.held(), qPrintable(lock.error()));
            renameWithMenu(tile(0), QStringLiteral("新名字"));
        }
        QCOMPARE(m_prompts->messages().size(), 1);
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法读写本地数据库，新名称未保存")),
                 qPrintable(m_prompts->messages().first()));
        QCOMPARE(drafts().size(), 2);
        QCOMPARE(storedRows().at(0).revideoname, names.at(0));
        QCOMPARE(drafts().at(0)->revideoname, names.at(0));
        QCOMPARE(tile(0)->displayText(), names.at(0));
    }

    // A draft another copy has open keeps its name here (that copy would go
    // on showing the old one), and so does one that may be open elsewhere
    // because no lock can be had for it: the user learns why, and the tile
    // shows the name the store holds. Once that copy is gone the rename
    // goes through.
    void renameOfADraftOpenElsewhereIsRefused_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("another copy has it open") << true;
        QTest::newRow("no lock can be had") << false;
    }

    void renameOfADraftOpenElsewhereIsRefused()
    {
        QFETCH(bool, held);
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        renameWithMenu(tile(0), QStringLiteral("旧名字"));
        const QString lockFile = draftFile(names.at(0), ".lock");
        QProcess other;
        if (held) {
            QCOMPARE(startCopy(other, names.at(0)), QByteArray("locked"));
        } else {
            QFile::remove(lockFile);
            QVERIFY(QDir().mkpath(lockFile));
        }
        m_prompts->asked.clear();
        renameWithMenu(tile(0), QStringLiteral("新名字"));
        QCOMPARE(m_prompts->messages().size(), 1);
        if (held) {
            QCOMPARE(m_prompts->asked.first().what, QStringLiteral("information"));
            QCOMPARE(m_prompts->messages().first(), QStringLiteral("该草稿已在另一个窗口中打开，无法重命名"));
        } else {
            QCOMPARE(m_prompts->asked.first().what, QStringLiteral("warning"));
            QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法为该草稿加锁：")),
                     qPrintable(m_prompts->messages().first()));
            QVERIFY2(m_prompts->messages().first().endsWith(
                         QStringLiteral("\n无法确认它没有在另一个窗口中打开，草稿未重命名。")),
                     qPrintable(m_prompts->messages().first()));
        }
        QCOMPARE(storedRows().at(0).revideoname, QStringLiteral("旧名字"));
        QCOMPARE(drafts().at(0)->revideoname, QStringLiteral("旧名字"));
        QCOMPARE(tile(0)->displayText(), QStringLiteral("旧名字"));

        if (held) {
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
        } else {
            QVERIFY(QDir(lockFile).removeRecursively());
        }
        renameWithMenu(tile(0), QStringLiteral("新名字"));
        QCOMPARE(m_prompts->messages().size(), 1);
        QCOMPARE(storedRows().at(0).revideoname, QStringLiteral("新名字"));
        QCOMPARE(tile(0)->displayText(), QStringLiteral("新名字"));
        // The draft this copy holds (the newest, as for the editor) is renamed too.
        renameWithMenu(tile(1), QStringLiteral("第二个"));
        QCOMPARE(storedRows().at(1).revideoname, QStringLiteral("第二个"));
        QCOMPARE(m_prompts->messages().size(), 1);
    }

    // Once the store is known to take nothing (here it refused a new draft's
    // row, and refuses every change of the drafts table), a rename is refused
    // before it is tried: the tile shows the name the store holds again, or
    // the draft's own name where the store holds no row of it, and nothing
    // is said beyond the one warning about the store.
    void renameOnAnUnusableStoreShowsTheStoredName_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("a draft the store holds") << true;
        QTest::newRow("a draft the store never took") << false;
    }

    void renameOnAnUnusableStoreShowsTheStoredName()
    {
        QFETCH(bool, stored);
        FirstForm home;
        home.show();
        makeDrafts(home, 1);
        renameWithMenu(tile(0), QStringLiteral("旧名字"));
        const auto dropTriggers = qScopeGuard([] {
            QSqlQuery query;
            query.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_insert"));
            query.exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_update"));
        });
        QSqlQuery trigger;
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON historytalbev3 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON historytalbev3 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        m_prompts->asked.clear();
        home.newDraft();
        QCOMPARE(m_prompts->messages().size(), 1);
        QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("无法读写本地数据库")),
                 qPrintable(m_prompts->messages().first()));
        QCOMPARE(drafts().size(), 2);

        const int i = stored ? 0 : 1;
        const QString shown = stored ? QStringLiteral("旧名字") : drafts().at(1)->filename;
        renameWithMenu(tile(i), QStringLiteral("新名字"));
        QCOMPARE(tile(i)->displayText(), shown);
        QCOMPARE(drafts().at(i)->revideoname, stored ? shown : QString());
        QCOMPARE(m_prompts->messages().size(), 1);
        const QList<Row> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).revideoname, QStringLiteral("旧名字"));
    }

    // Another copy deleted a draft this window still shows: opening it says
    // it is gone, its tile goes, and none of its files is written. A draft
    // made from a video alone (no subtitle file yet) still opens.
    void draftDeletedElsewhereIsNotOpened()
    {
        FirstForm home;
        home.show();
        const QStringList names = makeDrafts(home, 2);
        QSqlQuery other;
        other.prepare(QStringLiteral("delete from historytalbev3 where filename = ?"));
        other.addBindValue(names.at(0));
        QVERIFY(other.exec());
        QVERIFY(QFile::remove(draftFile(names.at(0), ".srt")));
        QVERIFY(QFile::remove(draftFile(names.at(0), ".png")));
        QVERIFY(QFile::remove(draftFile(names.at(1), ".srt")));
        m_prompts->asked.clear();

        QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(home.isVisible());
        QVERIFY(!home.editor()->isVisible());
        QCOMPARE(m_prompts->messages(), QStringList({QStringLiteral("该草稿已不存在，可能已在另一个窗口中删除")}));

        QCOMPARE(drafts().size(), 1);
        QCOMPARE(drafts().at(0)->filename, names.at(1));
        home.editor()->timeline()->track()->autosavesrtfile();
        const QStringList left = QDir(Global::appDataPath).entryList({names.at(0) + QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden);
        QCOMPARE(left, QStringList());

        QTest::mousePress(tile(0), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(home.editor()->isVisible());
        QCOMPARE(Global::m_currentdraftname, names.at(1));
        closePrompts(home);
        emit home.editor()->sendmainsignals();
    }

    // Another copy of the program added a draft after this one read the
    // table: deleting drafts here, one or a batch, keeps its row.
    void otherCopysRowsSurvive()
    {
        FirstForm home;
        const QStringList names = makeDrafts(home, 3);
        const QString theirs = QStringLiteral("20300101000000");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other copy"));
            other.setDatabaseName(SqliteDBAOperator::databasePath());
            QVERIFY(other.open());
            QSqlQuery row(other);
            row.prepare(QStringLiteral("insert into historytalbev3(filename, videoname, id, revideoname, "
                                       "Isdoublelanguage) values(?, '/media/theirs.mp4', 3, ?, 0)"));
            row.addBindValue(theirs);
            row.addBindValue(theirs);
            QVERIFY(row.exec());
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other copy"));

        menuEntry(tile(0), QStringLiteral(" 删除"))->trigger();
        QCOMPARE(drafts().size(), 2);
        QList<Row> rows = storedRows();
        QStringList stored;
        for (int i = 0; i < rows.size(); ++i) {
            stored << rows.at(i).filename;
            QCOMPARE(rows.at(i).id.toInt(), i);
        }
        QCOMPARE(stored, QStringList({names.at(1), names.at(2), theirs}));

        // The batch road too.
        home.findChild<QPushButton *>(QStringLiteral("pushButton_piliang"))->click();
        checkBox(1)->setChecked(true);
        TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del")->click();
        QCOMPARE(drafts().size(), 1);
        rows = storedRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).filename, names.at(1));
        QCOMPARE(rows.at(1).filename, theirs);
        QCOMPARE(rows.at(1).revideoname, theirs);
        QCOMPARE(rows.at(1).id.toInt(), 1);
        QSqlQuery video(QStringLiteral("select videoname from historytalbev3 where id = 1"));
        QVERIFY(video.next());
        QCOMPARE(video.value(0).toString(), QStringLiteral("/media/theirs.mp4"));
    }

    // Rows whose names would build paths outside the data folder are
    // dropped at load; no file outside is ever touched.
    void damagedRowsNeverReachOutside()
    {
        const QString outside = QDir::cleanPath(Global::appDataPath + "../x.png");
        TestSupport::writeBytes(outside, "keep me");
        {
            SqliteDBAOperator store;
            store.openDb();
            store.selecthistorytable();
            store.addhistoryrecord(QStringLiteral("20240101000000"), QString(), 0, QString(), 0);
            store.addhistoryrecord(QString(), QString(), 0, QString(), 0);
            store.addhistoryrecord(QStringLiteral("../x"), QString(), 0, QString(), 0);
            QSqlQuery(QStringLiteral("update historytalbev3 set filename = '' where filename is null")).exec();
        }
        FirstForm home;
        QCOMPARE(drafts().size(), 1);
        QCOMPARE(drafts().at(0)->filename, QStringLiteral("20240101000000"));
        QCOMPARE(storedRows().size(), 1);
        home.recvsingledel(QStringLiteral("../x"));
        home.deleteDraftFiles(QStringLiteral("../x"));
        QCOMPARE(TestSupport::readBytes(outside), QByteArray("keep me"));
        QFile::remove(outside);
    }

    void editorReportsStoreEmptyTextAsText()
    {
        FirstForm home;
        makeDrafts(home, 2);
        emit home.editor()->fileChanged(QStringLiteral("/media/a.mp4"));
        emit home.editor()->fileChanged(QString());
        emit home.editor()->subfileChanged(QString());
        QSqlQuery query(QStringLiteral("select videoname, typeof(videoname), subtitlename, typeof(subtitlename) "
                                       "from historytalbev3 order by rowid"));
        QVERIFY(query.next() && query.next());
        QCOMPARE(query.value(0).toString(), QString());
        QCOMPARE(query.value(1).toString(), QStringLiteral("text"));
        QCOMPARE(query.value(2).toString(), QString());
        QCOMPARE(query.value(3).toString(), QStringLiteral("text"));
    }
};

DRAFT_COPY_TEST_MAIN(TestDrafts)
#include "tst_drafts.moc"
