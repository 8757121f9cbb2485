/*
 * Builds the frameless about window. Its labels and link buttons are filled from the current
 * AppConfig and the global version string, sizes pass through scaled(), and a WindowDrag lets the
 * title label move the window. The site button opens the root of the product site. The update
 * button hides the window and then emits senddisplayUpgrade.
 */
#include "widgets/aboutform.h"
#include "ui_aboutform.h"

#include <QUrl>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

AboutForm::AboutForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::AboutForm)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao, ui->label, ui->pushButton_close, ui->frame);
    ui->pushButton_tubiao2->setFixedSize(scaled(72), scaled(72));
    ui->pushButton_update->setFixedSize(scaled(160), scaled(36));
    ui->label_3->setText(QStringLiteral("版本号: v ") + Global::m_version);
    ui->pushButton->setText(siteHost());
    ui->pushButton_2->setText(AppConfig::current().supportEmail);
    ui->label_6->setText(AppConfig::current().noticeLine);
    resize(scaled(540), scaled(368));
    // The WindowDrag is parented to the form, so it is deleted with it. It is given
    // ByStartPositions and the title label.
    new WindowDrag(this, WindowDrag::ByStartPositions, ui->label);
}

AboutForm::~AboutForm()
{
    delete ui;
}

QString AboutForm::siteHost()
{
    // Only the host part is shown, so any scheme or path in the configured site is dropped.
    return QUrl(AppConfig::current().productSite).host();
}

QString AboutForm::siteAddress(const QString &path)
{
    QString site = AppConfig::current().productSite;
    // Trailing slashes are removed so a path that begins with its own slash is not doubled; an
    // empty path gives the bare site.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + path;
}

void AboutForm::on_pushButton_close_clicked()
{
    close();
}

void AboutForm::on_pushButton_clicked()
{
    openUrl(siteAddress(QString()));
}

void AboutForm::on_pushButton_update_clicked()
{
    // The window is hidden, not closed, before the upgrade signal is emitted.
    hide();
    emit senddisplayUpgrade();
}

void AboutForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/about/image/background.png"));
}
