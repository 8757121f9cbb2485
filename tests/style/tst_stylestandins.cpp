#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "core/global.h"
#include "style/mobandialog.h"
#include "style/righteditorform.h"
#include "tests/support/globalguard.h"

// The style panel and the template dialog, as far as the editor relies on
// them.
class TestStyleStandIns : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Global::m_config_StyleParam = StyleParam();
        Global::m_currentSubIndex = 1;
        Global::appDataPath = TestSupport::homeFolder() + QStringLiteral("/data/");
        Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
    }

    void resetRestoresEveryTrackButTheHeader()
    {
        RightEditorForm panel;
        StyleParam &style = Global::m_config_StyleParam;
        style.frameNum = 2;
        style.backimgfile1 = QStringLiteral("/tmp/border.png");
        for (int n = 1; n <= 5; ++n) {
            style.track(n).font.setPixelSize(20 + n);
            style.track(n).borderswitch = true;
            style.track(n).fontalpha = 10;
        }
        style.track1.m_location = 3;
        panel.findChild<QCheckBox *>(QStringLiteral("checkBox_moreSet"))->setChecked(true);
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);

        panel.resetStyle();
        StyleParam expected;
        expected.frameNum = 2;
        expected.backimgfile1 = QStringLiteral("/tmp/border.png");
        QCOMPARE(style, expected);
        QVERIFY(!panel.isApplyToAllChecked());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!panel.findChild<QCheckBox *>(QStringLiteral("checkBox_border"))->isChecked());
    }

    void switchesWriteTheCurrentTrack()
    {
        RightEditorForm panel;
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);
        QSignalSpy index(&panel, &RightEditorForm::sendCurrentSubIndex);
        panel.recvselecttrack2();
        QCOMPARE(index.count(), 1);
        QCOMPARE(index.at(0).at(0).toInt(), 2);
        QCOMPARE(Global::m_currentSubIndex, 2);

        panel.findChild<QCheckBox *>(QStringLiteral("checkBox_moreSet"))->setChecked(true);
        panel.findChild<QCheckBox *>(QStringLiteral("checkBox_yinying"))->setChecked(true);
        QVERIFY(Global::m_config_StyleParam.track2.yinyingswitch);
        QVERIFY(!Global::m_config_StyleParam.track1.yinyingswitch);
        QCOMPARE(changed.count(), 1);
        // A change from a section ends the copy to all tracks.
        QVERIFY(!panel.isApplyToAllChecked());

        // Back on track 1 the switches show track 1.
        panel.recvselecttrack1();
        QVERIFY(!panel.findChild<QCheckBox *>(QStringLiteral("checkBox_yinying"))->isChecked());
        QCOMPARE(changed.count(), 1);
    }

    void trackControlsAndEnabledState()
    {
        RightEditorForm panel;
        QVERIFY(!panel.trackControlsShown());
        panel.showTrackControls();
        QVERIFY(panel.trackControlsShown());
        panel.hideTrackControls();
        QVERIFY(!panel.trackControlsShown());
        panel.setStyleEnabled(false);
        QVERIFY(!panel.isStyleEnabled());
        QVERIFY(panel.isEnabled());
        panel.setStyleEnabled(true);
        QVERIFY(panel.isStyleEnabled());

        QSignalSpy moban(&panel, &RightEditorForm::sendopenmoban);
        panel.findChild<QPushButton *>(QStringLiteral("pushButton_moban"))->click();
        QCOMPARE(moban.count(), 1);

        GlobalGuard guard(Global::m_recent_StyleParam1);
        Global::m_recent_StyleParam1.baoliutext1 = QStringLiteral("/tmp/thumb one.png");
        panel.setPresetIcons();
        QVERIFY(panel.findChild<QPushButton *>(QStringLiteral("pushButton_recent1"))
                    ->styleSheet()
                    .contains(QStringLiteral("border-image: url(/tmp/thumb one.png)")));
    }

    void templateDialogListsTheKinds()
    {
        MobanDialog dialog;
        dialog.refreshList();
        dialog.refreshList();
        QStringList shown;
        for (int i = 0; i < dialog.list()->count(); ++i)
            shown << dialog.list()->item(i)->text();
        QCOMPARE(shown, (QStringList{"简约", "风景", "美食", "交通", "其它", "自定义"}));
    }
};

CAPLUME_TEST_MAIN(TestStyleStandIns)
#include "tst_stylestandins.moc"
