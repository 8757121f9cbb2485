/*
 * A colour swatch for one colour of the current track, made of three stacked buttons (frame,
 * swatch and arrow) that all open the same colour dialog. An accepted colour is written by
 * StyleRules::writeColor into the shared style, for the track at Global::m_currentSubIndex and the
 * slot from setColorType, and the sheet it returns repaints the swatch. refreshFromStyle repaints
 * the swatch from the stored style instead, and every accepted pick emits sendstylechange.
 */
#include "style/colorbuttonform.h"
#include "ui_colorbuttonform.h"

#include <QtDebug>

#include "core/global.h"
#include "core/prompts.h"
#include "style/stylerules.h"

ColorButtonForm::ColorButtonForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ColorButtonForm)
{
    ui->setupUi(this);
    resize(scaled(88), scaled(24));
    // The frame fills the widget, the swatch sits in its left part and the arrow at the right, so
    // the three overlap and each click goes to chooseColor.
    ui->pushButton->setGeometry(0, 0, scaled(88), scaled(24));
    ui->pushButton_2->setGeometry(scaled(7), scaled(3), scaled(54), scaled(18));
    ui->pushButton_3->setGeometry(scaled(70), scaled(10), scaled(8), scaled(4));
    ui->pushButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/editor/image/right/blackbutton.png);color:#b2b2b2;}"
        "QPushButton:focus{outline: none;}"));
    ui->pushButton_2->setStyleSheet(
        QStringLiteral("QPushButton{background-color:#fff;}QPushButton:focus{outline: none;}"));
    ui->pushButton_3->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/editor/image/right/jiantou.png);color:#b2b2b2;}"
        "QPushButton:focus{outline: none;}"));
}

ColorButtonForm::~ColorButtonForm()
{
    delete ui;
}

void ColorButtonForm::setColorType(int type)
{
    // Only stores the slot; the swatch keeps its old look until refreshFromStyle runs.
    m_colortype = type;
}

void ColorButtonForm::refreshFromStyle()
{
    ui->pushButton_2->setStyleSheet(
        StyleRules::swatchSheetFor(Global::m_config_StyleParam, Global::m_currentSubIndex, m_colortype));
}

void ColorButtonForm::chooseColor()
{
    qDebug() << "m_colortype===" << m_colortype << Global::m_currentSubIndex;
    const QColor picked = Prompts::getColor(Qt::white, nullptr, QStringLiteral("颜色对话框"));
    // A cancelled dialog gives an invalid colour, which leaves the style and swatch unchanged and
    // signals nothing.
    if (!picked.isValid())
        return;
    ui->pushButton_2->setStyleSheet(
        StyleRules::writeColor(Global::m_config_StyleParam, Global::m_currentSubIndex, m_colortype, picked));
    emit sendstylechange();
}

QString ColorButtonForm::swatchStyleSheet() const
{
    return ui->pushButton_2->styleSheet();
}

void ColorButtonForm::on_pushButton_clicked()
{
    chooseColor();
}

void ColorButtonForm::on_pushButton_2_clicked()
{
    chooseColor();
}

void ColorButtonForm::on_pushButton_3_clicked()
{
    chooseColor();
}
