/*
 * Checks the recognition settings page TwoForm and the two compact rows TwosmallForm and
 * FoursmallForm. The tests find child widgets by object name and act on them as a user would.
 * TwoForm's checkboxes and target combo box are driven by clicks, and setFile is expected to reset
 * every choice to its default and show the file's name and length. The row tests check that both
 * compact rows show RecognitionRowRules::durationText and shorten long names to fit a width that
 * scales with Global::m_scale.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "core/global.h"
#include "speech/foursmallform.h"
#include "speech/recognitionrowrules.h"
#include "speech/twoform.h"
#include "speech/twosmallform.h"
#include "tests/support/globalguard.h"

using TestSupport::child;

namespace {

// The stylesheet of an active checkbox, compared verbatim.
const QString kActive = QStringLiteral(
    "QCheckBox{color:#b2b2b2;}QCheckBox::indicator {width: 12px;height: 12px;}"
    "QCheckBox::indicator:unchecked {image: url(:/editor/image/right/radio.png);}"
    "QCheckBox::indicator:checked {image: url(:/editor/image/right/radio1.png);}");
// The greyed look differs only in the unchecked indicator image.
const QString kGreyed = QString(kActive).replace(QStringLiteral("right/radio.png"), QStringLiteral("right/radio2.png"));

void click(QCheckBox *box)
{
    // Clicks 4 px from the left edge at mid-height, over the indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

} // namespace

// The recognition settings page and the file summary both rows show.
class TestTwoForm : public QObject
{
    Q_OBJECT

private slots:
    void constructionAndReset()
    {
        TwoForm two;
        two.show();
        auto *translate = child<QCheckBox>(two, "checkBox");
        auto *bilingual = child<QCheckBox>(two, "checkBox_3");
        auto *filler = child<QCheckBox>(two, "checkBox_2");
        auto *target = child<QComboBox>(two, "comboBox_2");
        auto *source = child<QComboBox>(two, "comboBox");

        // Before any file the target and bilingual controls are enabled,
        // though translation is off.
        QVERIFY(filler->isChecked());
        QVERIFY(!translate->isChecked());
        QVERIFY(!bilingual->isChecked());
        QVERIFY(target->isEnabled());
        QVERIFY(bilingual->isEnabled());
        // The bilingual box is enabled yet greyed while translation is off.
        QCOMPARE(bilingual->styleSheet(), kGreyed);
        QCOMPARE(translate->styleSheet(), kActive);
        QCOMPARE(filler->styleSheet(), kActive);

        QStringList targets;
        for (int i = 0; i < target->count(); ++i)
            targets << target->itemText(i);
        // The target languages in this exact order; the first is the default that setFile returns
        // to.
        QCOMPARE(targets, QStringList({"英语", "简体中文", "繁体中文", "日本語", "韩语", "粤语", "法语", "德语",
                                       "西班牙语", "俄语", "葡萄牙语", "土耳其语"}));
        QCOMPARE(source->count(), 2);
        // comboBox_3 starts at "18".
        QCOMPARE(child<QComboBox>(two, "comboBox_3")->currentText(), QStringLiteral("18"));

        // The user's choices for one video do not survive the next.
        source->setCurrentIndex(1);
        target->setCurrentIndex(3);
        click(filler);
        click(translate);
        click(bilingual);
        QVERIFY(translate->isChecked() && bilingual->isChecked() && !filler->isChecked());
        // setFile undoes every change above: source, target, filler, translate and bilingual go
        // back to their defaults, and target and bilingual are disabled. The labels show the name
        // without its folder and the length as hh:mm:ss.
        two.setFile(QStringLiteral("/v/a.mp4"), 10);
        QCOMPARE(two.sourceLanguage(), QStringLiteral("中文"));
        QCOMPARE(two.targetLanguage(), QStringLiteral("英语"));
        QVERIFY(two.isFillerFilterChecked());
        QVERIFY(!two.isTranslateChecked());
        QVERIFY(!two.isBilingualChecked());
        QVERIFY(!target->isEnabled());
        QVERIFY(!bilingual->isEnabled());
        QCOMPARE(bilingual->styleSheet(), kGreyed);
        QCOMPARE(child<QLabel>(two, "label_name")->text(), QStringLiteral("a.mp4"));
        QCOMPARE(child<QLabel>(two, "label_totaltime")->text(), QStringLiteral("00:00:10"));
    }

    void translationGovernsBilingual()
    {
        TwoForm two;
        two.show();
        two.setFile(QStringLiteral("/v/a.mp4"), 10);
        auto *translate = child<QCheckBox>(two, "checkBox");
        auto *bilingual = child<QCheckBox>(two, "checkBox_3");
        auto *target = child<QComboBox>(two, "comboBox_2");

        click(bilingual); // disabled: nothing happens
        QVERIFY(!bilingual->isChecked());

        // Turning translation on enables the target and bilingual controls and gives bilingual the
        // active style.
        click(translate);
        QVERIFY(two.isTranslateChecked());
        QVERIFY(target->isEnabled());
        QVERIFY(bilingual->isEnabled());
        QCOMPARE(bilingual->styleSheet(), kActive);
        click(bilingual);
        QVERIFY(two.isBilingualChecked());

        // Turning translation off also clears bilingual and disables both controls.
        click(translate);
        QVERIFY(!two.isBilingualChecked());
        QVERIFY(!bilingual->isEnabled());
        QVERIFY(!target->isEnabled());
        QCOMPARE(bilingual->styleSheet(), kGreyed);
        // With translation off the accessors still answer.
        QCOMPARE(two.targetLanguage(), QStringLiteral("英语"));

        // Turning it back on does not restore the earlier bilingual choice.
        click(translate);
        QVERIFY(bilingual->isEnabled());
        QVERIFY(!two.isBilingualChecked());
    }

    void tipButtonsCarryTheirHelp()
    {
        TwoForm two;
        QCOMPARE(child<QPushButton>(two, "pushButton_wenhao")->toolTip(), QStringLiteral("选择视频中内容语言"));
        QCOMPARE(child<QPushButton>(two, "pushButton_wenhao_2")->toolTip(),
                 QStringLiteral("选择视频内容要翻译成的语言"));
        // All four help buttons are 15 by 15.
        for (const char *name : {"pushButton_wenhao", "pushButton_wenhao_2", "pushButton_wenhao_3", "pushButton_wenhao_4"})
            QCOMPARE(child<QPushButton>(two, name)->size(), QSize(15, 15));
        // The help icon and indicator images are present in the resources.
        QVERIFY(!QPixmap(QStringLiteral(":/shibie/image/wenhao.png")).isNull());
        QVERIFY(!QPixmap(QStringLiteral(":/editor/image/right/radio.png")).isNull());
    }

    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00:00";
        QTest::newRow("under a minute") << 59 << "00:00:59";
        QTest::newRow("one hour") << 3600 << "01:00:00";
        // 3725 s is 1 h, 2 min and 5 s; the next row shows that hours are not capped at two
        // digits.
        QTest::newRow("mixed") << 3725 << "01:02:05";
        QTest::newRow("hundred hours") << 360000 << "100:00:00";
    }

    void durations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(RecognitionRowRules::durationText(seconds), text);
        // Both rows show the same text.
        TwosmallForm two;
        two.setFile(QStringLiteral("/v/a.mp4"), seconds);
        QCOMPARE(child<QLabel>(two, "label_totaltime")->text(), text);
        FoursmallForm four;
        four.setFile(QStringLiteral("/v/a.mp4"), seconds);
        QCOMPARE(child<QLabel>(four, "label_totaltime")->text(), text);
    }

    void longNamesAreElided()
    {
        // Restores Global::m_scale when the test ends.
        GlobalGuard guard(Global::m_scale);
        const QString path = QStringLiteral("/a/folder/") + QString(200, QLatin1Char('x')) + QStringLiteral(".mp4");
        for (float scale : {1.0f, 1.5f}) {
            Global::m_scale = scale;
            TwosmallForm two;
            two.setFile(path, 1);
            FoursmallForm four;
            four.setFile(path, 1);
            for (QLabel *label : {child<QLabel>(two, "label_name"), child<QLabel>(four, "label_name")}) {
                const QString shown = label->text();
                QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
                QVERIFY(shown.startsWith(QStringLiteral("xxx")));
                QVERIFY(!shown.contains(QStringLiteral("folder")));
                // The shortened name fits within 330 px times the scale, for example 495 px at
                // 1.5. It keeps the start of the file name, ends in an ellipsis and drops the
                // folder.
                QVERIFY(QFontMetrics(label->font()).horizontalAdvance(shown) <= int(330 * scale));
            }
        }
        FoursmallForm four;
        four.setFile(QStringLiteral("/a/short name.mp4"), 1);
        // A name that fits is shown whole, without its folder.
        QCOMPARE(child<QLabel>(four, "label_name")->text(), QStringLiteral("short name.mp4"));
    }
};

CAPLUME_TEST_MAIN(TestTwoForm)
#include "tst_twoform.moc"
