// The two prompts after an import: each choice emits its one signal and
// leaves the prompt open; the close button emits nothing.
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"

namespace {

// Returns the auto-subtitle prompt for "auto" and the video-import prompt for any other kind, so a
// misspelt kind quietly yields the video prompt.
std::unique_ptr<QWidget> makePrompt(const QString &kind)
{
    if (kind == QLatin1String("auto"))
        return std::make_unique<InputAutoForm>();
    return std::make_unique<InputvideoForm>();
}

// One spy per signal of the prompt, by signal name.
QMap<QString, std::shared_ptr<QSignalSpy>> spyAll(QWidget *prompt)
{
    // Spies are chosen by the concrete type found with qobject_cast. A widget of neither type gets
    // an empty map, and the check loop then verifies nothing. shared_ptr keeps the map copyable,
    // since a QSignalSpy cannot be copied itself.
    QMap<QString, std::shared_ptr<QSignalSpy>> spies;
    if (auto *form = qobject_cast<InputAutoForm *>(prompt)) {
        spies[QStringLiteral("sendautosub")] = std::make_shared<QSignalSpy>(form, &InputAutoForm::sendautosub);
        spies[QStringLiteral("sendopensub")] = std::make_shared<QSignalSpy>(form, &InputAutoForm::sendopensub);
        spies[QStringLiteral("senddoubleopensub")] =
            std::make_shared<QSignalSpy>(form, &InputAutoForm::senddoubleopensub);
    } else if (auto *video = qobject_cast<InputvideoForm *>(prompt)) {
        spies[QStringLiteral("sendopenvideo")] = std::make_shared<QSignalSpy>(video, &InputvideoForm::sendopenvideo);
    }
    return spies;
}

// Sends a press at a window-local point together with its matching global point. The button is
// passed both as the cause of the event and as the held state.
void press(QWidget *window, Qt::MouseButton button, QPoint local)
{
    QMouseEvent event(QEvent::MouseButtonPress, local, window->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Sends a move to a global point with no causing button, while buttons carries the held state, so
// a drag with a held button can be seen.
void moveTo(QWidget *window, Qt::MouseButtons buttons, QPoint global)
{
    QMouseEvent event(QEvent::MouseMove, window->mapFromGlobal(global), global, Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

} // namespace

class TestInputPrompts : public QObject
{
    Q_OBJECT

private slots:
    void buttons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("signal"); // empty: the close button
        QTest::newRow("generate") << "auto" << "pushButton" << "生成字幕" << QSize(72, 24) << "sendautosub";
        QTest::newRow("one language") << "auto" << "pushButton_2" << "导入单语字幕" << QSize(90, 24) << "sendopensub";
        QTest::newRow("two languages") << "auto" << "pushButton_3" << "导入双语字幕" << QSize(90, 24)
                                       << "senddoubleopensub";
        // Close rows carry an empty signal name, which matches no spy key, so every spy must stay
        // at zero.
        QTest::newRow("auto close") << "auto" << "pushButton_close_2" << "" << QSize(10, 10) << "";
        QTest::newRow("import video") << "video" << "pushButton" << "导入" << QSize(72, 24) << "sendopenvideo";
        QTest::newRow("video close") << "video" << "pushButton_close_2" << "" << QSize(10, 10) << "";
    }

    void buttons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(QString, signal);
        auto prompt = makePrompt(kind);
        prompt->show();
        // The spies are created after show(), so only the click below is counted.
        const auto spies = spyAll(prompt.get());
        auto *target = prompt->findChild<QPushButton *>(button);
        QVERIFY(target);
        // QTEST compares the value with the current row's column of that name.
        QTEST(target->text(), "text");
        QTEST(target->size(), "size");

        QTest::mouseClick(target, Qt::LeftButton);

        // Every spy of the prompt is checked: the one named by the row fired once and all the
        // others never fired.
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QCOMPARE(it.value()->size(), it.key() == signal ? 1 : 0);
        // Only the close button closes; the editor decides the rest.
        QCOMPARE(prompt->isVisible(), !signal.isEmpty());
    }

    void look_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("question");
        QTest::newRow("after a video") << "auto" << "视频成功导入，开始自动生成字幕？";
        QTest::newRow("after subtitles") << "video" << "字幕已成功导入，是否继续导入音视频？";
    }

    void look()
    {
        QFETCH(QString, kind);
        auto prompt = makePrompt(kind);
        // The window title and the label_2 heading share the same text, while label_3 holds the
        // question for this kind.
        QCOMPARE(prompt->windowTitle(), QStringLiteral("提示"));
        QTEST(prompt->findChild<QLabel *>(QStringLiteral("label_3"))->text(), "question");
        QCOMPARE(prompt->findChild<QLabel *>(QStringLiteral("label_2"))->text(), QStringLiteral("提示"));
        QCOMPARE(prompt->size(), QSize(360, 187));
        QVERIFY(prompt->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The prompt is both frameless and has a translucent background.
        QVERIFY(prompt->testAttribute(Qt::WA_TranslucentBackground));
    }

    void onlyTheLeftButtonDrags()
    {
        auto prompt = makePrompt(QStringLiteral("video"));
        prompt->move(100, 100);
        prompt->show();
        // The start position is read after show(), so any placement done on showing is included.
        const QPoint start = prompt->pos();

        // A press and drag with the right button must leave the prompt where it was.
        press(prompt.get(), Qt::RightButton, QPoint(30, 10));
        moveTo(prompt.get(), Qt::RightButton, prompt->mapToGlobal(QPoint(30, 10)) + QPoint(50, 40));
        QCOMPARE(prompt->pos(), start);

        press(prompt.get(), Qt::LeftButton, QPoint(30, 10));
        moveTo(prompt.get(), Qt::LeftButton, prompt->mapToGlobal(QPoint(30, 10)) + QPoint(50, 40));
        // A left-button drag of (50,40) moves the prompt by exactly that offset.
        QCOMPARE(prompt->pos(), start + QPoint(50, 40));
    }
};

CAPLUME_TEST_MAIN(TestInputPrompts)
#include "tst_inputprompts.moc"
