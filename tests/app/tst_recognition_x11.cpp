// Subtitles made from a video's sound, as a user takes the road on a real X
// display: the home window imports a clip, the prompt's "生成字幕" opens the
// wizard, which extracts the sound and runs the job against the storage and
// speech fakes (and a fake translator) on 127.0.0.1; the result opens in the
// editor's track.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <atomic>
#include <memory>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/trackmodel.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "home/midform.h"
#include "platform/vlccommon.h"
#include "speech/fourform.h"
#include "speech/shibieform.h"
#include "speech/speechtranscriber.h"
#include "tests/speech/recognitionfakes.h"
#include "tests/support/faketranslator.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;

namespace {

// Storage and speech service in one, answering on a thread of its own, so
// that it still answers while the GUI thread waits in a destructor. The
// task it accepts stays RUNNING.
class ThreadedService
{
public:
    // Starts serve() on its own thread, then sleeps in steps of 5 ms until serve() has stored a
    // nonzero port. url() is therefore usable as soon as the constructor returns.
    ThreadedService()
    {
        m_thread.reset(QThread::create([this] { serve(); }));
        m_thread->start();
        while (!m_port.load())
            QThread::msleep(5);
    }

    // serve() looks at the stop flag at least every 50 ms, so wait() returns after the current
    // answer and at most one wait for a connection.
    ~ThreadedService()
    {
        m_stop = true;
        m_thread->wait();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port.load()); }

    // Returns a copy taken under the mutex, because the service thread appends to the list while
    // the GUI thread reads it.
    QStringList calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

private:
    // The listening socket lives on the service thread. Listening on port 0 lets the system pick a
    // free port. Connections are answered one at a time, and each socket is deleted once its
    // answer has been written.
    void serve()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                answer(socket);
                delete socket;
            }
        }
    }

    // Reads until the blank line that ends the headers; it gives up without answering after 2 s of
    // silence. It then takes the method and path from the request line and the body length from
    // Content-Length (15 is the length of "content-length:"). Finally it reads until that many
    // bytes follow the 4-byte separator.
    void answer(QTcpSocket *socket)
    {
        QByteArray data;
        int headerEnd = -1;
        while ((headerEnd = data.indexOf("\r\n\r\n")) < 0 && socket->waitForReadyRead(2000))
            data += socket->readAll();
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        int length = 0;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toInt();
        }
        while (data.size() - headerEnd - 4 < length && socket->waitForReadyRead(2000))
            data += socket->readAll();
        const QByteArray method = first.value(0);
        const QByteArray path = first.value(1);
        {
            QMutexLocker locker(&m_mutex);
            // Paths are recorded percent-decoded, so the test can compare them with plain strings
            // such as "DELETE /<id>.mp3".
            m_calls << QString::fromLatin1(method + ' ' + QByteArray::fromPercentEncoding(path));
        }
        QByteArray body;
        // A submission is answered with task "held", and every status query with RUNNING, so the
        // job keeps polling. Any other request, such as an upload or a delete, gets an empty 200.
        if (path == FakeSpeechService::kSubmitPath)
            body = FakeSpeechService::submissionReply(QStringLiteral("held"));
        else if (path.startsWith("/api/v1/tasks/"))
            body = FakeSpeechService::statusReply(QStringLiteral("held"), QStringLiteral("RUNNING"));
        // Connection: close and an exact Content-Length make every connection carry exactly one
        // request and one answer.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->waitForBytesWritten(2000);
        socket->disconnectFromHost();
    }

    std::unique_ptr<QThread> m_thread;
    // Written by the GUI thread and read by the service thread, hence atomic.
    std::atomic_bool m_stop{false};
    // Stays 0 until serve() has bound the socket; the constructor waits on this value.
    std::atomic<quint16> m_port{0};
    // Mutable so that the const calls() can lock it.
    mutable QMutex m_mutex;
    QStringList m_calls;
};

} // namespace

