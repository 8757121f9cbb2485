/*
 * Drives the subtitle style panel's controls against Global::m_config_StyleParam, where
 * Global::m_currentSubIndex picks the track each control reads and writes. Positions always go to
 * track 1. Single controls are built alone: each SliderStyleForm kind, ColorButtonForm,
 * LocationForm, BorderForm and FontForm. RightEditorForm joins them with track switching, section
 * switches, resets and the apply-to-all box with its TipDialog question. Each test starts from
 * StyleRules' defaults on track 1 and counts sendstylechange announcements with QSignalSpy, while
 * ColorPrompts queues answer colour dialogs and answerTipLater answers tip questions. The last
 * test passes the result through SqliteDBAOperator and back.
 */
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>

#include <memory>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "widgets/tipdialog.h"
#include "style/borderform.h"
#include "style/colorbuttonform.h"
#include "style/fontform.h"
#include "style/locationform.h"
#include "style/righteditorform.h"
#include "style/righteditorstyleform.h"
#include "style/sliderstyleform.h"
#include "style/spinstyleform.h"
#include "style/stylerules.h"
#include "tests/support/globalguard.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;

namespace {

// Records the colour the dialog opened on.
class ColorPrompts : public ScriptedPrompts
{
public:
    // Holds the initial colours in call order. The cancel check expects two whites here.
    QList<QColor> initials;
    // Records the colour the dialog would open on, then lets ScriptedPrompts answer from its
    // queued colours.
    QColor color(const QColor &initial, QWidget *parent, const QString &title) override
    {
        // Recording comes first, so even a cancelled dialog leaves its initial colour behind.
        initials << initial;
        return ScriptedPrompts::color(initial, parent, title);
    }
};

// Reads the text a slider shows beside its bar, a percentage or a value with its unit.
QString labelOf(QWidget *slider)
{
    return child<QLabel>(slider, "label")->text();
}

// Clicks the up arrow inside the slider's spin widget with the mouse, going the way a user would
// rather than calling slot_up.
void clickUp(QWidget *slider)
{
    QTest::mouseClick(child<QPushButton>(child<SpinStyleForm>(slider, "widget"), "pushButton"), Qt::LeftButton);
}

} // namespace

class TestStylePanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GlobalGuard> m_guard;

    // Finds a slider by its section's object name, then by its own name inside that section.
    static SliderStyleForm *slider(QObject *panel, const char *section, const char *name)
    {
        return child<SliderStyleForm>(child<QWidget>(panel, section), name);
    }
    // Every section keeps its colour button under the name "widget_color".
    static ColorButtonForm *swatch(QObject *panel, const char *section)
    {
        return child<ColorButtonForm>(child<QWidget>(panel, section), "widget_color");
    }

