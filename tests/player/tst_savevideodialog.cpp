/*
 * Qt Test cases for SaveVideoDialog, the export dialog that takes an output path, decode and
 * encode check boxes and a codec choice. It sends them with sendstartcommand when the export
 * button is clicked, then follows the job through recvprovalue percentages and a recvresult
 * outcome. The cases find widgets by object name and check the button texts and visibility, the
 * progress bar's value and text, and a 200 ms timer that animates a label. setPath both sets the
 * path and resets the dialog for a new export, so each case calls it first. Other cases cover the
 * save-as chooser through ScriptedPrompts, the stop signal, sizes under a scale factor and the
 * eight-picture animation.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "core/global.h"
#include "player/savevideodialog.h"
#include "tests/support/globalguard.h"
#include "tests/support/scriptedprompts.h"

namespace {

using TestSupport::child;

// Finds the animation timer, the dialog's direct child timer with a 200 ms interval, and returns
// null if no child timer has that interval.
QTimer *animationTimer(QWidget *dialog)
{
    const QList<QTimer *> timers = dialog->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers) {
        if (timer->interval() == 200)
            return timer;
    }
    return nullptr;
}

} // namespace

class TestSaveVideoDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After "导出" and each value (-1 means "no value"), then the result.
    void progress_data()
    {
        // values are sent in order after the export click; a result, when there is one, is sent
        // just before 100.
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<int>("result"); // -1 none, 0 failed, 1 ok
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<bool>("openShown");
        QTest::addColumn<bool>("animating");

        // Right after the click, 0 leaves the button showing its start text and still visible,
        // with the animation already running.
        QTest::newRow("started, 0") << QList<int>{0} << -1 << 0 << "导出" << true << true << false << true;
        // From the first non-zero value the button shows the in-progress text and is hidden, while
        // cancel stays available.
        QTest::newRow("1") << QList<int>{1} << -1 << 1 << "导出中" << false << true << false << true;
        QTest::newRow("50") << QList<int>{1, 50} << -1 << 50 << "导出中" << false << true << false << true;
        QTest::newRow("99") << QList<int>{50, 99} << -1 << 99 << "导出中" << false << true << false << true;
        // 150 is shown as 100 on the bar, but only exactly 100 ends the export, so the dialog
        // still reads as running.
        QTest::newRow("above 100 keeps exporting")
            << QList<int>{99, 150} << -1 << 100 << "导出中" << false << true << false << true;
        QTest::newRow("done") << QList<int>{50, 100} << 1 << 100 << "导出已完成" << false << false << true << false;
        // 100 with no result counts as success, giving the finished text and the open-folder
        // button.
        QTest::newRow("done without result") << QList<int>{100} << -1 << 100 << "导出已完成" << false << false << true
                                             << false;
        // On failure the button is shown with the failed text but disabled, and there is no
        // open-folder button.
        QTest::newRow("failed") << QList<int>{50, 100} << 0 << 100 << "导出失败" << true << false << false << false;
    }

    void progress()
    {
        QFETCH(QList<int>, values);
        QFETCH(int, result);
        QFETCH(int, bar);
        QFETCH(QString, okText);
        QFETCH(bool, okShown);
        QFETCH(bool, cancelShown);
        QFETCH(bool, openShown);
        QFETCH(bool, animating);

        SaveVideoDialog dialog;
        dialog.setPath("/tmp/out.mp4");
        dialog.show();
        // The click enters the exporting state; the values then arrive as the job would send them.
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok"), Qt::LeftButton);
        // The job sends its result just before the final 100.
        for (int value : values) {
            if (value == 100 && result >= 0)
                dialog.recvresult(result == 1);
            dialog.recvprovalue(value);
        }
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), bar);
        auto *ok = child<QPushButton>(&dialog, "pushButton_ok");
        QCOMPARE(ok->text(), okText);
        QCOMPARE(ok->isVisible(), okShown);
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_ok_2")->isVisible(), cancelShown);
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_openpath")->isVisible(), openShown);
        QCOMPARE(child<QLabel>(&dialog, "label")->isVisible(), animating);
        QCOMPARE(animationTimer(&dialog)->isActive(), animating);
        if (result == 0)
            QVERIFY(!ok->isEnabled());
    }

    // A failure that arrives after 100 still replaces the finished state with the failed one and
    // hides the open-folder button.
    void resultAfterHundredStillFails()
    {
        SaveVideoDialog dialog;
        dialog.setPath("/tmp/out.mp4");
        dialog.show();
        dialog.recvprovalue(100);
        dialog.recvresult(false);
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_ok")->text(), QString("导出失败"));
        QVERIFY(!child<QPushButton>(&dialog, "pushButton_openpath")->isVisible());
    }

    // A failed export says why in the progress bar, whether the reason
    // comes before or after the final 100; a new export clears it.
    void failureShowsItsReason_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("resultFirst");
        QTest::addColumn<QString>("barText");
        const QString reason = QStringLiteral("视频画面太小（1x1），无法导出");
        QTest::newRow("reason, then 100") << false << true << reason;
        QTest::newRow("100, then reason") << false << false << reason;
        QTest::newRow("success shows the percentage") << true << true << QStringLiteral("100%");
    }

    void failureShowsItsReason()
    {
        QFETCH(bool, ok);
        QFETCH(bool, resultFirst);
        QFETCH(QString, barText);
        SaveVideoDialog dialog;
        dialog.setPath("/tmp/out.mp4");
        dialog.show();
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok"), Qt::LeftButton);
        const QString reason = QStringLiteral("视频画面太小（1x1），无法导出");
        // A reason is passed only on failure; on success the bar keeps its percentage text.
        if (resultFirst)
            dialog.recvresult(ok, ok ? QString() : reason);
        dialog.recvprovalue(100);
        if (!resultFirst)
            dialog.recvresult(ok, reason);
        auto *bar = child<QProgressBar>(&dialog, "progressBar");
        QCOMPARE(bar->text(), barText);
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_ok")->text(),
                 ok ? QStringLiteral("导出已完成") : QStringLiteral("导出失败"));

        // setPath starts a new export: the bar text goes back to a percentage, 0%, and follows
        // later values.
        dialog.setPath("/tmp/again.mp4");
        QCOMPARE(bar->text(), QStringLiteral("0%"));
        dialog.recvprovalue(40);
        QCOMPARE(bar->text(), QStringLiteral("40%"));
    }

    void startArguments_data()
    {
        QTest::addColumn<bool>("decode");
        QTest::addColumn<bool>("encode");
        QTest::addColumn<int>("codec");
        QTest::newRow("both, H.264") << true << true << 0;
        QTest::newRow("decode only, H.264") << true << false << 0;
        QTest::newRow("encode only, H.265") << false << true << 1;
        QTest::newRow("none, H.265") << false << false << 1;
    }

    void startArguments()
    {
        QFETCH(bool, decode);
        QFETCH(bool, encode);
        QFETCH(int, codec);
        SaveVideoDialog dialog;
        dialog.setPath("/videos/a_export.mp4");
        dialog.show();
        child<QCheckBox>(&dialog, "checkBox")->setChecked(decode);
        child<QCheckBox>(&dialog, "checkBox_2")->setChecked(encode);
        child<QComboBox>(&dialog, "comboBox_3")->setCurrentIndex(codec);
        QSignalSpy start(&dialog, &SaveVideoDialog::sendstartcommand);
        // A second click before any progress sends a second start command; only the first one's
        // arguments are checked.
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok"), Qt::LeftButton);
        QCOMPARE(start.size(), 2);
        const QList<QVariant> args = start.at(0);
        // Arguments in order: path, decode flag, encode flag and codec index (0 or 1 here).
        QCOMPARE(args.at(0).toString(), QString("/videos/a_export.mp4"));
        QCOMPARE(args.at(1).toBool(), decode);
        QCOMPARE(args.at(2).toBool(), encode);
        QCOMPARE(args.at(3).toInt(), codec);
    }

    void setPathResets()
    {
        SaveVideoDialog dialog;
        dialog.setPath("/a/one.mp4");
        dialog.show();
        child<QCheckBox>(&dialog, "checkBox")->setChecked(false);
        child<QCheckBox>(&dialog, "checkBox_2")->setChecked(false);
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok"), Qt::LeftButton);
        // A failed run with both boxes cleared, which setPath must then fully undo.
        dialog.recvresult(false);
        dialog.recvprovalue(100);

        dialog.setPath("/a/two.mp4");
        auto *ok = child<QPushButton>(&dialog, "pushButton_ok");
        QCOMPARE(ok->text(), QString("导出"));
        QVERIFY(ok->isVisible() && ok->isEnabled());
        QVERIFY(child<QPushButton>(&dialog, "pushButton_ok_2")->isVisible());
        QVERIFY(!child<QPushButton>(&dialog, "pushButton_openpath")->isVisible());
        // setPath checks both boxes again, whatever the user left them as.
        QVERIFY(child<QCheckBox>(&dialog, "checkBox")->isChecked());
        QVERIFY(child<QCheckBox>(&dialog, "checkBox_2")->isChecked());
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 0);
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->text(), QString("/a/two.mp4"));
        QVERIFY(!child<QLabel>(&dialog, "label")->isVisible());
        // A later success shows success again.
        dialog.recvprovalue(100);
        QCOMPARE(ok->text(), QString("导出已完成"));
    }

    void chooser_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("path");
        // An empty answer stands for a cancelled chooser and keeps the old path.
        QTest::newRow("cancelled keeps path") << "" << "/start/a.mp4";
        QTest::newRow("mp4 kept") << "/b/c.mp4" << "/b/c.mp4";
        // A name without a suffix gets .mp4 added; any other suffix, such as .mov, is kept.
        QTest::newRow("no suffix gets mp4") << "/b/clip" << "/b/clip.mp4";
        QTest::newRow("other suffix kept") << "/b/clip.mov" << "/b/clip.mov";
    }

    void chooser()
    {
        QFETCH(QString, answer);
        QFETCH(QString, path);
        ScriptedPrompts prompts;
        // ScriptedPrompts answers the file chooser from this queue and records each question, so
        // no real chooser opens.
        prompts.files.enqueue(answer);
        SaveVideoDialog dialog;
        dialog.setPath("/start/a.mp4");
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton"), Qt::LeftButton);
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.at(0).title, QString("文件另存为"));
        QCOMPARE(prompts.asked.at(0).filter, QString("Media Files (*.mp4)"));
        QCOMPARE(dialog.path(), path);
        auto *field = child<QLineEdit>(&dialog, "lineEdit");
        QCOMPARE(field->text(), path);
        // The field is read-only, so the path changes only through the chooser or setPath.
        QVERIFY(field->isReadOnly());
    }

    void cancelAsksToStop()
    {
        SaveVideoDialog dialog;
        dialog.setPath("/x.mp4");
        QSignalSpy stop(&dialog, &SaveVideoDialog::sendstopcommand);
        // The cancel button asks for a stop even with no export running, once per click.
        QTest::mouseClick(child<QPushButton>(&dialog, "pushButton_ok_2"), Qt::LeftButton);
        QCOMPARE(stop.size(), 1);
    }

    // Sizes, margins and spacings follow the screen's scale, truncated.
    void sizesFollowScale()
    {
        // GlobalGuard restores Global::m_scale when the case ends, so other cases see the usual
        // scale.
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = 1.5;
        SaveVideoDialog dialog;
        // At scale 1.5 every size is a whole number, the fraction of each scaled value having been
        // dropped.
        QCOMPARE(dialog.size(), QSize(810, 540));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_tubiao_2")->size(), QSize(36, 36));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_close_2")->size(), QSize(15, 15));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton")->size(), QSize(33, 33));
        QCOMPARE(child<QLineEdit>(&dialog, "lineEdit")->height(), 33);
        QCOMPARE(child<QComboBox>(&dialog, "comboBox_3")->height(), 33);
        QCOMPARE(child<QLabel>(&dialog, "label")->size(), QSize(24, 24));
        QCOMPARE(child<QFrame>(&dialog, "frame")->height(), 1);
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_ok")->minimumSize(), QSize(166, 37));
        QVERIFY(child<QCheckBox>(&dialog, "checkBox")->styleSheet().contains("width: 18px;height: 18px;"));
        const QLayout *path = dialog.findChild<QLayout *>("horizontalLayout_5");
        QVERIFY(path);
        // Layout margins and spacing are scaled the same way as the widget sizes.
        QCOMPARE(path->contentsMargins(), QMargins(75, 15, 225, 0));
        QCOMPARE(path->spacing(), 75);
        const QLayout *buttons = dialog.findChild<QLayout *>("horizontalLayout");
        QVERIFY(buttons);
        QCOMPARE(buttons->spacing(), 45);
    }

    void animationCyclesEightPictures()
    {
        SaveVideoDialog dialog;
        dialog.setPath("/x.mp4");
        auto *label = child<QLabel>(&dialog, "label");
        QVector<QImage> seen;
        // Nine steps are driven directly through updatePixmap, without waiting for the timer.
        for (int i = 0; i < 9; ++i) {
            dialog.updatePixmap();
            const QPixmap picture = label->pixmap(Qt::ReturnByValue);
            QVERIFY(!picture.isNull());
            QCOMPARE(picture.size(), QSize(16, 16));
            seen.append(picture.toImage());
        }
        // Consecutive pictures differ and the ninth equals the first, so the cycle is eight
        // pictures long.
        QVERIFY(seen.at(0) != seen.at(1));
        QCOMPARE(seen.at(8), seen.at(0));
        // The timer that steps the animation fires every 200 ms.
        QCOMPARE(animationTimer(&dialog)->interval(), 200);
    }
};

CAPLUME_TEST_MAIN(TestSaveVideoDialog)
#include "tst_savevideodialog.moc"