// The test functions run in order against one home window, one clip and one open editor, set up in
// initTestCase. Each function leaves the wizard closed for the next.
class TestRecognitionX11 : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private:
    MediaFixture m_media;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<FirstForm> m_home;
    std::unique_ptr<RecognitionFakes> m_fakes;
    QString m_clip;
    // Numbers the tasks, so that each run scripts the fakes under a name no earlier run used.
    int m_task = 0;

    EditorForm *editor() const { return m_home->editor(); }
    ShibieForm *wizard() const { return editor()->shibieForm(); }
    // The job's row state ("识别中", "识别完成", "识别失败") is read from this label on the wizard's fourForm
    // page.
    QString rowState() const { return child<QLabel>(wizard()->fourForm(), "label_totaltime_2")->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(wizard(), name); }

    // Formats each cue in the track as "start-end text". For example, "500-1500 你好" is the first
    // cue the fakes return.
    QStringList cueLines() const
    {
        QStringList out;
        for (SubtitleEntry *cue : *editor()->timeline()->track()->model()->list())
            out << QStringLiteral("%1-%2 %3").arg(cue->start).arg(cue->end).arg(cue->text);
        return out;
    }

    // The prompt's "生成字幕", then the extraction up to the start button.
    void generate()
    {
        // An earlier test or the wizard may have closed the prompt, so it is shown again before
        // its "生成字幕" button is clicked.
        InputAutoForm *prompt = editor()->inputAutoForm();
        if (!prompt->isVisible())
            prompt->show();
        QTest::mouseClick(child<QPushButton>(prompt, "pushButton"), Qt::LeftButton);
        QTRY_VERIFY(wizard()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(wizard()));
        // Over the editor, not in a corner of the screen.
        const QPoint offset = wizard()->geometry().center() - editor()->geometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        // The start button reads "开始" only once the sound has been extracted; extraction may take
        // up to 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(button("pushButton_jisuan_next")->text(), QStringLiteral("开始"), 20000);
        QVERIFY(button("pushButton_jisuan_next")->isEnabled());
        // A short poll interval makes the fake job reach its final state quickly.
        wizard()->fourForm()->job()->setPollInterval(50);
    }

    // Gives "task-1", "task-2" and so on.
    QString nextTask() { return QStringLiteral("task-%1").arg(++m_task); }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_clip = m_media.video(QStringLiteral("a v 片段.mp4"), 4.0, 320, 240, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        m_prompts.reset(new ScriptedPrompts);
        m_home.reset(new FirstForm);
        m_home->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_home.get()));
        // appDataPath ends with a separator, which is chopped off before the path is handed to the
        // fakes.
        QString appData = Global::appDataPath;
        appData.chop(1);
        m_fakes.reset(new RecognitionFakes(appData));
        Global::m_openid = QStringLiteral("wizard-user");

        // The scripted prompts answer the next file dialog with the clip, so the import button
        // opens it without a real dialog.
        m_prompts->files.enqueue(m_clip);
        QTest::mouseClick(child<QPushButton>(m_home->importPanel(), "pushButton_mid_open"), Qt::LeftButton);
        QTRY_VERIFY(editor()->isVisible());
        QTRY_VERIFY(editor()->inputAutoForm()->isVisible());
    }

    void cleanupTestCase()
    {
        // The home window goes first, while the fakes and the scripted prompts still exist to
        // answer it during teardown.
        m_home.reset();
        m_fakes.reset();
        m_prompts.reset();
    }

    void recogniseIntoTheTrack()
    {
        generate();
        const QString task = nextTask();
        // Scripts the fakes so that this task is accepted and ends with a result.
        m_fakes->succeed(task);
        QTest::mouseClick(button("pushButton_jisuan_next"), Qt::LeftButton);
        // The state changes to "识别中" at once on the click, without waiting for the service.
        QCOMPARE(rowState(), QStringLiteral("识别中"));
        // Closing while the job runs is refused: a message is shown and the wizard stays open.
        QTest::mouseClick(button("pushButton_close"), Qt::LeftButton);
        QCOMPARE(m_prompts->messages().last(), QStringLiteral("订单正在处理中，不能取消。"));
        QVERIFY(wizard()->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(rowState(), QStringLiteral("识别完成"), 20000);
        QVERIFY(child<QTextBrowser>(wizard(), "textBrowser_sub")->toPlainText().contains(QStringLiteral("hello world")));
        QTest::mouseClick(button("pushButton_four_finish"), Qt::LeftButton);
        QTRY_VERIFY(!wizard()->isVisible());
        QCOMPARE(wizard()->currentPage(), 0);
        // The track receives exactly the two recognised cues, and the subtitles stay in one
        // language.
        QCOMPARE(cueLines(), (QStringList{"500-1500 你好", "2000-3200 hello world"}));
        QVERIFY(!Global::Ismorelanguagesub);
    }

    void recogniseAndTranslate_data()
    {
        QTest::addColumn<bool>("translatorFails");
        QTest::newRow("translated, two languages") << false;
        QTest::newRow("translation fails, one language and told") << true;
    }

    void recogniseAndTranslate()
    {
        QFETCH(bool, translatorFails);
        FakeTranslator translator;
        translator.install();
        if (translatorFails) {
            // Only translate calls fail, with HTTP 500; the other kinds of call still get their
            // normal answers.
            translator.setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
                if (call.kind == FakeTranslator::Kind::Translate)
                    reply = FakeHttpServer::text(500, "busy");
            });
        }
        generate();
        m_fakes->succeed(nextTask());
        // The click lands at (4, 6), on the box's indicator, so it toggles the box.
        QTest::mouseClick(child<QCheckBox>(wizard(), "checkBox"), Qt::LeftButton, {}, QPoint(4, 6));
        QTest::mouseClick(child<QCheckBox>(wizard(), "checkBox_3"), Qt::LeftButton, {}, QPoint(4, 6));
        QVERIFY(child<QCheckBox>(wizard(), "checkBox_3")->isChecked());
        QTest::mouseClick(button("pushButton_jisuan_next"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rowState(), QStringLiteral("识别完成"), 20000);
        const QString shown = child<QTextBrowser>(wizard(), "textBrowser_sub")->toPlainText();
        QTest::mouseClick(button("pushButton_four_finish"), Qt::LeftButton);
        QTRY_VERIFY(!wizard()->isVisible());
        if (translatorFails) {
            // A failed translation puts the error at the top of the result text and leaves the
            // track with only the recognised cues.
            QVERIFY2(shown.startsWith(QStringLiteral("错误: 字幕翻译过程中出错: 服务器返回 HTTP 500\n")), qPrintable(shown));
            QVERIFY(!Global::Ismorelanguagesub);
            QCOMPARE(cueLines(), (QStringList{"500-1500 你好", "2000-3200 hello world"}));
            return;
        }
        QVERIFY(!shown.contains(QStringLiteral("错误")));
        QVERIFY(Global::Ismorelanguagesub);
        const QStringList cues = cueLines();
        QCOMPARE(cues.size(), 2);
        // A successful translation turns each cue into two lines, the second starting with "en:".
        QVERIFY2(cues.at(0).startsWith(QStringLiteral("500-1500 你好\nen:")), qPrintable(cues.at(0)));
        QVERIFY2(cues.at(1).startsWith(QStringLiteral("2000-3200 hello world\nen:")), qPrintable(cues.at(1)));
    }

    void failThenRetry()
    {
        generate();
        const QString task = nextTask();
        // The task is accepted and then reports FAILED, which drives the wizard into its failure
        // state.
        m_fakes->speech.accept(task);
        m_fakes->speech.status(task, QStringLiteral("FAILED"));
        // The number of messages is noted here, to prove later that neither the failure nor the
        // retry showed a message box.
        const int boxes = m_prompts->messages().size();
        QTest::mouseClick(button("pushButton_jisuan_next"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(rowState(), QStringLiteral("识别失败"), 20000);
        QVERIFY(child<QPushButton>(wizard(), "pushButton_retry")->isVisible());
        QVERIFY(child<QPushButton>(wizard(), "pushButton_tips")->isVisible());
        QCOMPARE(button("pushButton_four_finish")->text(), QStringLiteral("完成"));

        // The retry runs under a new task, which is scripted to succeed.
        m_fakes->succeed(nextTask());
        QTest::mouseClick(child<QPushButton>(wizard(), "pushButton_retry"), Qt::LeftButton);
        QCOMPARE(rowState(), QStringLiteral("识别中"));
        QTRY_COMPARE_WITH_TIMEOUT(rowState(), QStringLiteral("识别完成"), 20000);
        QCOMPARE(m_prompts->messages().size(), boxes);
        // The close button is allowed once the job has ended.
        QTest::mouseClick(button("pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(!wizard()->isVisible());
        QCOMPARE(cueLines().size(), 2);
    }

    void closeDuringExtraction()
    {
        const QStringList before = cueLines();
        const int boxes = m_prompts->messages().size();
        InputAutoForm *prompt = editor()->inputAutoForm();
        prompt->show();
        QTest::mouseClick(child<QPushButton>(prompt, "pushButton"), Qt::LeftButton);
        QTRY_VERIFY(wizard()->isVisible());
        // Checks that the extraction process is still running when close is clicked.
        QCOMPARE(wizard()->extraction()->state() == QProcess::NotRunning, false);
        QTest::mouseClick(button("pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(!wizard()->isVisible());
        // Closing during extraction leaves the track as it was.
        QCOMPARE(cueLines(), before);

        generate();
        // Gives any late message from the cancelled extraction time to appear before the count is
        // compared.
        QTest::qWait(300);
        QCOMPARE(m_prompts->messages().size(), boxes);
        QTest::mouseClick(button("pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(!wizard()->isVisible());
    }

    // Quitting while the job polls: the windows go at once, the audio
    // object is still removed.
    void destroyWhilePolling()
    {
        // The fakes shared by the other tests cannot serve this one, because the GUI thread blocks
        // while the home window is destroyed. This service answers from its own thread, and its
        // task never ends.
        ThreadedService service;
        // Speech and storage requests both go to the threaded service.
        AppConfig config = AppConfig::current();
        config.speechService = service.url();
        config.ossBaseUrl = service.url();
        AppConfig::set(config);
        generate();
        // The audio object is named after the wizard's job id, and its removal must reach the
        // service as this DELETE.
        const QString audio = QStringLiteral("DELETE /") + wizard()->jobId() + QStringLiteral(".mp3");
        QTest::mouseClick(button("pushButton_jisuan_next"), Qt::LeftButton);
        // Two status polls prove the job is polling and not just starting.
        QTRY_VERIFY_WITH_TIMEOUT(service.calls().filter(QStringLiteral("GET /api/v1/tasks/held")).size() >= 2, 10000);
        // The audio object is not removed while the job still runs.
        QVERIFY(!service.calls().contains(audio));
        QElapsedTimer clock;
        clock.start();
        // Destroying the home window while the job polls must take under 2 s, and the audio
        // object's delete must still have reached the service.
        m_home.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(service.calls().contains(audio), qPrintable(service.calls().join(QLatin1Char('|'))));
    }
};

CAPLUME_TEST_MAIN(TestRecognitionX11)
#include "tst_recognition_x11.moc"