private slots:
    void init()
    {
        // The guard covers the style, the track index, the data path the store test moves and the
        // scale the size test changes.
        m_guard = std::make_unique<GlobalGuard>(Global::m_config_StyleParam, Global::m_currentSubIndex,
                                                Global::appDataPath, Global::m_scale);
        // Defaults are laid over a fresh StyleParam and track 1 is made current, so each test
        // starts from the same state.
        Global::m_config_StyleParam = StyleParam();
        StyleRules::resetToDefault(Global::m_config_StyleParam);
        Global::m_currentSubIndex = 1;
    }

    void cleanup()
    {
        // Dropping the guard here closes it before the next init builds a new one.
        m_guard.reset();
    }

    // Each row gives a kind, a stored value, the label it shows and a value then set through the
    // bar. Labels drop the fraction: 254 shows 99% and 191 shows 74%. The distance carries a unit
    // suffix and the angle a degree sign.
    void sliderKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("written");
        QTest::newRow("font size") << 1 << 40 << "15%" << 96;
        QTest::newRow("text opacity") << 2 << 255 << "100%" << 128;
        QTest::newRow("outline width") << 3 << 6 << "6%" << 12;
        QTest::newRow("outline opacity") << 4 << 254 << "99%" << 10;
        QTest::newRow("box opacity") << 5 << 191 << "74%" << 0;
        QTest::newRow("shadow opacity") << 6 << 205 << "80%" << 77;
        QTest::newRow("blur") << 7 << 85 << "33%" << 200;
        QTest::newRow("distance") << 8 << 5 << "5像素" << 30;
        QTest::newRow("angle") << 9 << 45 << "45°" << 300;
    }

    // Each kind reads, shows and writes its field of the current track; an
    // opacity keeps the colour's red, green and blue.
    void sliderKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, stored);
        QFETCH(int, written);
        Global::m_currentSubIndex = 2;
        StyleParam &style = Global::m_config_StyleParam;
        // Each colour gets an alpha equal to its opacity field, so colour and field agree before
        // the write.
        style.track2.fontcolor = QColor(11, 22, 33, style.track2.fontalpha);
        style.track2.outlinecolor = QColor(44, 55, 66, style.track2.outlinealpha);
        style.track2.bordercolor = QColor(77, 88, 99, style.track2.borderalpha);
        style.track2.yinyingcolor = QColor(1, 2, 3, style.track2.yinyingcoloralpha);
        // Stores the row's value into track 2 through StyleRules, the same path the control writes
        // by.
        StyleRules::writeSlider(style, 2, kind, stored);
        // The snapshot shows that refreshing writes nothing back.
        const StyleParam before = style;

        SliderStyleForm control;
        control.setKind(kind);
        // The bar's range comes from StyleRules for the kind.
        QCOMPARE(child<QSlider>(control, "horizontalSlider")->maximum(), StyleRules::sliderMaximum(kind));
        QSignalSpy changed(&control, &SliderStyleForm::sendstylechange);
        // The slider leaves 0 for the stored value: written back unchanged.
        control.refreshFromStyle();
        QTEST(labelOf(&control), "label");
        // The first refresh announces once even though the stored value comes back unchanged.
        QCOMPARE(changed.count(), 1);
        changed.clear();
        // A second refresh over the same values is silent.
        control.refreshFromStyle();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(style, before);

        // Moving the bar writes the field and announces once.
        child<QSlider>(control, "horizontalSlider")->setValue(written);
        QCOMPARE(changed.count(), 1);
        // The value set through the bar is what StyleRules now reads back for the kind.
        QCOMPARE(StyleRules::readSlider(style, 2, kind, -1), written);
        // Writes reach track 2 only.
        QCOMPARE(style.track1, before.track1);
        // Red, green and blue survive whatever kind was written.
        QCOMPARE(style.track2.fontcolor.rgb(), QColor(11, 22, 33).rgb());
        QCOMPARE(style.track2.outlinecolor.rgb(), QColor(44, 55, 66).rgb());
        QCOMPARE(style.track2.bordercolor.rgb(), QColor(77, 88, 99).rgb());
        QCOMPARE(style.track2.yinyingcolor.rgb(), QColor(1, 2, 3).rgb());
        // Each colour's alpha follows its opacity field, whichever kind was written.
        QCOMPARE(style.track2.fontcolor.alpha(), style.track2.fontalpha);
        QCOMPARE(style.track2.outlinecolor.alpha(), style.track2.outlinealpha);
        QCOMPARE(style.track2.bordercolor.alpha(), style.track2.borderalpha);
        QCOMPARE(style.track2.yinyingcolor.alpha(), style.track2.yinyingcoloralpha);
    }

    void sliderEdges()
    {
        StyleParam &style = Global::m_config_StyleParam;
        // The position goes to track 1 while track 2 is edited.
        Global::m_currentSubIndex = 2;
        SliderStyleForm position;
        // Kind 10 reads track 1's line height, 10 by default, even with track 2 current.
        position.setKind(10);
        position.refreshFromStyle();
        QCOMPARE(labelOf(&position), QStringLiteral("10%"));
        clickUp(&position);
        // One step up moves track 1 to 11 while track 2 keeps 10.
        QCOMPARE(style.track1.m_location_hanggao, 11.0f);
        QCOMPARE(style.track2.m_location_hanggao, 10.0f);

        // Arrows: a moving step announces twice, a step at the bound once.
        SliderStyleForm opacity;
        opacity.setKind(2);
        opacity.refreshFromStyle();
        QSignalSpy changed(&opacity, &SliderStyleForm::sendstylechange);
        // At 255 the up arrow cannot move, so it announces only once.
        clickUp(&opacity);
        QCOMPARE(style.track2.fontalpha, 255);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(labelOf(&opacity), QStringLiteral("100%"));
        // A step down from 255 lands on 253 and writes the colour's alpha with it. As a moving
        // step it announces twice, taking the count from 1 to 3.
        opacity.slot_down();
        QCOMPARE(style.track2.fontalpha, 253);
        QCOMPARE(style.track2.fontcolor.alpha(), 253);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(labelOf(&opacity), QStringLiteral("99%"));

        // No record: nothing is written, the change is still announced.
        Global::m_currentSubIndex = 7;
        const StyleParam before = style;
        changed.clear();
        opacity.refreshFromStyle();
        // Index 7 names no track, but the step is still announced.
        opacity.slot_up();
        QCOMPARE(style, before);
        QVERIFY(changed.count() > 0);
        // Back on track 1 for the clamping checks.
        Global::m_currentSubIndex = 1;

        // A stored value beyond the range comes back clamped and announced.
        style.track1.font.setPixelSize(300);
        style.track1.yinyingangle = 400;
        SliderStyleForm size;
        size.setKind(1);
        QSignalSpy sizeChanged(&size, &SliderStyleForm::sendstylechange);
        // The refresh clamps pixel size 300 to 255, writes it back and announces once; 255 shows
        // as 100%.
        size.refreshFromStyle();
        QCOMPARE(style.track1.font.pixelSize(), 255);
        QCOMPARE(sizeChanged.count(), 1);
        QCOMPARE(labelOf(&size), QStringLiteral("100%"));
        SliderStyleForm angle;
        angle.setKind(9);
        // An angle of 400 comes back as 360.
        angle.refreshFromStyle();
        QCOMPARE(style.track1.yinyingangle, 360);
        QCOMPARE(labelOf(&angle), QStringLiteral("360°"));

        // Size 0 at the bottom of the slider keeps the previous size.
        child<QSlider>(size, "horizontalSlider")->setValue(0);
        // The bar at 0 shows 0% while the font keeps 255.
        QCOMPARE(style.track1.font.pixelSize(), 255);
        QCOMPARE(labelOf(&size), QStringLiteral("0%"));
    }

    void colourButton()
    {
        ColorPrompts prompts;
        StyleParam &style = Global::m_config_StyleParam;
        Global::m_currentSubIndex = 2;
        style.track2.fontalpha = 128;
        style.track2.fontcolor.setAlpha(128);
        style.track1.fontcolor = QColor(9, 9, 9);
        const TrackStyle track1 = style.track1;
        ColorButtonForm button;
        // A new button edits colour type 1.
        QCOMPARE(button.colorType(), 1);
        QSignalSpy changed(&button, &ColorButtonForm::sendstylechange);

        prompts.colors.enqueue(QColor(255, 0, 0));
        QTest::mouseClick(child<QPushButton>(button, "pushButton_2"), Qt::LeftButton);
        // The chosen red takes track 2's opacity 128 and leaves track 1 alone.
        QCOMPARE(style.track2.fontcolor, QColor(255, 0, 0, 128));
        QCOMPARE(button.swatchStyleSheet(), QStringLiteral("background-color: rgba(255, 0, 0, 128);"));
        QCOMPARE(style.track1, track1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(prompts.asked.last().title, QStringLiteral("颜色对话框"));

        // Cancel: nothing written, nothing announced; the dialog always
        // opens on white.
        const StyleParam before = style;
        // An invalid QColor is how the scripted dialog answers a cancel.
        prompts.colors.enqueue(QColor());
        QTest::mouseClick(child<QPushButton>(button, "pushButton_3"), Qt::LeftButton);
        QCOMPARE(style, before);
        QCOMPARE(changed.count(), 1);
        // Both calls opened on white, not on the track's current colour.
        QCOMPARE(prompts.initials, (QList<QColor>{QColor(Qt::white), QColor(Qt::white)}));

        // A refresh shows the current track's colour with its opacity, and
        // nothing for a track outside 1 to 5.
        button.setColorType(2);
        Global::m_currentSubIndex = 1;
        button.refreshFromStyle();
        QCOMPARE(button.swatchStyleSheet(), QStringLiteral("background-color: rgba(0, 0, 0, 255);"));
        // Index 0 is outside 1 to 5, so the sheet is cleared.
        Global::m_currentSubIndex = 0;
        button.refreshFromStyle();
        QVERIFY(button.swatchStyleSheet().isEmpty());
        // Refreshes never announce: the count is still the one from the first choice.
        QCOMPARE(changed.count(), 1);
    }

    // The swatch's sheet gives the button the track's colour with its
    // opacity, and Qt reads it without a warning on each refresh.
    void swatchColourIsReadQuietly_data()
    {
        QTest::addColumn<int>("opacity");
        for (int opacity : {0, 2, 128, 254, 255})
            QTest::newRow(qPrintable(QString::number(opacity))) << opacity;
    }

    void swatchColourIsReadQuietly()
    {
        QFETCH(int, opacity);
        StyleParam &style = Global::m_config_StyleParam;
        Global::m_currentSubIndex = 1;
        style.track1.fontcolor = QColor(200, 40, 10, opacity);
        style.track1.fontalpha = opacity;
        ColorButtonForm button;
        button.setColorType(1);
        auto *face = child<QPushButton>(button, "pushButton_2");

        // The handler is a captureless lambda, as QtMessageHandler needs, so it reaches the list
        // only because the list is static.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg)
                    warnings << text;
            });
        button.refreshFromStyle();
        // Grabbing paints the button, so Qt applies and reads its sheet now, inside the handler's
        // span.
        face->grab();
        // The old handler is back before any comparison, so failures are reported as usual.
        qInstallMessageHandler(previous);

        QCOMPARE(warnings, QStringList());
        // The button palette holds the opacity too, at every value from 0 to 255.
        QCOMPARE(face->palette().color(QPalette::Button), QColor(200, 40, 10, opacity));
    }

    // After a switch every section shows the new track; writes go to it,
    // the position to track 1.
    void trackSwitchRetargetsEverySection()
    {
        StyleParam &style = Global::m_config_StyleParam;
        TrackStyle &t2 = style.track2;
        // Sets text opacity 128, outline width 9, box opacity 64 and angle 100 on track 2. After
        // the switch these show 50%, 9%, 25% and 100°.
        StyleRules::writeSlider(style, 2, 2, 128);
        StyleRules::writeSlider(style, 2, 3, 9);
        StyleRules::writeSlider(style, 2, 5, 64);
        StyleRules::writeSlider(style, 2, 9, 100);
        t2.fontcolor = QColor(0, 110, 255, 128);
        t2.outlineswitch = true;
        t2.yinyingswitch = true;
        RightEditorForm panel;
        panel.refreshFromStyle();
        QSignalSpy index(&panel, &RightEditorForm::sendCurrentSubIndex);

        // The switch announces the new index once and makes it the global one.
        panel.recvselecttrack2();
        QCOMPARE(index.count(), 1);
        QCOMPARE(index.at(0).at(0).toInt(), 2);
        QCOMPARE(Global::m_currentSubIndex, 2);
        QCOMPARE(panel.currentIndex(), 2);
        QCOMPARE(labelOf(slider(&panel, "widget_font", "widget_fontalp")), QStringLiteral("50%"));
        QCOMPARE(labelOf(slider(&panel, "widget_outline", "widget_width")), QStringLiteral("9%"));
        QCOMPARE(labelOf(slider(&panel, "widget_border", "widget_slider")), QStringLiteral("25%"));
        QCOMPARE(labelOf(slider(&panel, "widget_shadow", "widget_jiaodu")), QStringLiteral("100°"));
        QCOMPARE(swatch(&panel, "widget_font")->swatchStyleSheet(),
                 QStringLiteral("background-color: rgba(0, 110, 255, 128);"));
        QVERIFY(child<QCheckBox>(panel, "checkBox_outline")->isChecked());
        QVERIFY(!child<QCheckBox>(panel, "checkBox_border")->isChecked());
        QVERIFY(child<QCheckBox>(panel, "checkBox_yinying")->isChecked());
        // Sections follow track 2's switches: outline shown, box hidden together with its reset
        // button.
        QVERIFY(!child<QWidget>(panel, "widget_outline")->isHidden());
        QVERIFY(child<QWidget>(panel, "widget_border")->isHidden());
        QVERIFY(child<QWidget>(panel, "pushButton_border_reset")->isHidden());

        const TrackStyle track1 = style.track1;
        // One step up takes track 2's outline from 9 to 10.
        clickUp(slider(&panel, "widget_outline", "widget_width"));
        QCOMPARE(t2.outlinesize, 10);
        // One step up gives a pixel size of 41.
        clickUp(slider(&panel, "widget_font", "widget_fontsize"));
        QCOMPARE(t2.font.pixelSize(), 41);
        QTest::mouseClick(child<QPushButton>(child<QWidget>(panel, "widget_font"), "pushButton_t1"), Qt::LeftButton);
        QVERIFY(t2.font.bold());
        QCOMPARE(style.track1, track1);
        // Position button 3 sets track 1's code to 3 and line height to 90 while track 2 is
        // current; track 2's code stays 1.
        QTest::mouseClick(child<QPushButton>(child<QWidget>(panel, "widget_location"), "pushButton_3"), Qt::LeftButton);
        QCOMPARE(style.track1.m_location, 3);
        QCOMPARE(style.track1.m_location_hanggao, 90.0f);
        QCOMPARE(t2.m_location, 1);

        // Back on track 1 the switches and values are track 1's again.
        panel.recvselecttrack1();
        QVERIFY(!child<QCheckBox>(panel, "checkBox_outline")->isChecked());
        QCOMPARE(labelOf(slider(&panel, "widget_font", "widget_fontalp")), QStringLiteral("100%"));
        QVERIFY(!style.track1.outlineswitch);
    }

    // A switch announces once per box that flips, besides the one
    // announcement of the box section's refresh.
    void switchAnnouncesEachFlippedBox()
    {
        StyleParam &style = Global::m_config_StyleParam;
        RightEditorForm panel;
        panel.refreshFromStyle();
        // Track 2 copies track 1 except for two box switches, so exactly two boxes flip on the
        // switch.
        style.track2 = style.track1;
        style.track2.outlineswitch = true;
        style.track2.borderswitch = true;
        // Checking apply-to-all silently shows that the switch clears it without a question.
        child<QCheckBox>(panel, "checkBox_moreSet")->blockSignals(true);
        child<QCheckBox>(panel, "checkBox_moreSet")->setChecked(true);
        child<QCheckBox>(panel, "checkBox_moreSet")->blockSignals(false);
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);
        panel.recvselecttrack2();
        // One announcement comes from the refresh, plus one per flipped box.
        QCOMPARE(changed.count(), 1 + 2);
        QVERIFY(!panel.isApplyToAllChecked());
        // The flips only show track 2's switches; they do not write them over.
        QVERIFY(style.track2.outlineswitch && style.track2.borderswitch && !style.track2.yinyingswitch);
    }

    void sectionSwitches()
    {
        StyleParam &style = Global::m_config_StyleParam;
        RightEditorForm panel;
        panel.refreshFromStyle();
        panel.recvselecttrack2();
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);

        // With a border picture in use the box section stays hidden.
        style.frameNum = 1;
        // The switch is written to track 2 alone.
        child<QCheckBox>(panel, "checkBox_border")->setChecked(true);
        QVERIFY(style.track2.borderswitch);
        QVERIFY(!style.track1.borderswitch);
        QVERIFY(!child<QWidget>(panel, "pushButton_border_reset")->isHidden());
        QVERIFY(child<QWidget>(panel, "widget_border")->isHidden());
        // Only the box switch announced here.
        QCOMPARE(changed.count(), 1);
        // Off and on again with frameNum 0 brings the box section back.
        child<QCheckBox>(panel, "checkBox_border")->setChecked(false);
        style.frameNum = 0;
        child<QCheckBox>(panel, "checkBox_border")->setChecked(true);
        QVERIFY(!child<QWidget>(panel, "widget_border")->isHidden());

        // The shadow switch shows the shadow section and its tip button.
        child<QCheckBox>(panel, "checkBox_yinying")->setChecked(true);
        QVERIFY(style.track2.yinyingswitch);
        QVERIFY(!child<QWidget>(panel, "pushButton_yinying_tip")->isHidden());
        QVERIFY(!child<QWidget>(panel, "widget_shadow")->isHidden());
        child<QCheckBox>(panel, "checkBox_outline")->setChecked(true);
        QVERIFY(style.track2.outlineswitch);
        QVERIFY(!style.track1.outlineswitch);

        // Track controls, enabled state and the do-nothing selector update.
        QVERIFY(!panel.trackControlsShown());
        panel.showTrackControls();
        QVERIFY(panel.trackControlsShown());
        panel.hideTrackControls();
        QVERIFY(!panel.trackControlsShown());
        // Disabling the style leaves the panel widget itself enabled.
        panel.setStyleEnabled(false);
        QVERIFY(!panel.isStyleEnabled());
        QVERIFY(panel.isEnabled());
        panel.setStyleEnabled(true);
        const StyleParam before = style;
        changed.clear();
        // 2 is already current and -5 is out of range; neither writes nor announces.
        panel.updateTrackSelector(2);
        panel.updateTrackSelector(-5);
        QCOMPARE(style, before);
        QCOMPARE(changed.count(), 0);
    }

    void applyToAll()
    {
        StyleParam &style = Global::m_config_StyleParam;
        RightEditorForm panel;
        panel.refreshFromStyle();
        panel.recvselecttrack2();
        // Track 2 gets values to spread, and track 1 an italic that shows what the spreading
        // leaves alone.
        style.track2.font.setPixelSize(70);
        style.track2.font.setFamily(QStringLiteral("Face Two"));
        style.track2.outlineswitch = true;
        style.track1.font.setItalic(true);
        QCheckBox *box = child<QCheckBox>(panel, "checkBox_moreSet");
        TipDialog *tip = panel.styleForm()->tipDialog();
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);
        int asked = 0;

        // Cancel: every track as it was, the box unchecked.
        const StyleParam before = style;
        // Queues the answer to the coming question; asked counts questions shown.
        TestSupport::answerTipLater(tip, QStringLiteral("cancel"), &asked);
        box->setChecked(true);
        QCOMPARE(asked, 1);
        QCOMPARE(tip->text(), QStringLiteral("确认要把当前配置应用到所有字幕中吗?"));
        QCOMPARE(style, before);
        // Cancel also unchecks the box it was asked for.
        QVERIFY(!box->isChecked());
        QCOMPARE(changed.count(), 0);

        TestSupport::answerTipLater(tip, QStringLiteral("ok"), &asked);
        box->setChecked(true);
        QCOMPARE(asked, 2);
        QVERIFY(box->isChecked());
        // OK announces once and gives tracks 1, 3, 4 and 5 track 2's size, family and outline
        // switch.
        QCOMPARE(changed.count(), 1);
        for (int n : {1, 3, 4, 5}) {
            QCOMPARE(style.track(n).font.pixelSize(), 70);
            QCOMPARE(style.track(n).font.family(), QStringLiteral("Face Two"));
            QVERIFY(style.track(n).outlineswitch);
        }
        // Track 1 keeps its italic, so the spread does not replace the whole font.
        QVERIFY(style.track1.font.italic());

        // A later change unchecks the box and undoes nothing.
        clickUp(slider(&panel, "widget_outline", "widget_width"));
        // One outline step unchecks the box and reaches track 2 only: 6 to 7, while track 1 stays
        // at 6 and track 3 keeps 70.
        QVERIFY(!box->isChecked());
        QCOMPARE(style.track1.outlinesize, 6);
        QCOMPARE(style.track2.outlinesize, 7);
        QCOMPARE(style.track3.font.pixelSize(), 70);

        // "不再提示", even on a cancelled question, stops the asking.
        TestSupport::answerTipLater(tip, QStringLiteral("tick-cancel"), &asked);
        box->setChecked(true);
        QCOMPARE(asked, 3);
        QVERIFY(!box->isChecked());
        // After the tick, checking again asks nothing and spreads at once, so track 4 gets the 7.
        box->setChecked(true);
        QCOMPARE(asked, 3);
        QCOMPARE(style.track4.outlinesize, 7);
        QVERIFY(box->isChecked());
        // The box can be cleared from outside without a question.
        panel.uncheckApplyToAll();
        QVERIFY(!panel.isApplyToAllChecked());
    }

    void resets_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("which"); // 0 outline, 1 box, 2 shadow
        QTest::newRow("outline") << "pushButton_outline_reset" << 0;
        QTest::newRow("box") << "pushButton_border_reset" << 1;
        QTest::newRow("shadow") << "pushButton_yinying_reset" << 2;
    }

    // Each reset writes the current track's section, shows it and reaches
    // the preview even when only a colour changed.
    void resets()
    {
        QFETCH(QString, button);
        QFETCH(int, which);
        StyleParam &style = Global::m_config_StyleParam;
        // All three switches are on and the colours are moved away from the defaults, so each
        // reset has something to change.
        style.track2.outlineswitch = style.track2.borderswitch = style.track2.yinyingswitch = true;
        style.track2.outlinecolor = QColor(255, 0, 0);
        style.track2.bordercolor = QColor(0, 255, 0, 191);
        style.track2.yinyingcolor = QColor(0, 0, 255, 205);
        RightEditorForm panel;
        panel.refreshFromStyle();
        panel.recvselecttrack2();
        QCheckBox *box = child<QCheckBox>(panel, "checkBox_moreSet");
        // The box is checked silently, to show that a reset unchecks it.
        box->blockSignals(true);
        box->setChecked(true);
        box->blockSignals(false);
        const TrackStyle track1 = style.track1;
        TrackStyle expected = style.track2;
        const char *section = which == 0 ? "widget_outline" : which == 1 ? "widget_border" : "widget_shadow";
        // The expectation runs the same StyleRules reset on a copy of track 2.
        if (which == 0)
            StyleRules::resetOutline(expected);
        else if (which == 1)
            StyleRules::resetBorder(expected);
        else
            StyleRules::resetShadow(expected);
        QSignalSpy changed(&panel, &RightEditorForm::sendstylechange);

        // The reset writes only the current track and announces once.
        QTest::mouseClick(child<QPushButton>(panel, qPrintable(button)), Qt::LeftButton);
        QCOMPARE(style.track2, expected);
        QCOMPARE(style.track1, track1);
        QVERIFY(!box->isChecked());
        QCOMPARE(changed.count(), 1);
        const QColor shown = which == 0 ? expected.outlinecolor : which == 1 ? expected.bordercolor : expected.yinyingcolor;
        // The swatch shows the reset colour through StyleRules::swatchSheet, with that colour's
        // alpha.
        QCOMPARE(swatch(&panel, section)->swatchStyleSheet(), StyleRules::swatchSheet(shown, shown.alpha()));
        // A reset changes values, not the section switches.
        QVERIFY(style.track2.outlineswitch && style.track2.borderswitch && style.track2.yinyingswitch);
    }

    void positions()
    {
        StyleParam &style = Global::m_config_StyleParam;
        // Track 3 is current, but positions go to track 1.
        Global::m_currentSubIndex = 3;
        LocationForm location;
        QSignalSpy changed(&location, &LocationForm::sendstylechange);
        QPushButton *bottom = child<QPushButton>(location, "pushButton");
        QPushButton *middle = child<QPushButton>(location, "pushButton_2");
        // The bottom button starts on its chosen picture, locationleft1.png.
        QVERIFY(bottom->styleSheet().startsWith(QStringLiteral(
            "QPushButton{border-image: url(:/editor/image/right/locationleft1.png)  ;color:#b2b2b2;}")));

        // The middle button sets track 1's code 2 at 50%, while track 3 keeps code 1.
        QTest::mouseClick(middle, Qt::LeftButton);
        QCOMPARE(style.track1.m_location, 2);
        QCOMPARE(style.track1.m_location_hanggao, 50.0f);
        QCOMPARE(style.track3.m_location, 1);
        QCOMPARE(labelOf(child<QWidget>(location, "widget_13")), QStringLiteral("50%"));
        // The chosen button takes the picture ending in 1; the bottom one drops it.
        QVERIFY(middle->styleSheet().contains(QStringLiteral("url(:/editor/image/right/locationmid1.png)  ;color")));
        QVERIFY(bottom->styleSheet().contains(QStringLiteral("url(:/editor/image/right/locationleft.png)  ;color")));
        QVERIFY(changed.count() >= 1);

        // The slider moves only the percentage; the chosen button stays.
        child<QSlider>(child<QWidget>(location, "widget_13"), "horizontalSlider")->setValue(63);
        QCOMPARE(style.track1.m_location_hanggao, 63.0f);
        QCOMPARE(style.track1.m_location, 2);

        // An unknown stored code keeps the looks; the slider still follows.
        const QString middleLook = middle->styleSheet();
        // Code 4 matches no button, so the pictures stay as they were.
        style.track1.m_location = 4;
        style.track1.m_location_hanggao = 37.6f;
        location.refreshFromStyle();
        QCOMPARE(middle->styleSheet(), middleLook);
        QCOMPARE(labelOf(child<QWidget>(location, "widget_13")), QStringLiteral("37%"));
        // 37.6 shows as 37% and is written back as 37.
        QCOMPARE(style.track1.m_location_hanggao, 37.0f);
    }

    // The text fit is chosen whenever m_bordersubflag is set, even with the screen flag also set;
    // otherwise the screen fit is. frameNum 1 or 2 hides the box rows.
    void fitSwitch_data()
    {
        QTest::addColumn<bool>("sub");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<int>("frameNum");
        QTest::addColumn<bool>("toText");
        QTest::newRow("neither, no picture") << false << false << 0 << false;
        QTest::newRow("both, picture 1") << true << true << 1 << true;
        QTest::newRow("text, picture 2") << true << false << 2 << true;
        QTest::newRow("width") << false << true << 0 << false;
    }

    void fitSwitch()
    {
        QFETCH(bool, sub);
        QFETCH(bool, screen);
        QFETCH(int, frameNum);
        QFETCH(bool, toText);
        StyleParam &style = Global::m_config_StyleParam;
        Global::m_currentSubIndex = 2;
        style.frameNum = frameNum;
        style.track2.m_bordersubflag = sub;
        style.track2.m_borderscreenflag = screen;
        style.track3.m_bordersubflag = style.track3.m_borderscreenflag = false;
        const TrackStyle track1 = style.track1;
        const TrackStyle track3 = style.track3;
        BorderForm border;
        // The first refresh runs before the spy, so the count covers the second refresh alone.
        border.refresh();
        // Each refresh announces the fit it chose, once.
        QSignalSpy changed(&border, &BorderForm::sendstylechange);
        border.refresh();
        // Each refresh announces its fit once, even when it changes nothing.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(style.track2.m_bordersubflag, toText);
        // Afterwards exactly one of the two flags is set.
        QCOMPARE(style.track2.m_borderscreenflag, !toText);
        QCOMPARE(style.track1, track1);
        QCOMPARE(style.track3, track3);
        const QString chosenScreen = QStringLiteral("url(:/editor/image/right/locationleft3.png)  ;color");
        const QString chosenText = QStringLiteral("url(:/editor/image/right/locationright1.png)  ;color");
        QCOMPARE(child<QPushButton>(border, "pushButton_screen")->styleSheet().contains(chosenScreen), !toText);
        QCOMPARE(child<QPushButton>(border, "pushButton_sub")->styleSheet().contains(chosenText), toText);
        // The colour and opacity rows hide while a border picture is in use.
        for (const char *row : {"label_9", "label_10", "widget_color", "widget_slider"})
            QCOMPARE(child<QWidget>(border, row)->isHidden(), frameNum >= 1);

        // Clicking the other fit flips both flags, on track 2 only.
        QTest::mouseClick(child<QPushButton>(border, toText ? "pushButton_screen" : "pushButton_sub"), Qt::LeftButton);
        QCOMPARE(style.track2.m_bordersubflag, !toText);
        QCOMPARE(style.track2.m_borderscreenflag, toText);
        QCOMPARE(style.track3, track3);
    }

    // "微软雅黑" shows the face this system maps it to and stays the stored
    // name; an unknown family leaves the box as it was.
    void familyRefresh()
    {
        StyleParam &style = Global::m_config_StyleParam;
        FontForm font;
        QFontComboBox *box = child<QFontComboBox>(font, "fontComboBox");
        // The search below needs at least one family besides the first.
        QVERIFY(box->count() >= 2);
        const QString first = box->itemText(0);
        // Qt hands substitutes back in lower case: the mapped face must be
        // found whatever the case of its name in the box.
        QString second;
        for (int i = 1; i < box->count() && second.isEmpty(); ++i) {
            if (box->itemText(i) != box->itemText(i).toLower())
                second = box->itemText(i);
        }
        QVERIFY2(!second.isEmpty(), "no installed family with an upper-case letter");
        // Maps the name to the chosen family for this test only; it is removed at the end.
        QFont::insertSubstitution(QStringLiteral("微软雅黑"), second);
        QSignalSpy changed(&font, &FontForm::sendstylechange);

        style.track1.font.setFamily(first);
        font.refreshFromStyle();
        QCOMPARE(box->currentText(), first);
        style.track1.font.setFamily(QStringLiteral("微软雅黑"));
        font.refreshFromStyle();
        // The box shows the mapped face while the stored family keeps the mapped name.
        QCOMPARE(box->currentText(), second);
        QCOMPARE(style.track1.font.family(), QStringLiteral("微软雅黑"));

        style.track1.font.setFamily(QStringLiteral("No Such Face 4711"));
        font.refreshFromStyle();
        // An unknown family leaves the box on its last face and the stored name untouched.
        QCOMPARE(box->currentText(), second);
        QCOMPARE(style.track1.font.family(), QStringLiteral("No Such Face 4711"));

        style.track1.font.setFamily(first);
        font.refreshFromStyle();
        QCOMPARE(box->currentText(), first);
        QCOMPARE(style.track1.font.family(), first);

        // Choosing a family writes it into the current track only.
        Global::m_currentSubIndex = 2;
        changed.clear();
        // Picking a face in the box writes it to track 2 and announces once.
        box->setCurrentIndex(box->findText(second));
        QCOMPARE(style.track2.font.family(), second);
        QCOMPARE(style.track1.font.family(), first);
        QCOMPARE(changed.count(), 1);
        // Removes the mapping so later code sees the system's own.
        QFont::removeSubstitutions(QStringLiteral("微软雅黑"));
    }

    void fontToggleLooks()
    {
        StyleParam &style = Global::m_config_StyleParam;
        // Weight 63 and oblique are neither exactly bold nor exactly italic.
        style.track1.font.setWeight(63);
        style.track1.font.setStyle(QFont::StyleOblique);
        FontForm font;
        QPushButton *bold = child<QPushButton>(font, "pushButton_t1");
        QPushButton *italic = child<QPushButton>(font, "pushButton_t2");
        QVERIFY(bold->styleSheet().startsWith(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/T1.png)  ;")));
        // The third toggle writes weight 75, italic and underline. The bold and italic buttons
        // switch to their T11 and T21 pictures.
        QTest::mouseClick(child<QPushButton>(font, "pushButton_t3"), Qt::LeftButton);
        QCOMPARE(style.track1.font.weight(), 75);
        QCOMPARE(style.track1.font.style(), QFont::StyleItalic);
        QVERIFY(style.track1.font.underline());
        QVERIFY(bold->styleSheet().startsWith(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/T11.png)  ;")));
        QVERIFY(italic->styleSheet().startsWith(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/T21.png)  ;")));
        // A refresh leaves the pictures as the last toggle set them.
        Global::m_currentSubIndex = 2;
        // A refresh on another track does not redraw the toggle pictures.
        font.refreshFromStyle();
        QVERIFY(bold->styleSheet().startsWith(QStringLiteral("QPushButton{border-image: url(:/editor/image/right/T11.png)  ;")));
    }

    // Every fixed size is the unscaled size times the scale, truncated.
    void sizesFollowTheScale()
    {
        Global::m_scale = 1.5f;
        RightEditorForm panel;
        // 574 only comes from an unscaled 383, since 383*1.5=574.5 truncates to 574. A 1 px frame
        // likewise stays 1.
        QCOMPARE(panel.minimumWidth(), 574);
        QCOMPARE(panel.maximumWidth(), 574);
        RightEditorStyleForm *form = panel.styleForm();
        QCOMPARE(form->minimumSize(), QSize(570, 2550));
        QCOMPARE(child<QWidget>(form, "widget_buttons")->maximumSize(), QSize(522, 733));
        QCOMPARE(child<QWidget>(form, "widget_font")->minimumSize(), QSize(522, 198));
        QCOMPARE(child<QWidget>(form, "widget_shadow")->maximumSize(), QSize(522, 279));
        QCOMPARE(child<QWidget>(form, "frame_3")->maximumHeight(), 1);
        QCOMPARE(child<QWidget>(form, "pushButton_border_reset")->maximumSize(), QSize(18, 18));
        QCOMPARE(child<QWidget>(form, "pushButton_moreset_tip")->maximumSize(), QSize(24, 24));
        QVERIFY(child<QWidget>(form, "checkBox_outline")->styleSheet().contains(QStringLiteral("width: 18px;height: 18px;")));
        SliderStyleForm *width = slider(form, "widget_outline", "widget_width");
        QCOMPARE(child<QLabel>(width, "label")->maximumSize(), QSize(72, 36));
        QCOMPARE(child<QLabel>(width, "label")->styleSheet(),
                 QStringLiteral("color:#b2b2b2;background-color:#39393d;border-radius: 6px;"));
        QCOMPARE(child<QWidget>(width, "widget")->maximumSize(), QSize(36, 36));
        // Child geometry is scaled too, offsets as well as sizes.
        QCOMPARE(child<QWidget>(child<QWidget>(width, "widget"), "pushButton_2")->geometry(), QRect(12, 24, 12, 6));
        ColorButtonForm *colour = swatch(form, "widget_outline");
        QCOMPARE(child<QWidget>(colour, "pushButton_2")->geometry(), QRect(10, 4, 81, 27));
        QCOMPARE(child<QWidget>(child<QWidget>(form, "widget_font"), "pushButton_t3")->geometry(),
                 QRect(495, 9, 18, 18));
        QCOMPARE(child<QWidget>(child<QWidget>(form, "widget_location"), "pushButton_2")->maximumSize(), QSize(108, 36));
    }

    // What the panel writes survives the store: every opacity goes with its
    // colour's alpha.
    void storeRoundTrip()
    {
        ColorPrompts prompts;
        StyleParam &style = Global::m_config_StyleParam;
        RightEditorForm panel;
        // resetStyle first, so the round trip starts from the defaults.
        panel.resetStyle();
        panel.refreshFromStyle();
        panel.recvselecttrack2();
        // Steps down on track 2's text, shadow and outline opacity and up on the box's, so no
        // alpha is left at its default.
        slider(&panel, "widget_font", "widget_fontalp")->slot_down();
        slider(&panel, "widget_shadow", "widget_alph")->slot_down();
        slider(&panel, "widget_border", "widget_slider")->slot_up();
        slider(&panel, "widget_outline", "widget_alph")->slot_down();
        prompts.colors.enqueue(QColor(0, 110, 255));
        // The outline colour takes track 2's lowered outline opacity.
        swatch(&panel, "widget_outline")->chooseColor();
        child<QCheckBox>(panel, "checkBox_outline")->setChecked(true);
        int asked = 0;
        TestSupport::answerTipLater(panel.styleForm()->tipDialog(), QStringLiteral("ok"), &asked);
        // OK spreads track 2 to the other tracks, which is how track 1 gets the outline colour
        // checked below.
        child<QCheckBox>(panel, "checkBox_moreSet")->setChecked(true);
        QCOMPARE(asked, 1);
        prompts.colors.enqueue(QColor(200, 10, 10));
        // The shadow colour, the shadow reset and the font colour after the spread reach track 2
        // only.
        swatch(&panel, "widget_shadow")->chooseColor();
        QTest::mouseClick(child<QPushButton>(panel, "pushButton_yinying_reset"), Qt::LeftButton);
        prompts.colors.enqueue(QColor(250, 250, 0));
        swatch(&panel, "widget_font")->chooseColor();
        QTest::mouseClick(child<QPushButton>(child<QWidget>(panel, "widget_location"), "pushButton_2"), Qt::LeftButton);
        // Track 1 holds (0, 110, 255) with alpha 253, so the spread carried the lowered opacity
        // with the colour.
        QCOMPARE(style.track1.outlinecolor, QColor(0, 110, 255, 253));

        // The data path is set before the database path is asked for, and any old file there is
        // removed.
        Global::appDataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
        QFile::remove(SqliteDBAOperator::databasePath());
        {
            SqliteDBAOperator store;
            QVERIFY(store.openDb());
            // The table is created and selected before the record is updated and read.
            store.createstyletable();
            store.selectstyletable();
            store.updatestylerecord(&style, QStringLiteral("panel"));
            // A fresh StyleParam receives the record, so every track compared must come from the
            // store.
            StyleParam back;
            store.readstylerecord(&back, QStringLiteral("panel"));
            for (int n = 1; n <= 5; ++n)
                QCOMPARE(back.track(n), style.track(n));
            // The store is closed inside the block, before it goes out of scope.
            store.closeDb();
        }
    }
};

CAPLUME_TEST_MAIN(TestStylePanel)
#include "tst_stylepanel.moc"
