/*
 * Builds the yes/no question box with the shared title look, an info icon, a scaled check box and
 * two buttons. OK accepts, while cancel and the close button reject, so exec() gives the answer.
 * The check box sets a flag that the caller reads afterwards through isNoMoreTips(), whichever
 * button was used.
 */
#include "widgets/tipdialog.h"
#include "ui_tipdialog.h"

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

TipDialog::TipDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::TipDialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    UiLook::styleTitleRow(nullptr, nullptr, nullptr, ui->frame_2);
    UiLook::styleDialogButton(ui->pushButton_ok, true);
    UiLook::styleDialogButton(ui->pushButton_cancel, false);
    ui->pushButton_3->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/input/image/tip.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_3->setFixedSize(scaled(35), scaled(35));
    ui->label_info->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
    // The two images mark the unchecked and checked states; the indicator stays square at 12 px
    // times the scale.
    ui->checkBox->setStyleSheet(
        QStringLiteral("QCheckBox{color:#b2b2b2;}QCheckBox::indicator {width: %1px;height: %2px;}"
                       "QCheckBox::indicator:unchecked {image: url(:/editor/image/right/radio2.png);}"
                       "QCheckBox::indicator:checked {image: url(:/editor/image/right/radio1.png);}")
            .arg(scaled(12))
            .arg(scaled(12)));
    ui->horizontalLayout_info->setContentsMargins(scaled(30), -1, -1, -1);
    ui->horizontalLayout_info->setSpacing(scaled(6));
    // At scale 1, the check row is indented 8 px more than the info row (38 against 30).
    ui->horizontalLayout_check->setContentsMargins(scaled(38), -1, -1, -1);
    ui->horizontalLayout_check->setSpacing(scaled(6));
    // A value of -1 keeps the layout's defaults; only the gap above the buttons is set.
    ui->horizontalLayout_buttons->setContentsMargins(-1, scaled(4), -1, -1);
    resize(scaled(360), scaled(187));
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

TipDialog::~TipDialog()
{
    delete ui;
}

void TipDialog::setText(const QString &text)
{
    ui->label_info->setText(text);
}

QString TipDialog::text() const
{
    return ui->label_info->text();
}

void TipDialog::on_pushButton_close_2_clicked()
{
    reject();
}

void TipDialog::on_pushButton_ok_clicked()
{
    accept();
}

void TipDialog::on_pushButton_cancel_clicked()
{
    reject();
}

void TipDialog::on_checkBox_stateChanged(int state)
{
    // Any non-zero state, checked or partially checked, counts as not asking again. The flag is
    // kept even if the box is then rejected.
    m_noMoreTips = state != 0;
}

void TipDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/input/image/background.png"));
}
