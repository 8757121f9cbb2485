/*
 * Builds the frameless help window with the shared title row and labels its two link buttons with
 * the site host plus the FAQ and feedback paths. Clicking either opens the full address from
 * AboutForm::siteAddress(), and the window is dragged by its title label.
 */
#include "widgets/helpform.h"
#include "ui_helpform.h"

#include "core/appconfig.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "widgets/aboutform.h"

HelpForm::HelpForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::HelpForm)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label, ui->pushButton_close_2, ui->frame);
    ui->pushButton_tubiao2_2->setFixedSize(scaled(140), scaled(140));
    // The captions show host plus path, while the click handlers build the address on their own
    // through siteAddress(), so each path appears twice and both must change together.
    const QString host = AboutForm::siteHost();
    ui->pushButton_5->setText(host + QStringLiteral("/faq/"));
    ui->pushButton_4->setText(host + QStringLiteral("/feedback.html"));
    ui->label_5->setText(QStringLiteral("客服邮箱：") + AppConfig::current().supportEmail);
    resize(scaled(540), scaled(400));
    new WindowDrag(this, WindowDrag::ByStartPositions, ui->label);
}

HelpForm::~HelpForm()
{
    delete ui;
}

void HelpForm::on_pushButton_close_2_clicked()
{
    close();
}

void HelpForm::on_pushButton_4_clicked()
{
    openUrl(AboutForm::siteAddress(QStringLiteral("/feedback.html")));
}

void HelpForm::on_pushButton_5_clicked()
{
    openUrl(AboutForm::siteAddress(QStringLiteral("/faq/")));
}

void HelpForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/about/image/background.png"));
}
