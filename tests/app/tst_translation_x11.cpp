// The translation road as a user takes it on a real X display: the editor's
// translate command opens the window, a file is chosen through the dialog
// seam, the job runs against fake services on 127.0.0.1, the result is
// previewed, saved, cancelled, failed and kept across a close.
#include "tests/support/faketranslator.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>

#include "editor/editorform.h"
#include "editor/topeditorform.h"
#include "widgets/customeractionform.h"
#include "platform/vlccommon.h"
#include "speech/ffanyidialog.h"
#include "speech/subtitletranslationthread.h"

using TestSupport::child;
using Kind = FakeTranslator::Kind;

namespace {

// Drives the translation window through the editor's own menu command against a FakeTranslator
// that answers and records every call. srt builds numbered cues; translateCommand finds the menu
// entry, emits its click and runs the given steps from a zero-delay timer inside the window's
// modal loop, then closes the window. ScriptedPrompts supplies the paths for the choose and save
// prompts, and init resets the fake's reply hook and delay before each slot. One EditorForm serves
// every slot, so the dialog's state carries from one slot to the next, which the last slot checks.
QByteArray srt(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1\r\n00:00:%2,000 --> 00:00:%2,800\r\n第%1句，\r\n\r\n")
                    .arg(i)
                    .arg(i, 2, 10, QLatin1Char('0'));
    // Returned as UTF-8 bytes with CRLF breaks, ready for writeBytes.
    return text.toUtf8();
}

} // namespace

