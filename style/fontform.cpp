/*
 * The font section of the style panel, which edits the current track's font found through
 * StyleRules::currentTrack in the shared Global style. Family and the bold, italic and underline
 * toggles are written straight into the track's QFont. Colour, size and opacity go through child
 * ColorButtonForm and SliderStyleForm widgets, whose change signals are forwarded unchanged as
 * sendstylechange. refreshFromStyle pulls the children and the family combo back from the stored
 * style.
 */
#include "style/fontform.h"
#include "ui_fontform.h"

#include <QSignalBlocker>

#include "core/global.h"
#include "style/stylerules.h"

namespace {

// The set state shows the on picture, otherwise the off one; the on picture is also passed as the
// other two pictures.
QString toggleSheet(const QString &off, const QString &on, bool set)
{
    return StyleRules::pictureButtonSheet(set ? on : off, on, on);
}

} // namespace

FontForm::FontForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::FontForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(348), scaled(132));
    ui->label_2->setGeometry(0, 0, scaled(24), scaled(16));
    ui->fontComboBox->setGeometry(scaled(66), 0, scaled(221), scaled(24));
    ui->fontComboBox->setFixedHeight(scaled(24));
    ui->fontComboBox->setStyleSheet(QStringLiteral("background-color:#39393d;color:#b2b2b2;"));
    ui->pushButton_t1->setGeometry(scaled(295), scaled(7), scaled(12), scaled(10));
    ui->pushButton_t2->setGeometry(scaled(313), scaled(7), scaled(11), scaled(10));
    ui->pushButton_t3->setGeometry(scaled(330), scaled(6), scaled(12), scaled(12));
    // Fixes each toggle at the size just given, so layouts cannot stretch the small icons.
    for (QPushButton *toggle : {ui->pushButton_t1, ui->pushButton_t2, ui->pushButton_t3})
        toggle->setFixedSize(toggle->size());
    ui->label_3->setGeometry(0, scaled(36), scaled(24), scaled(16));
    ui->widget_color->setGeometry(scaled(66), scaled(36), scaled(271), scaled(24));
    ui->label_4->setGeometry(0, scaled(72), scaled(24), scaled(16));
    ui->widget_fontsize->setGeometry(scaled(66), scaled(72), scaled(271), scaled(24));
    ui->label_5->setGeometry(0, scaled(108), scaled(60), scaled(16));
    ui->label_5->setFixedWidth(scaled(60));
    ui->widget_fontalp->setGeometry(scaled(66), scaled(108), scaled(271), scaled(24));
    for (QWidget *control : {static_cast<QWidget *>(ui->widget_color), static_cast<QWidget *>(ui->widget_fontsize),
                             static_cast<QWidget *>(ui->widget_fontalp)})
        control->setFixedHeight(scaled(24));
    for (QLabel *label : {ui->label_2, ui->label_3, ui->label_4, ui->label_5})
        label->setStyleSheet(QStringLiteral("color:#b2b2b2"));
    // All three toggles start showing their off picture.
    showToggles(false, false, false);

    // The colour slot and the slider kinds choose which stored value each child reads in
    // refreshFromStyle and writes on change.
    ui->widget_color->setColorType(1);
    ui->widget_fontsize->setKind(1);
    ui->widget_fontalp->setKind(2);
    connect(ui->widget_color, &ColorButtonForm::sendstylechange, this, &FontForm::sendstylechange);
    connect(ui->widget_fontalp, &SliderStyleForm::sendstylechange, this, &FontForm::sendstylechange);
    connect(ui->widget_fontsize, &SliderStyleForm::sendstylechange, this, &FontForm::sendstylechange);
}

FontForm::~FontForm()
{
    delete ui;
}

void FontForm::refreshFromStyle()
{
    ui->widget_color->refreshFromStyle();
    ui->widget_fontalp->refreshFromStyle();
    ui->widget_fontsize->refreshFromStyle();
    refreshFamily();
}

void FontForm::refreshFamily()
{
    const TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, Global::m_currentSubIndex);
    // With no current track the family is an empty string, and the lookups below run on it.
    const QString family = track ? track->font.family() : QString();
    // The exact match is not blocked: if the index changes, on_fontComboBox_currentFontChanged
    // writes the combo's family back and emits sendstylechange.
    const int exact = ui->fontComboBox->findText(family);
    if (exact >= 0) {
        ui->fontComboBox->setCurrentIndex(exact);
        return;
    }
    // A stored name that this system maps to another face ("微软雅黑"):
    // show that face, but keep the stored name.
    const QString substitute = QFont::substitute(family);
    // The second lookup is skipped when the system has no substitute or maps the name to itself;
    // otherwise the substitute is matched without regard to case.
    const int mapped = substitute.isEmpty() || substitute == family
                           ? -1
                           : ui->fontComboBox->findText(substitute, Qt::MatchFixedString);
    // If neither lookup matches, the combo keeps showing its previous face.
    if (mapped >= 0) {
        // Without the blocker, on_fontComboBox_currentFontChanged would write the substitute's
        // name into the track.
        const QSignalBlocker blocker(ui->fontComboBox);
        ui->fontComboBox->setCurrentIndex(mapped);
    }
}

void FontForm::on_fontComboBox_currentFontChanged(const QFont &font)
{
    // With no current track nothing is stored, but the change is still signalled.
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, Global::m_currentSubIndex))
        track->font.setFamily(font.family());
    emit sendstylechange();
}

void FontForm::on_pushButton_t1_clicked()
{
    toggle(int(StyleRules::FontToggle::Bold));
}

void FontForm::on_pushButton_t2_clicked()
{
    toggle(int(StyleRules::FontToggle::Italic));
}

void FontForm::on_pushButton_t3_clicked()
{
    toggle(int(StyleRules::FontToggle::Underline));
}

void FontForm::toggle(int which)
{
    if (TrackStyle *track = StyleRules::currentTrack(Global::m_config_StyleParam, Global::m_currentSubIndex)) {
        StyleRules::toggleFont(track->font, StyleRules::FontToggle(which));
        // The lit states are read back from the font after the toggle, so the buttons show what
        // toggleFont actually produced.
        showToggles(StyleRules::isBold(track->font), StyleRules::isItalic(track->font), track->font.underline());
    }
    emit sendstylechange();
}

void FontForm::showToggles(bool bold, bool italic, bool underline)
{
    ui->pushButton_t1->setStyleSheet(toggleSheet(QStringLiteral("T1.png"), QStringLiteral("T11.png"), bold));
    ui->pushButton_t2->setStyleSheet(toggleSheet(QStringLiteral("T2.png"), QStringLiteral("T21.png"), italic));
    ui->pushButton_t3->setStyleSheet(toggleSheet(QStringLiteral("T3.png"), QStringLiteral("T31.png"), underline));
}
