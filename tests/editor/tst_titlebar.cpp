/*
 * Checks the track header beside the timeline: its one- or two-language rows, the swap button and
 * the frame that marks the selected track. It also checks a wheel filter on slidercustomer and the
 * colours that two panels paint. Header builds a TitlebarForm and looks its children up by object
 * name once. Wheel events go through the platform window interface so they take the same route as
 * real input.
 */
#include "tests/support/testsupport.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "editor/circleformblack.h"
#include "widgets/slidercustomer.h"
#include "editor/titlebarform.h"

namespace {

// The stylesheets a track frame carries when marked as selected and when plain.
const QString kMarked = QStringLiteral("QFrame{background-color:rgb(48,48,51)}");
const QString kPlain = QStringLiteral("QFrame{background-color:rgb(31,31,33)}");

struct Header
{
    TitlebarForm form;
    // Member initialisers run in declaration order after form, so these lookups already see its
    // children.
    QLabel *row1 = form.findChild<QLabel *>("label_titlebar");
    QLabel *row2 = form.findChild<QLabel *>("label_titlebar_1");
    QPushButton *swap = form.findChild<QPushButton *>("pushButton_titlebar");
    QFrame *frame1 = form.findChild<QFrame *>("frame_2");
    QFrame *frame2 = form.findChild<QFrame *>("frame_3");
};

// Turns the wheel one notch toward the user over `target`.
void wheelOver(QWidget *top, QWidget *target)
{
    // handleWheelEvent takes a window-local and a global position plus an angle delta; -120 on the
    // vertical axis is one notch. processEvents delivers the queued event before the caller reads
    // any value.
    const QPoint local = target->mapTo(top, target->rect().center());
    QWindowSystemInterface::handleWheelEvent(top->windowHandle(), local, top->mapToGlobal(local), QPoint(),
                                             QPoint(0, -120));
    QCoreApplication::processEvents();
}

} // namespace

class TestTitlebar : public QObject
{
    Q_OBJECT

private slots:
    // At start there is one subtitle row: the second row and the swap button are hidden, and the
    // swap picture resource must load.
    void startsWithOneSubtitleRow()
    {
        Header h;
        QCOMPARE(h.row1->text(), QStringLiteral("字幕轨道"));
        QVERIFY(h.row2->isHidden());
        QVERIFY(h.swap->isHidden());
        QCOMPARE(h.swap->toolTip(), QStringLiteral("上下切换"));
        QCOMPARE(h.form.findChild<QLabel *>("label_titlebar_2")->text(), QStringLiteral("音频轨道"));
        QVERIFY(!QPixmap(":/editor/image/subtitle/switch3.png").isNull());
    }

    // setdoublelanguage(true) relabels the rows and shows the second one and the swap button,
    // which emits sendswitchsubinfo. The select slots move the mark between the frames. Going back
    // to one language hides the second row and the button and clears both marks.
    void twoLanguagesToOneHidesTheSecondRowAndTheMark()
    {
        Header h;
        QSignalSpy switches(&h.form, &TitlebarForm::sendswitchsubinfo);
        h.form.setdoublelanguage(true);
        QCOMPARE(h.row1->text(), QStringLiteral("轨道1"));
        QCOMPARE(h.row2->text(), QStringLiteral("轨道2"));
        QVERIFY(!h.row2->isHidden());
        QVERIFY(!h.swap->isHidden());
        h.swap->click();
        QCOMPARE(switches.count(), 1);

        h.form.recvselecttrack2();
        QCOMPARE(h.frame1->styleSheet(), kPlain);
        QCOMPARE(h.frame2->styleSheet(), kMarked);
        h.form.recvselecttrack1();
        QCOMPARE(h.frame1->styleSheet(), kMarked);
        QCOMPARE(h.frame2->styleSheet(), kPlain);

        h.form.setdoublelanguage(false);
        QCOMPARE(h.row1->text(), QStringLiteral("字幕轨道"));
        QVERIFY(h.row2->isHidden());
        QVERIFY(h.swap->isHidden());
        QCOMPARE(h.frame1->styleSheet(), kPlain);
        QCOMPARE(h.frame2->styleSheet(), kPlain);
    }

    // A slidercustomer inside a scroll area must swallow the wheel, so neither its value nor the
    // scroll bar moves. The content is 2000 pixels high in a 300-pixel window, so the area has
    // room to scroll.
    void wheelOverTheSliderMovesNothing()
    {
        QWidget top;
        auto *layout = new QVBoxLayout(&top);
        auto *area = new QScrollArea;
        layout->addWidget(area);
        auto *content = new QWidget;
        content->setFixedSize(200, 2000);
        auto *slider = new slidercustomer(content);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        slider->setGeometry(10, 10, 150, 30);
        area->setWidget(content);
        top.resize(300, 300);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(0);

        wheelOver(&top, slider);
        QCOMPARE(slider->value(), 50);
        QCOMPARE(bar->value(), 0);

        // The same turn beside the slider does scroll: the events arrive.
        wheelOver(&top, area->viewport());
        QVERIFY(bar->value() > 0);
        QCOMPARE(slider->value(), 50);
    }

    // TitlebarForm fills with 31,31,33. Circleformblack paints a 31,31,33 centre inside a 43,43,46
    // border whose corner is rounded, so its corner pixel is not the border colour.
    void panelsPaintTheirColours()
    {
        Header h;
        h.form.resize(60, 166);
        QCOMPARE(h.form.grab().toImage().pixelColor(2, 160), QColor(31, 31, 33));

        Circleformblack panel;
        panel.resize(200, 60);
        const QImage image = panel.grab().toImage();
        QCOMPARE(image.pixelColor(100, 30), QColor(31, 31, 33));
        QCOMPARE(image.pixelColor(5, 30), QColor(43, 43, 46));
        QCOMPARE(image.pixelColor(100, 5), QColor(43, 43, 46));
        QVERIFY(image.pixelColor(0, 0) != QColor(43, 43, 46));
    }
};

CAPLUME_TEST_MAIN(TestTitlebar)
#include "tst_titlebar.moc"
