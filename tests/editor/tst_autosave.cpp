// The draft's autosave: the timer's write off the GUI thread, and the write
// made early on every road that replaces the cues.
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

#include "core/combinedialog.h"
#include "core/global.h"
#include "core/subtitledialog.h"
#include "core/subtitleentry.h"
#include "editor/autosavewriter.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "platform/vlccommon.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

QList<SubtitleEntry *> manyCues(int count, const QString &prefix)
{
    QList<SubtitleEntry *> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(TestSupport::cue(i * 1000, i * 1000 + 800, prefix + QString::number(i)));
    return list;
}

// The first and last texts of a subtitle file and how many cues it holds.
QString summary(const QString &path)
{
    const QStringList texts = TestSupport::srtTexts(path);
    if (texts.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("%1 %2..%3").arg(texts.size()).arg(texts.first(), texts.last());
}

// Clicks a button of the next modal dialog once it is up.
void clickInNextModal(const char *button, int afterMs = 0)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, button, afterMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        timer->stop();
        QTimer::singleShot(afterMs, modal, [modal, button] {
            TestSupport::child<QPushButton>(modal, button)->click();
        });
        timer->deleteLater();
    });
    timer->start();
}

QString failureText(const QString &cause)
{
    return QStringLiteral("草稿自动保存失败：%1\n请将字幕导出到其他位置保存。").arg(cause);
}

// The title bar's text and the picture of its mark.
QString titleState(EditorForm &editor)
{
    const QString text = TestSupport::child<QLabel>(editor.topBar(), "label_2")->text();
    const QString style = TestSupport::child<QPushButton>(editor.topBar(), "pushButton_duihao")->styleSheet();
    const QString mark = style.contains(QLatin1String("/duihao.png")) ? QStringLiteral("tick")
                         : style.contains(QLatin1String("/chahao.png")) ? QStringLiteral("cross")
                                                                          : style;
    return text.mid(text.indexOf(QLatin1Char(' ')) + 1) + QLatin1Char('|') + mark;
}

} // namespace