class TestTranslationX11 : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EditorForm> m_editor;
    std::unique_ptr<FakeTranslator> m_fake;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    // QTemporaryDir removes its folder, and every file written into it, when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    FfanyiDialog *dialog() const { return m_editor->fanyiDialog(); }
    QString status() const { return child<QLabel>(dialog(), "statusLabel")->text(); }
    QPushButton *button(const char *name) const { return child<QPushButton>(dialog(), name); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        TestSupport::writeBytes(path, bytes);
        return path;
    }

    // Runs the editor's translate command (a click on its menu entry); the
    // steps run inside the window's modal loop, which closes after them.
    void translateCommand(const std::function<void()> &steps)
    {
        CustomerActionForm *entry = nullptr;
        // Every widget is scanned; the last CustomerActionForm whose text matches, leading space
        // included, is used.
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *form = qobject_cast<CustomerActionForm *>(widget);
            if (form && form->info() == QStringLiteral(" 双语字幕翻译"))
                entry = form;
        }
        QVERIFY(entry);
        bool ran = false;
        // The zero-delay timer fires once the modal loop entered through clicked is running, so
        // the steps see the open window.
        QTimer::singleShot(0, dialog(), [&] {
            QVERIFY(dialog()->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(dialog()));
            steps();
            ran = true;
            dialog()->close();
        });
        // A fallback: 60 s later the window is closed anyway so the modal loop cannot run forever.
        QTimer::singleShot(60000, dialog(), [this] { dialog()->close(); });
        Q_EMIT entry->clicked();
        // The emit returns only once the modal loop has ended, so the window must be hidden and
        // the steps done by now.
        QVERIFY(!dialog()->isVisible());
        QVERIFY(ran);
    }

    void chooseAndStart(const QString &path)
    {
        // The queued path answers the file prompt the choose button raises; the path field must
        // then show it.
        m_prompts->files.enqueue(path);
        QTest::mouseClick(button("chooseButton"), Qt::LeftButton);
        QCOMPARE(dialog()->pathField()->text(), path);
        QTest::mouseClick(button("startButton"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_fake.reset(new FakeTranslator);
        m_fake->install();
        m_prompts.reset(new ScriptedPrompts);
        // A 5 s request timeout stays below the 15 s the QTRY waits allow.
        BaseTranslator::setDefaultTimeoutMs(5000);
        m_editor.reset(new EditorForm);
        m_editor->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    void cleanupTestCase()
    {
        // Torn down in reverse order of creation: the editor goes before the prompts and the fake.
        m_editor.reset();
        m_prompts.reset();
        m_fake.reset();
    }

    void init()
    {
        // Each slot starts from plain replies and no delay, then sets its own.
        m_fake->setAdjust(FakeTranslator::Adjust());
        m_fake->setDelay(Kind::Translate, 0);
    }

    void translateSwitchLayoutAndSaveAss()
    {
        // 150 ms per translate call spreads the run out so several progress values are seen.
        m_fake->setDelay(Kind::Translate, 150);
        const QString path = write(QStringLiteral("电影 one.srt"), srt(25));
        QList<int> progress;
        QObject listener;
        // listener owns the connection, so it is dropped when listener leaves scope at the end of
        // the slot.
        connect(dialog()->progressBar(), &QProgressBar::valueChanged, &listener, [&](int v) { progress << v; });
        translateCommand([&] {
            auto *languages = child<QComboBox>(dialog(), "languageCombo");
            languages->setCurrentText(QStringLiteral("日本語"));
            chooseAndStart(path);
            // The source pane shows the file with CRLF turned to LF; the first 38 characters are
            // exactly the first cue, blank line included.
            QCOMPARE(dialog()->sourcePane()->toPlainText().left(38),
                     QStringLiteral("1\n00:00:01,000 --> 00:00:01,800\n第1句，\n\n"));
            QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("状态：翻译完成"), 15000);
            QCOMPARE(dialog()->progressBar()->value(), 100);
            QVERIFY(dialog()->translationPane()->toPlainText().startsWith(
                QStringLiteral("1\n00:00:01,000 --> 00:00:01,800\n第1句\nja:第1句\n\n")));

            // Changing the layout rewrites the pane at once, without a new run: the translation
            // line now comes first.
            child<QComboBox>(dialog(), "layoutCombo")->setCurrentText(QStringLiteral("译文在上"));
            QVERIFY(dialog()->translationPane()->toPlainText().startsWith(
                QStringLiteral("1\n00:00:01,000 --> 00:00:01,800\nja:第1句\n第1句\n\n")));

            // The save path lies in an out folder that does not exist yet; the checks below show
            // the folder is made and an .ass file written.
            m_prompts->files.enqueue(m_dir.filePath(QStringLiteral("out/电影 one.ass")));
            QTest::mouseClick(button("saveButton"), Qt::LeftButton);
        });
        // valueChanged fires only on a change, so at least five different values were passed
        // through, 15 among them.
        QVERIFY(progress.contains(15));
        QVERIFY(progress.size() >= 5);
        // 25 cues went out in 3 translate calls, and the first asked for "ja", the target of the
        // chosen language.
        QCOMPARE(m_fake->calls(Kind::Translate).size(), 3);
        QCOMPARE(m_fake->calls(Kind::Translate).first().target, QStringLiteral("ja"));
        const QByteArray ass = TestSupport::readBytes(m_dir.filePath(QStringLiteral("out/电影 one.ass")));
        QVERIFY(ass.startsWith("[Script Info]\nScriptType: v4.00+\n"));
        QVERIFY(ass.contains(QStringLiteral("Dialogue: 0,0:00:01.00,0:00:01.80,Secondary,,0,0,0,,第1句\n"
                                            "Dialogue: 0,0:00:01.00,0:00:01.80,Default,,0,0,0,,ja:第1句\n")
                                 .toUtf8()));
        // Two Dialogue lines per cue give 25 × 2 = 50, the original under the Secondary style and
        // the translation under Default.
        QCOMPARE(ass.count("Dialogue: "), 50);
    }

    void cancelThenStartAgain()
    {
        // Every translate reply stalls, so the job stays in flight until it is cancelled.
        m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
            reply.stall = call.kind == Kind::Translate;
        });
        const QString path = write(QStringLiteral("slow.srt"), srt(30));
        translateCommand([&] {
            const int before = m_fake->calls(Kind::Translate).size();
            chooseAndStart(path);
            // Counting from before excludes calls from earlier slots; three calls arrive while
            // none is answered, so batches go out side by side.
            QVERIFY(m_fake->waitForCalls(Kind::Translate, before + 3));
            QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
            // The cancel takes effect at once: the status is read without waiting, start is
            // enabled again and cancel disabled.
            QCOMPARE(status(), QStringLiteral("状态：已取消"));
            QVERIFY(button("startButton")->isEnabled());
            QVERIFY(!dialog()->cancelButton()->isEnabled());

            m_fake->setAdjust(FakeTranslator::Adjust());
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(button("startButton"), Qt::LeftButton);
            // Starting again must return within a second, without waiting for the stalled
            // requests.
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("状态：翻译完成"), 15000);
            // All 30 cues come back in the result.
            QCOMPARE(dialog()->result().size(), 30);
        });
    }

    void everyBatchFailing()
    {
        m_fake->setAdjust([](const FakeTranslator::Call &call, FakeHttpServer::Reply &reply) {
            // Every translate call is answered with HTTP 500 and a JSON error body.
            if (call.kind == Kind::Translate)
                reply = FakeHttpServer::text(500, "{\"error\":\"down\"}", "application/json");
        });
        const QString path = write(QStringLiteral("dead.srt"), srt(12));
        translateCommand([&] {
            chooseAndStart(path);
            QTRY_VERIFY_WITH_TIMEOUT(button("startButton")->isEnabled(), 15000);
            // The failure status carries the HTTP code of the failed reply.
            QCOMPARE(status(), QStringLiteral("状态：失败 - 字幕翻译过程中出错: 服务器返回 HTTP 500"));
            // Nothing of an earlier file's translation is left to save, and
            // the bar is back at its start.
            QVERIFY(dialog()->result().isEmpty());
            QVERIFY(dialog()->translationPane()->toPlainText().isEmpty());
            QCOMPARE(dialog()->progressBar()->value(), 0);
        });
    }

    void closingDuringARunKeepsTheResult()
    {
        // 800 ms per call keeps the job running after the close click.
        m_fake->setDelay(Kind::Translate, 800);
        const QString path = write(QStringLiteral("closed.srt"), srt(7));
        translateCommand([&] {
            child<QComboBox>(dialog(), "languageCombo")->setCurrentText(QStringLiteral("英语"));
            child<QComboBox>(dialog(), "layoutCombo")->setCurrentText(QStringLiteral("原文在上"));
            const int before = m_fake->calls(Kind::Translate).size();
            chooseAndStart(path);
            // Waits for one call to reach the fake, so the close lands in the middle of the run.
            QVERIFY(m_fake->waitForCalls(Kind::Translate, before + 1));
            QTest::mouseClick(button("closeButton"), Qt::LeftButton);
        });
        // The hidden window still takes the job's result.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("状态：翻译完成"), 15000);
        // The result holds all 7 cues even though the window closed during the run.
        QCOMPARE(dialog()->result().size(), 7);
        translateCommand([&] {
            QVERIFY(dialog()->pathField()->text().isEmpty());
            QVERIFY(dialog()->translationPane()->toPlainText().isEmpty());
            m_prompts->files.enqueue(m_dir.filePath(QStringLiteral("kept.txt")));
            QTest::mouseClick(button("saveButton"), Qt::LeftButton);
        });
        QVERIFY(TestSupport::readBytes(m_dir.filePath(QStringLiteral("kept.txt"))).startsWith("第1句\nen:第1句\n"));
    }
};

CAPLUME_TEST_MAIN(TestTranslationX11)
#include "tst_translation_x11.moc"
