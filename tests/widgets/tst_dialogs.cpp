/*
 * Drives the small modal dialogs through their real buttons and checks labels, return values and
 * visibility afterwards. Because exec() blocks, each click is queued with a zero-delay timer whose
 * context is the dialog, so it fires inside that dialog's own event loop; clickLater wraps this.
 * Drag tests send synthetic press, move and release events and compare the window position with
 * the press offset. SaveDialog rows depend on calling setSaving before any recvlabeltext. The
 * wheel test calls the dialog's WindowDrag filter directly instead of relying on where a real
 * wheel event would land.
 */
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/windowdrag.h"
#include "widgets/customeractionform.h"
#include "widgets/savedialog.h"
#include "widgets/tip2dialog.h"
#include "widgets/tipdialog.h"

namespace {

using TestSupport::sendMouse;

// Clicks a named button of the dialog once its event loop runs.
void clickLater(QWidget *dialog, const char *button)
{
    // The dialog is the timer's context object, so the click is dropped if the dialog is destroyed
    // before the loop runs. The lambda keeps only the raw name pointer, so the name must outlive
    // the event loop; string literals and the caller's QByteArray both do.
    QTimer::singleShot(0, dialog, [dialog, button] {
        // The button is looked up by object name only when the timer fires, which is after exec()
        // has started on the built dialog.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
    });
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saveDialogLabel_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("buttonsVisible");
        QTest::newRow("done") << QStringList{"100"} << "保存成功" << true;
        QTest::newRow("done twice") << QStringList{"100", "100"} << "保存成功" << true;
        QTest::newRow("progress") << QStringList{"3/10"} << "3/10" << false;
        QTest::newRow("progress then done") << QStringList{"9/10", "100"} << "保存成功" << true;
        // Only the exact text "100" puts the dialog into its done state with both buttons shown.
        // "1000" stays a plain progress label with the buttons hidden, and a later "100" after
        // progress still ends done.
        QTest::newRow("not exactly 100") << QStringList{"1000"} << "1000" << false;
    }

