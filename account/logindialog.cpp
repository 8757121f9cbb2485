/*
 * Builds the account dialog around a web view of the account site and connects the bridge's
 * signals to slots that set the title and switch between the back and account buttons. It also
 * runs the page's subtitle downloads on a pool thread. Each download has its own shared abort
 * flag, and m_downloadAbort holds the current one. Giving up sets that flag and forgets it, and a
 * result is shown only while its flag is still the current one. m_download chains each new worker
 * after the previous one, so two downloads never write at the same time.
 */
#include "account/logindialog.h"
#include "ui_logindialog.h"

#include <QDebug>
#include <QDir>
#include <QHideEvent>
#include <QOpenGLContext>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtConcurrent>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "account/accountrules.h"
#include "account/bridge.h"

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
    connect(m_bridge, &bridge::sendaction, this, &LoginDialog::recvaction);
    // Registration comes before setWebChannel and the first load, so the object is already there
    // when the page's script connects.
    m_channel->registerObject(QStringLiteral("bridge_name"), m_bridge);
    // The view draws through OpenGL, and a window holding it cannot be shown
    // where no context can be made: there the page runs unseen, outside the
    // dialog, and still reports the user.
    QOpenGLContext probe;
    if (!probe.create()) {
        // The view leaves the layout and loses its parent, so it becomes a top-level widget that
        // is never shown; the destructor deletes it because no parent will.
        ui->verticalLayout->removeWidget(ui->widget);
        ui->widget->setParent(nullptr);
    }
    ui->widget->page()->setWebChannel(m_channel);
    loadAccountPage();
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
    ui->pushButton_3->hide();
    ui->pushButton_2->hide();
    setTitle(QStringLiteral("登录"));
    new WindowDrag(this, WindowDrag::ByPressPosition);
    qDebug() << "zoomFactor" << ui->widget->zoomFactor();
    qDebug() << "LoginDialog ui end";
}

LoginDialog::~LoginDialog()
{
    // The worker reports to this dialog: it ends first, promptly once told.
    giveUpDownload();
    // Waiting on the last future also waits for every earlier worker, since each worker first
    // waits for the one before it.
    m_download.waitForFinished();
    // Only the detached view of the no-OpenGL case has no parent; otherwise the dialog's children
    // take it with them.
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
    // The three unused parameters get empty strings; the report then takes the same path as the
    // page's own, through senduserphoto to recvuserphoto.
    m_bridge->getuserinfo(photoUrl, userName, QString(), QString(), openid, QString());
}

void LoginDialog::reportLogout()
{
    m_bridge->getlogout();
}

QUrl LoginDialog::accountPageUrl()
{
    QString site = AppConfig::current().accountSite;
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return QUrl(site + QStringLiteral("/programapi/applogin/"));
}

void LoginDialog::loadAccountPage()
{
    ui->widget->load(accountPageUrl());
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
    // Keep-open is set before reloading, so the login report that the reload brings does not close
    // the dialog.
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
    // keepOpen stays set for later reports; only recvlogout clears it.
    if (!m_keepOpen)
        close();
}

void LoginDialog::recvlogout()
{
    qDebug() << "==================recvlogout";
    setTitle(QStringLiteral("登录"));
    // The page's session ends with the user's: no cookie or cached page of
    // the account outlives the logout.
    QWebEngineProfile *profile = ui->widget->page()->profile();
    profile->clearHttpCache();
    profile->cookieStore()->deleteAllCookies();
    const QString cachePath = profile->cachePath();
    qDebug() << "cachePath===" << cachePath;
    if (!cachePath.isEmpty() && QDir(cachePath).exists()) {
        if (QDir().rmdir(cachePath))
            qDebug() << "删除缓存目录成功！";
        else
            qDebug() << "删除缓存目录失败！";
    }
    ui->pushButton_2->hide();
    m_keepOpen = false;
    loadAccountPage();
    Q_EMIT sendlogout();
}

void LoginDialog::on_pushButton_2_clicked()
{
    // sigYourName answers the page with a fixed text, then the account page is loaded again.
    m_bridge->getYourName();
    loadAccountPage();
}

void LoginDialog::on_pushButton_3_clicked()
{
    qDebug() << "LoginDialog ui on_pushButton_3_clicked";
    loadAccountPage();
    ui->pushButton_2->show();
    ui->pushButton_3->hide();
}

void LoginDialog::recvaction(QString action, QString url, QString name)
{
    qDebug() << "LoginDialog ui recvaction";
    if (action == QLatin1String("history")) {
        ui->pushButton_2->hide();
        ui->pushButton_3->show();
    } else if (action == QLatin1String("download")) {
        downloadSubtitle(url, name);
    } else {
        ui->pushButton_2->show();
        ui->pushButton_3->hide();
    }
}

void LoginDialog::downloadSubtitle(const QString &url, const QString &name)
{
    qDebug() << "action====" << url << name;
    const QString suggested = AccountRules::suggestedDownloadPath(name, Global::lastOpenPath,
                                                                  Global::lastSubtitlePath, Global::desktopPath);
    qDebug() << "name3===" << suggested;
    QString chosen = Prompts::getSaveFileName(this, QStringLiteral("保存字幕"), suggested,
                                              QStringLiteral("SRT (*.srt)"));
    if (chosen.isEmpty())
        return;
    startDownload(QUrl(url), AccountRules::withSrtSuffix(chosen));
}

void LoginDialog::startDownload(const QUrl &url, const QString &path)
{
    // The older download's flag is set and dropped before the new one exists, so the older result
    // can never match m_downloadAbort.
    giveUpDownload();
    PageDownload::Job job;
    job.url = url;
    job.path = path;
    job.stallMs = m_downloadStallMs;
    const auto abort = std::make_shared<std::atomic_bool>(false);
    m_downloadAbort = abort;
    // The previous future is captured by value, so the new worker can still wait for it after
    // m_download is overwritten.
    QFuture<void> previous = m_download;
    m_download = QtConcurrent::run([this, job, abort, previous]() mutable {
        // A given-up download ends (within a poll) before this one writes,
        // so a late commit of it can never land over this one's file.
        previous.waitForFinished();
        const PageDownload::Result result = PageDownload::run(job, abort.get());
        QMetaObject::invokeMethod(
            this,
            [this, abort, result] {
                // This compares pointers: a given-up or replaced download's flag differs from
                // m_downloadAbort, or m_downloadAbort is null, so that result is dropped.
                if (abort == m_downloadAbort)
                    downloadFinished(result);
            },
            Qt::QueuedConnection);
    });
}

void LoginDialog::downloadFinished(const PageDownload::Result &result)
{
    // Reset first: the download is over, so a later giveUpDownload has nothing to set.
    m_downloadAbort.reset();
    QString text = result.saved ? QStringLiteral("文件下载成功.") : QStringLiteral("文件下载失败，请重试.");
    // The cause is added only on failure and only when PageDownload gave one; a refused address
    // gives none.
    if (!result.saved && !result.cause.isEmpty())
        text += QLatin1Char('\n') + result.cause;
    Prompts::information(this, QStringLiteral("提示"), text, QMessageBox::Ok);
}

void LoginDialog::giveUpDownload()
{
    // With no current download there is nothing to stop, so giving up twice does nothing more.
    if (!m_downloadAbort)
        return;
    *m_downloadAbort = true;
    m_downloadAbort.reset();
}

void LoginDialog::hideEvent(QHideEvent *event)
{
    // Closing the window gives its download up; minimising it does not.
    if (!event->spontaneous())
        giveUpDownload();
    QDialog::hideEvent(event);
}

void LoginDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/login/image/bottom1.png"));
}