class TestAutosave : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    MediaFixture m_media;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_dir.isValid());
    }

    // The timer copies the cues and returns; the worker writes; the text
    // comes after the write, failure included.
    void timerWritesInTheBackground()
    {
        Global::m_currentsrtfile = path(QStringLiteral("background.srt"));
        Form form;
        QSignalSpy told(&form, &Form::sendautosave);
        form.model()->replaceCues(manyCues(100000, QStringLiteral("a")));
        form.autosaveInBackground();
        QVERIFY(form.autosaveWriter()->busy());
        QCOMPARE(told.count(), 0);
        QVERIFY(told.wait(10000));
        QVERIFY(told.last().at(0).toString().endsWith(QStringLiteral(" 自动保存成功")));
        QCOMPARE(summary(Global::m_currentsrtfile), QStringLiteral("100000 a0..a99999"));

        ScriptedPrompts prompts;
        Global::m_currentsrtfile = path(QStringLiteral("no/such/folder/draft.srt"));
        form.autosaveInBackground();
        QVERIFY(told.wait(10000));
        QVERIFY(told.last().at(0).toString().endsWith(QStringLiteral(" 自动保存失败")));
        QCOMPARE(prompts.messages().size(), 1);

        // Held: nothing written.
        Global::m_currentsrtfile = path(QStringLiteral("held.srt"));
        form.holdAutosave(true);
        form.autosaveInBackground();
        QVERIFY(!form.autosaveWriter()->busy());
        QVERIFY(!QFile::exists(Global::m_currentsrtfile));
    }

    // A failed write of the draft, its file or its store rows, comes as a
    // notice, which leaves the keyboard where the user types, with the
    // cause; the title bar shows the failure. Later failures of the same
    // draft are in the title bar only.
    void failuresAreNotices_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("the autosave") << "autosave";
        QTest::newRow("a store write") << "store";
    }

    void failuresAreNotices()
    {
        QFETCH(QString, road);
        ScriptedPrompts prompts;
        Global::m_currentsrtfile = path(QStringLiteral("gone/%1.srt").arg(road));
        auto editor = std::make_unique<EditorForm>();
        editor->show();
        Form *track = editor->timeline()->track();
        track->model()->replaceCues(manyCues(3, QStringLiteral("c")));
        QString cause = QStringLiteral("数据库写入失败");
        for (int round = 0; round < 2; ++round) {
            if (road == QLatin1String("autosave")) {
                track->autosavesrtfile();
                cause = track->autosaveWriter()->errorString();
            } else {
                editor->reportSaveFailure(cause);
            }
            QCOMPARE(prompts.asked.size(), 1);
            QCOMPARE(prompts.asked.first().what, QStringLiteral("notice"));
            QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
            QCOMPARE(prompts.asked.first().text, failureText(cause));
            QCOMPARE(titleState(*editor), QStringLiteral("自动保存失败|cross"));
            QVERIFY(track->saveFailed());
        }
        QVERIFY(!cause.isEmpty());
    }

    // A draft opened after one whose saves failed starts clean: leaving it
    // asks nothing while its own saves never failed, the title bar has no
    // failure of it to show, and its own first failure is told again.
    void aLaterDraftStartsClean()
    {
        const QString clip = m_media.video(QStringLiteral("clip.mp4"), 1.0, 320, 240, 25, false);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        ScriptedPrompts prompts;
        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        QSignalSpy left(editor.get(), &EditorForm::sendmainsignals);

        // The first draft's saves fail; the user leaves all the same.
        Global::m_currentsrtfile = path(QStringLiteral("gone/first.srt"));
        editor->show();
        editor->openProject(Global::m_currentsrtfile, QString(), 0);
        track->model()->replaceCues(manyCues(3, QStringLiteral("a")));
        track->autosavesrtfile();
        prompts.buttons.enqueue(QMessageBox::Yes);
        editor->recvclose();
        QCOMPARE(left.count(), 1);
        QCOMPARE(prompts.asked.size(), 2);
        QCOMPARE(prompts.asked.last().what, QStringLiteral("question"));

        // A new draft from a video: nothing to save yet, nothing failed.
        prompts.asked.clear();
        Global::m_currentsrtfile = path(QStringLiteral("second.srt"));
        editor->show();
        editor->openFile(clip);
        QCOMPARE(titleState(*editor), QStringLiteral("|tick"));
        QVERIFY(!track->saveFailed());
        editor->recvclose();
        QCOMPARE(left.count(), 2);
        QCOMPARE(prompts.messages(), QStringList());

        // A third draft whose saves fail: told, as the first one was.
        Global::m_currentsrtfile = path(QStringLiteral("gone/third.srt"));
        editor->show();
        editor->openFile(clip);
        track->model()->replaceCues(manyCues(2, QStringLiteral("c")));
        track->autosavesrtfile();
        QCOMPARE(prompts.messages(), QStringList{failureText(track->autosaveWriter()->errorString())});
        QCOMPARE(titleState(*editor), QStringLiteral("自动保存失败|cross"));
    }

    // Snapshots handed over while one is written: only the newest follows.
    void newestSnapshotWins()
    {
        const QString file = path(QStringLiteral("newest.srt"));
        AutosaveWriter writer;
        QSignalSpy written(&writer, &AutosaveWriter::written);
        const QList<SubtitleEntry *> big = manyCues(100000, QStringLiteral("first"));
        writer.submit(AutosaveWriter::take(file, big, "UTF-8"));
        QList<QList<SubtitleEntry *>> later;
        for (int round = 0; round < 5; ++round) {
            later.append(manyCues(3, QStringLiteral("r%1-").arg(round)));
            writer.submit(AutosaveWriter::take(file, later.last(), "UTF-8"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
        QTest::qWait(100);
        QCOMPARE(written.count(), 2);
        QCOMPARE(summary(file), QStringLiteral("3 r4-0..r4-2"));
        qDeleteAll(big);
        for (const QList<SubtitleEntry *> &list : later)
            qDeleteAll(list);
    }

    // A write made now never loses to an older snapshot still being
    // written by the worker.
    void writeNowWinsOverTheWorker()
    {
        Global::m_currentsrtfile = path(QStringLiteral("race.srt"));
        Form form;
        QSignalSpy told(&form, &Form::sendautosave);
        form.model()->replaceCues(manyCues(100000, QStringLiteral("old")));
        form.autosaveInBackground();
        form.autosaveInBackground();
        form.model()->replaceCues(manyCues(2, QStringLiteral("new")));
        form.autosavesrtfile();
        QCOMPARE(summary(Global::m_currentsrtfile), QStringLiteral("2 new0..new1"));
        QCOMPARE(told.count(), 1);
        QTest::qWait(300);
        QCOMPARE(summary(Global::m_currentsrtfile), QStringLiteral("2 new0..new1"));
        QCOMPARE(told.count(), 1);
    }

    // Each road that replaces the cues first writes them into the draft, and
    // the timer's write of the old list, still on its way, never lands after
    // the new content: closing leaves the edit on disk, a loaded file's cues
    // stay the draft's content. A file without cues replaces nothing: the
    // edited cues stay in the track.
    void replacingRoadsWriteTheEditFirst_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("held");
        QTest::addColumn<QString>("onDisk");
        const QByteArray one("1\n00:00:01,000 --> 00:00:02,000\nnew\n\n");
        QTest::newRow("loading a subtitle file") << "load" << one << 1 << "1 new..new";
        QTest::newRow("loading a file without cues") << "load" << QByteArray() << 20000 << QString();
        QTest::newRow("merge dialog, 编辑字幕") << "merge" << one << 1 << "1 new..new";
        QTest::newRow("closing to the home window") << "close" << QByteArray() << 0 << "20000 cue0..edited";
    }

    void replacingRoadsWriteTheEditFirst()
    {
        QFETCH(QString, road);
        QFETCH(QByteArray, source);
        QFETCH(int, held);
        QFETCH(QString, onDisk);
        ScriptedPrompts prompts;
        Global::appDataPath = m_dir.path() + QLatin1Char('/');
        Global::m_currentsrtfile = path(QStringLiteral("draft-%1-%2.srt").arg(road).arg(held));
        const QString file = path(QStringLiteral("source.srt"));
        TestSupport::writeBytes(file, source);

        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        track->model()->replaceCues(manyCues(20000, QStringLiteral("cue")));
        // The timer's write of the list before the edit still on its way.
        track->autosaveInBackground();
        track->model()->list()->last()->text = QStringLiteral("edited");

        if (road == QLatin1String("load")) {
            editor->recvsinglesubtitle(file);
        } else if (road == QLatin1String("merge")) {
            CombineDialog *merge = editor->combineDialog();
            merge->resetDialog();
            merge->findChild<QPlainTextEdit *>(QStringLiteral("textEdit"))->setPlainText(QString::fromUtf8(source));
            clickInNextModal("pushButton_edit");
            merge->exec();
        } else {
            editor->recvclose();
        }
        QCOMPARE(track->model()->list()->size(), held);
        if (held == 20000) {
            QCOMPARE(track->model()->list()->last()->text, QStringLiteral("edited"));
            QCOMPARE(prompts.messages(), QStringList{QStringLiteral("文件中没有可识别的字幕。\nsource.srt")});
            return;
        }
        QCOMPARE(summary(Global::m_currentsrtfile), onDisk);
        QTest::qWait(200);
        QCOMPARE(summary(Global::m_currentsrtfile), onDisk);
    }

    // The two-language import writes the draft's file itself: the timer
    // writes nothing over it while the dialog is open, and the imported
    // cues are what the editor then holds.
    void twoLanguageImportIsNotOverwritten()
    {
        ScriptedPrompts prompts;
        Global::m_currentsrtfile = path(QStringLiteral("draft-two.srt"));
        const QString source = path(QStringLiteral("bilingual.srt"));
        TestSupport::writeBytes(source, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhello\r\n你好\r\n\r\n"
                                        "2\r\n00:00:03,000 --> 00:00:04,000\r\nbye\r\n再见\r\n\r\n");

        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        track->model()->replaceCues(manyCues(20000, QStringLiteral("old")));
        track->model()->list()->last()->text = QStringLiteral("edited");
        QSignalSpy told(track, &Form::sendautosave);
        track->autosaveTimer()->setInterval(20);

        prompts.files.enqueue(source);
        clickInNextModal("pushButton_3", 300);
        editor->recvdopensubtitle();
        track->autosaveTimer()->setInterval(10000);

        // The early write, then the dialog's own and the load's.
        QVERIFY(told.count() >= 1);
        QVERIFY(told.first().at(0).toString().endsWith(QStringLiteral(" 自动保存成功")));
        QCOMPARE(track->model()->list()->size(), 2);
        QCOMPARE(track->model()->list()->first()->text, QStringLiteral("hello\n你好"));
        QTest::qWait(300);
        QCOMPARE(TestSupport::srtTexts(Global::m_currentsrtfile),
                 QStringList({QStringLiteral("hello\n你好"), QStringLiteral("bye\n再见")}));
    }

    // While the home window's gate refuses (another copy of the program
    // holds the draft) no road writes the draft's file: the timer's, the
    // direct one, loading a file, leaving, the two-language import. Each
    // says the save failed, but the import, which saves nothing and is
    // refused in its own box before it starts; once the gate lets the
    // writes through, they land again.
    void refusedGateWritesNothing_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("timer") << "timer";
        QTest::newRow("direct") << "direct";
        QTest::newRow("loading a subtitle file") << "load";
        QTest::newRow("leaving the editor") << "leave";
        QTest::newRow("two-language import") << "two";
    }

    void refusedGateWritesNothing()
    {
        QFETCH(QString, road);
        ScriptedPrompts prompts;
        Global::m_currentsrtfile = path(QStringLiteral("held-%1.srt").arg(road));
        const QByteArray theirs("1\r\n00:00:05,000 --> 00:00:06,000\r\ntheirs\r\n\r\n");
        TestSupport::writeBytes(Global::m_currentsrtfile, theirs);
        const QString source = path(QStringLiteral("source-%1.srt").arg(road));
        TestSupport::writeBytes(source, "1\r\n00:00:01,000 --> 00:00:02,000\r\nhello\r\n你好\r\n\r\n");

        auto editor = std::make_unique<EditorForm>();
        Form *track = editor->timeline()->track();
        bool open = false;
        int asked = 0;
        editor->setDraftWriteGate([&](DraftWriteRefusal *refusal) {
            ++asked;
            refusal->cause = QStringLiteral("held elsewhere");
            return open;
        });
        track->model()->replaceCues(manyCues(3, QStringLiteral("ours")));
        QSignalSpy told(track, &Form::sendautosave);
        if (road == QLatin1String("timer")) {
            track->autosaveInBackground();
            track->autosaveWriter()->waitForIdle();
        } else if (road == QLatin1String("direct")) {
            track->autosavesrtfile();
        } else if (road == QLatin1String("load")) {
            editor->recvsinglesubtitle(source);
        } else if (road == QLatin1String("leave")) {
            prompts.buttons.enqueue(QMessageBox::Yes);
            editor->recvclose();
            QCOMPARE(prompts.asked.last().what, QStringLiteral("question"));
        } else {
            // Should the dialog open, its "导入" writes the draft's file.
            QTimer importer;
            importer.setInterval(20);
            connect(&importer, &QTimer::timeout, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    TestSupport::child<QPushButton>(modal, "pushButton_3")->click();
            });
            importer.start();
            prompts.files.enqueue(source);
            editor->recvdopensubtitle();
        }
        QVERIFY(asked > 0);
        QCOMPARE(TestSupport::readBytes(Global::m_currentsrtfile), theirs);
        if (road == QLatin1String("two")) {
            QCOMPARE(prompts.messages(), QStringList({QStringLiteral("无法导入双语字幕：held elsewhere")}));
            QVERIFY(!track->saveFailed());
            QCOMPARE(told.count(), 0);
        } else {
            QVERIFY(track->saveFailed());
            QVERIFY(!told.isEmpty());
            QVERIFY(told.last().at(0).toString().endsWith(QStringLiteral(" 自动保存失败")));
        }

        open = true;
        track->model()->replaceCues(manyCues(3, QStringLiteral("ours")));
        track->autosavesrtfile();
        QCOMPARE(summary(Global::m_currentsrtfile), QStringLiteral("3 ours0..ours2"));
        QVERIFY(!track->saveFailed());
    }
};

CAPLUME_TEST_MAIN(TestAutosave)
#include "tst_autosave.moc"
