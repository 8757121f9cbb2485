/*
 * A frameless dialog that shows the account web page and passes on what the page reports. The page
 * reaches a bridge object registered on a web channel. The bridge's user-photo and logout signals
 * come back here, retitle the dialog, show or hide the second button and are emitted again.
 * reportUser and reportLogout push data the other way, into the bridge. m_keepOpen decides whether
 * a reported user closes the dialog.
 */
#include "home/logindialog.h"
#include "ui_logindialog.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "home/bridge.h"

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::LoginDialog), m_channel(new QWebChannel(this)), m_bridge(new bridge(this))
{
    ui->setupUi(this);
    qDebug() << "LoginDialog ui START";
    UiLook::makeFrameless(this);
    ui->pushButton_close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_close->setCursor(Qt::PointingHandCursor);
    connect(m_bridge, &bridge::senduserphoto, this, &LoginDialog::recvuserphoto);
    connect(m_bridge, &bridge::sendlogout, this, &LoginDialog::recvlogout);
    m_channel->registerObject(QStringLiteral("bridge_name"), m_bridge);
    // The view draws through OpenGL, and a window holding it cannot be shown
    // where no context can be made: there the page runs unseen, outside the
    // dialog, and still reports the user.
    QOpenGLContext probe;
    if (!probe.create()) {
        ui->verticalLayout->removeWidget(ui->widget);
        ui->widget->setParent(nullptr);
    }
    // The channel is set whether or not the view was detached, so the page can reach the bridge
    // either way.
    ui->widget->page()->setWebChannel(m_channel);
    ui->widget->load(accountPageUrl());
    ui->pushButton_tubiao_2->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/about/image/tubiao.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    resize(611, 433);

    const int margin = scaled(12);
    ui->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    ui->pushButton_tubiao_2->setFixedSize(scaled(24), scaled(24));
    ui->label_2->setMaximumHeight(scaled(36));
    ui->frame->setMinimumHeight(scaled(1));
    ui->pushButton_close->setFixedSize(scaled(10), scaled(10));
    ui->widget->setFixedHeight(scaled(319));
    ui->horizontalLayout->setSpacing(scaled(12));
    for (QPushButton *button : {ui->pushButton, ui->pushButton_2, ui->pushButton_3}) {
        button->setMinimumSize(scaled(56), scaled(24));
        button->setCursor(Qt::PointingHandCursor);
    }
    // Both extra buttons start hidden; recvuserphoto shows the second one once a user is reported.
    ui->pushButton_3->hide();
    ui->pushButton_2->hide();
    setTitle(QStringLiteral("登录"));
    new WindowDrag(this, WindowDrag::ByPressPosition);
    qDebug() << "LoginDialog ui end";
}

LoginDialog::~LoginDialog()
{
    // A view taken out of the dialog has no parent, so Qt's object tree would not free it.
    if (!ui->widget->parent())
        delete ui->widget;
    delete ui;
}

void LoginDialog::setTitle(const QString &title)
{
    setWindowTitle(title);
    ui->label_2->setText(title);
}

void LoginDialog::setKeepOpen()
{
    m_keepOpen = true;
}

void LoginDialog::reportUser(const QString &photoUrl, const QString &userName, const QString &openid)
{
    // Empty strings fill the bridge's remaining fields.
    m_bridge->getuserinfo(photoUrl, userName, QString(), QString(), openid, QString());
}

void LoginDialog::reportLogout()
{
    m_bridge->getlogout();
}

QUrl LoginDialog::accountPageUrl()
{
    QString site = AppConfig::current().accountSite;
    // Trailing slashes are chopped so the path joins with exactly one slash: a site ending in "//"
    // still gives ".../programapi/applogin/".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + QStringLiteral("/programapi/applogin/"));
}

void LoginDialog::reloadPage()
{
    ui->widget->reload();
}

QWebEngineView *LoginDialog::view() const
{
    return ui->widget;
}

void LoginDialog::on_pushButton_clicked()
{
    // The user asked for a reload, so a login that follows leaves the dialog open.
    m_keepOpen = true;
    reloadPage();
}

void LoginDialog::on_pushButton_close_clicked()
{
    close();
}

void LoginDialog::recvuserphoto()
{
    qDebug() << "LoginDialog ui recvuserphoto";
    setTitle(QStringLiteral("账户信息"));
    ui->pushButton_2->show();
    ui->pushButton_3->hide();
    Q_EMIT senduserphoto();
    // Closes after a login unless the first button or setKeepOpen asked to keep it open.
    if (!m_keepOpen)
        close();
}

void LoginDialog::recvlogout()
{
    qDebug() << "==================recvlogout";
    setTitle(QStringLiteral("登录"));
    ui->pushButton_2->hide();
    // A logout clears keep-open, so the next reported login closes the dialog again.
    m_keepOpen = false;
    Q_EMIT sendlogout();
}

void LoginDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/login/image/bottom1.png"));
}
