/*
 * Drives the export box through three states. setSaving() hides both buttons while work runs;
 * recvlabeltext() shows progress text, and on "100" shows the success text with both buttons;
 * setFailed() shows the error with only the confirm button. The path given to setPath() is what
 * the open-folder button reveals before closing.
 */
#include "widgets/savedialog.h"
#include "ui_savedialog.h"

#include "core/global.h"
#include "core/helpers.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

SaveDialog::SaveDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SaveDialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    UiLook::styleDialogButton(ui->pushButton_ok, false);
    UiLook::styleDialogButton(ui->pushButton_openpath, true);
    ui->label->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
    ui->gridLayout->setContentsMargins(scaled(72), scaled(42), scaled(72), scaled(34));
    resize(scaled(540), scaled(242));
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

SaveDialog::~SaveDialog()
{
    delete ui;
}

void SaveDialog::setSaving()
{
    ui->pushButton_openpath->hide();
    ui->pushButton_ok->hide();
}

void SaveDialog::setPath(const QString &path)
{
    m_path = path;
}

void SaveDialog::setFailed(const QString &text)
{
    ui->label->setText(text);
    ui->pushButton_openpath->hide();
    ui->pushButton_ok->show();
}

QString SaveDialog::labelText() const
{
    return ui->label->text();
}

void SaveDialog::recvlabeltext(QString text)
{
    // Only the exact string "100" ends the progress. Any other text, including other percentages,
    // is shown as it arrives, so the buttons appear only once "100" is sent.
    if (text == QLatin1String("100")) {
        ui->label->setText(QStringLiteral("保存成功"));
        ui->pushButton_openpath->show();
        ui->pushButton_ok->show();
        return;
    }
    ui->label->setText(text);
}

void SaveDialog::on_pushButton_close_2_clicked()
{
    close();
}

void SaveDialog::on_pushButton_ok_clicked()
{
    close();
}

void SaveDialog::on_pushButton_openpath_clicked()
{
    // Reveals whatever setPath() stored last, then closes the box.
    showInExplorer(m_path);
    close();
}

void SaveDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/output/image/background.png"));
}