    void saveDialogLabel()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, label);
        QFETCH(bool, buttonsVisible);
        SaveDialog dialog;
        // A new dialog shows its initial saving text and title before any call is made.
        QCOMPARE(dialog.labelText(), QStringLiteral("正在保存 "));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("导出"));
        dialog.show();
        // setSaving comes first so each row starts from the saving state with the buttons hidden,
        // which the progress rows expect to keep.
        dialog.setSaving();
        for (const QString &t : texts)
            dialog.recvlabeltext(t);
        QCOMPARE(dialog.labelText(), label);
        // isVisible depends on the show() above. On a hidden dialog both buttons would read as
        // invisible whatever the state.
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_ok")->isVisible(), buttonsVisible);
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_openpath")->isVisible(), buttonsVisible);
    }

    void saveDialogFailedKeepsAWayOut()
    {
        SaveDialog dialog;
        dialog.show();
        dialog.setSaving();
        // A failure after setSaving replaces the label with the given message and shows only OK,
        // so the box can still be dismissed.
        dialog.setFailed(QStringLiteral("保存失败"));
        QCOMPARE(dialog.labelText(), QStringLiteral("保存失败"));
        QVERIFY(dialog.findChild<QPushButton *>("pushButton_ok")->isVisible());
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_openpath")->isVisible());
        clickLater(&dialog, "pushButton_ok");
        // exec blocks until the queued click on OK closes the dialog.
        dialog.exec();
        QVERIFY(!dialog.isVisible());
    }

    void saveDialogOpensTheFolder()
    {
        // The catcher keeps the file-scheme URLs requested while it lives in its opened list; that
        // list is compared below.
        UrlCatcher catcher(QStringLiteral("file"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.srt"));
        // The file is created so the path names something real on disk; the temporary QFile closes
        // it at once.
        QFile(file).open(QIODevice::WriteOnly);

        SaveDialog dialog;
        dialog.setPath(file);
        // The done text is sent before exec, so the open-path button is in its final state when
        // the queued click lands.
        dialog.recvlabeltext(QStringLiteral("100"));
        clickLater(&dialog, "pushButton_openpath");
        dialog.exec();
        QVERIFY(!dialog.isVisible());
        // Without a file manager on the bus, the folder itself is opened.
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});

        // An empty path still closes the box.
        SaveDialog empty;
        // This dialog never gets setPath, so its path stays empty, and the click must still close
        // it.
        clickLater(&empty, "pushButton_openpath");
        empty.exec();
        QVERIFY(!empty.isVisible());
    }

    void tipDialogResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        // exec returns 1 for OK and 0 for both cancel and the close button.
        QTest::newRow("ok") << "pushButton_ok" << 1;
        QTest::newRow("cancel") << "pushButton_cancel" << 0;
        QTest::newRow("close") << "pushButton_close_2" << 0;
    }

    void tipDialogResults()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        TipDialog dialog;
        dialog.setText(QStringLiteral("确定要删除吗？"));
        QCOMPARE(dialog.text(), QStringLiteral("确定要删除吗？"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("提示"));
        // The QByteArray stays alive for the whole scope, because clickLater stores only its char
        // pointer until the timer fires.
        const QByteArray name = button.toLatin1();
        clickLater(&dialog, name.constData());
        QCOMPARE(dialog.exec(), result);
    }

    void tipDialogKeepsNoMoreTips()
    {
        TipDialog dialog;
        QVERIFY(!dialog.isNoMoreTips());
        // Ticking the box and pressing cancel happen in one queued call, inside the first exec
        // loop.
        QTimer::singleShot(0, &dialog, [&dialog] {
            dialog.findChild<QCheckBox *>("checkBox")->setChecked(true);
            QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_cancel"), Qt::LeftButton);
        });
        // Cancel returns 0, yet the tick is kept.
        QCOMPARE(dialog.exec(), 0);
        QVERIFY(dialog.isNoMoreTips());
        // Still ticked on the next run.
        clickLater(&dialog, "pushButton_ok");
        QCOMPARE(dialog.exec(), 1);
        QVERIFY(dialog.isNoMoreTips());
        QVERIFY(dialog.findChild<QCheckBox *>("checkBox")->isChecked());
    }

    void tip2Dialog()
    {
        Tip2Dialog dialog;
        dialog.setText(QStringLiteral("请先导入视频"));
        QCOMPARE(dialog.text(), QStringLiteral("请先导入视频"));
        // The OK button has its default text before setButtonText is called.
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_ok_2")->text(), QStringLiteral("知道了"));
        clickLater(&dialog, "pushButton_ok_2");
        // One dialog is run twice: OK gives 1 and the close button gives 0.
        QCOMPARE(dialog.exec(), 1);
        clickLater(&dialog, "pushButton_close_3");
        QCOMPARE(dialog.exec(), 0);
        dialog.setButtonText(QStringLiteral("好的"));
        QCOMPARE(dialog.findChild<QPushButton *>("pushButton_ok_2")->text(), QStringLiteral("好的"));
    }

    void dragByPressPosition()
    {
        TipDialog dialog;
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint origin = dialog.pos();
        sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(20, 15), origin + QPoint(20, 15));
        sendMouse(&dialog, QEvent::MouseMove, QPoint(20, 15), QPoint(300, 250));
        // The window follows the pointer minus the press offset. The press is at origin+(20,15)
        // and the move goes to (300,250), so the top-left becomes (300-20, 250-15) = (280,235).
        QCOMPARE(dialog.pos(), QPoint(280, 235));
        sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(20, 15), QPoint(300, 250));
        // After the release, further moves no longer drag.
        sendMouse(&dialog, QEvent::MouseMove, QPoint(20, 15), QPoint(500, 500));
        QCOMPARE(dialog.pos(), QPoint(280, 235));
        // Another button does not drag.
        sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(20, 15), QPoint(300, 250), Qt::RightButton);
        // A right-button press does not start a drag, so the window stays at (280,235).
        sendMouse(&dialog, QEvent::MouseMove, QPoint(20, 15), QPoint(400, 400));
        QCOMPARE(dialog.pos(), QPoint(280, 235));
    }

    void dragByStartPositionsFromTheTitleOnly()
    {
        Tip2Dialog dialog;
        dialog.move(50, 60);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // label_3 is the title row. The press point is its centre, mapped into dialog coordinates.
        auto *title = dialog.findChild<QLabel *>("label_3");
        const QPoint inTitle = title->mapTo(&dialog, title->rect().center());
        const QPoint start = dialog.pos();
        const QPoint global = dialog.mapToGlobal(inTitle);

        sendMouse(&dialog, QEvent::MouseButtonPress, inTitle, global);
        sendMouse(&dialog, QEvent::MouseMove, inTitle, global + QPoint(30, -10));
        // Moving the pointer by (30,-10) moves the window by exactly the same offset.
        QCOMPARE(dialog.pos(), start + QPoint(30, -10));
        sendMouse(&dialog, QEvent::MouseButtonRelease, inTitle, global + QPoint(30, -10));

        // A press below the title row starts nothing.
        const QPoint moved = dialog.pos();
        // Five pixels above the bottom edge lies outside the title label, so a press there must
        // not start a drag.
        const QPoint below(inTitle.x(), dialog.height() - 5);
        sendMouse(&dialog, QEvent::MouseButtonPress, below, dialog.mapToGlobal(below));
        sendMouse(&dialog, QEvent::MouseMove, below, dialog.mapToGlobal(below) + QPoint(40, 40));
        QCOMPARE(dialog.pos(), moved);
    }

    void wheelIsSwallowed()
    {
        TipDialog dialog;
        // A single vertical wheel step of 120 at a point inside the dialog.
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The dialog owns a WindowDrag child, found through findChild.
        QObject *drag = dialog.findChild<WindowDrag *>();
        QVERIFY(drag);
        // A true result from the filter means the wheel event is consumed and never reaches the
        // dialog.
        QVERIFY(drag->eventFilter(&dialog, &wheel));
    }

    void menuEntry()
    {
        CustomerActionForm entry;
        entry.setInfo(QStringLiteral(" 自动生成字幕"));
        QCOMPARE(entry.info(), QStringLiteral(" 自动生成字幕"));
        // stripStyle is compared with the class's own constants, so the test does not hard-code
        // the stylesheet text.
        QCOMPARE(entry.stripStyle(), QString::fromLatin1(CustomerActionForm::kNormalStyle));
        QSignalSpy clicked(&entry, &CustomerActionForm::clicked);

        QEvent enter(QEvent::Enter);
        // Sending an Enter event switches the strip to the hover style.
        QApplication::sendEvent(&entry, &enter);
        QCOMPARE(entry.stripStyle(), QString::fromLatin1(CustomerActionForm::kHoverStyle));

        // The press alone emits.
        QTest::mousePress(&entry, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&entry, &leave);
        // Sending a Leave event brings back the normal style.
        QCOMPARE(entry.stripStyle(), QString::fromLatin1(CustomerActionForm::kNormalStyle));
    }
};

CAPLUME_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
