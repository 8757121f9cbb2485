/*
 * Drives the update dialog's installer download. Each attempt runs InstallerDownload on a pool
 * thread and posts throttled progress and the result back to the dialog's thread. On failure it
 * either tries again as UpdateRules decides or shows the failure text. m_attempt numbers the
 * attempts: queued callbacks carry their number and are dropped once cancelDownload or a newer
 * attempt has moved it on. The worker reads m_abort by address, so the dialog must outlive it,
 * which the destructor ensures by waiting.
 */
#include "account/processdialog.h"
#include "ui_processdialog.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtConcurrent>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "account/updaterules.h"
#include "platform/installer.h"

namespace {

const char kFailed[] = "升级失败，请在其它时间重试。";

// The bar is fed at most this often while bytes arrive.
constexpr qint64 kProgressEveryMs = 40;

} // namespace

processDialog::processDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::processDialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->label_4->setMinimumHeight(scaled(45));
    ui->label_version->setMinimumHeight(scaled(30));
    ui->label_3->setMinimumHeight(scaled(45));
    ui->label_3->setTextFormat(Qt::RichText);
    ui->label_3->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    ui->label_3->setOpenExternalLinks(false);
    resize(scaled(540), scaled(368));
    connect(ui->label_3, &QLabel::linkActivated, this, &processDialog::OpenUrl_slots);
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

processDialog::~processDialog()
{
    cancelDownload();
    delete ui;
}

QString processDialog::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void processDialog::setVersion(const QString &version)
{
    ui->label_version->setText(QStringLiteral("最新版本号:") + version);
}

void processDialog::setUrls(const QStringList &urls)
{
    m_retry = 0;
    m_urls = urls;
}

void processDialog::setDigest(const QString &md5)
{
    m_digest = md5;
}

QString processDialog::currentDownloadURL() const
{
    return UpdateRules::currentDownloadURL(m_retry, m_urls);
}

void processDialog::startDownload()
{
    // A second start while one runs would share m_abort and m_installerPath with the running
    // attempt.
    if (m_downloading)
        return;
    const QString url = currentDownloadURL();
    qDebug() << "currentDownloadURL==========" << url;
    // Without an address, or with a digest that UpdateRules::isDigest rejects, no transfer starts,
    // since the file could not be verified.
    if (url.isEmpty() || !UpdateRules::isDigest(m_digest)) {
        showFailure();
        return;
    }
    ui->label_3->setText(UpdateRules::downloadHint(AppConfig::current().downloadPage));
    ui->label_3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    m_installerPath = cacheFolder() + QLatin1Char('/') + UpdateRules::installerFileName(url);
    InstallerDownload::Job job;
    job.url = QUrl(url);
    job.path = m_installerPath;
    job.md5 = m_digest;
    job.stallMs = m_stallMs;
    // Reset before the worker starts, because a flag left set by a cancel would end the new
    // attempt at once.
    m_abort = false;
    m_downloading = true;
    // The number is taken on the dialog's thread and captured, so each callback compares it there
    // with the current m_attempt.
    const int attempt = ++m_attempt;
    m_worker = QtConcurrent::run([this, job, attempt] {
        QElapsedTimer since;
        since.start();
        qint64 lastDone = 0;
        qint64 lastTotal = -1;
        const auto post = [this, attempt](qint64 done, qint64 total) {
            QMetaObject::invokeMethod(
                this,
                [this, attempt, done, total] {
                    if (attempt == m_attempt)
                        downloadProgress_slots(done, total);
                },
                Qt::QueuedConnection);
        };
        const InstallerDownload::Result result
            = InstallerDownload::run(job, &m_abort, [&](qint64 done, qint64 total) {
                  lastDone = done;
                  lastTotal = total;
                  // Example: with chunks arriving every 10 ms, about one report in four is posted;
                  // the others only update lastDone and lastTotal.
                  if (since.elapsed() >= kProgressEveryMs) {
                      since.restart();
                      post(done, total);
                  }
              });
        // The last values are posted once more after the transfer, so the bar shows the final
        // count even when it fell between posts.
        post(lastDone, lastTotal);
        QMetaObject::invokeMethod(
            this,
            [this, attempt, result] {
                if (attempt == m_attempt)
                    downloadfinished_slots(result);
            },
            Qt::QueuedConnection);
    });
}

void processDialog::downloadProgress_slots(qlonglong received, qlonglong total)
{
    const UpdateRules::Bar bar = UpdateRules::bar(received, total);
    ui->progressBar->setRange(0, bar.maximum);
    ui->progressBar->setValue(bar.value);
}

void processDialog::downloadfinished_slots(const InstallerDownload::Result &result)
{
    m_downloading = false;
    if (result.outcome == InstallerDownload::Outcome::Ok) {
        // Ok means the file was verified and renamed, so the bar is filled whatever the last
        // progress showed.
        ui->progressBar->setValue(ui->progressBar->maximum());
        if (Installer::start(m_installerPath)) {
            emit sendclose();
            close();
        } else {
            showFailure();
        }
        return;
    }
    qWarning() << "installer download failed:" << int(result.outcome) << result.detail;
    // The rules see the count from before this failure: with two addresses, the first failure
    // passes 0 and 2.
    const int before = m_retry++;
    if (UpdateRules::retryAfterFailure(before, m_urls.size()))
        startDownload();
    else
        showFailure();
}

void processDialog::OpenUrl_slots(const QString &link)
{
    if (!link.isEmpty())
        openUrl(link);
}

void processDialog::on_pushButton_close_2_clicked()
{
    cancelDownload();
    emit sendclose();
    close();
}

void processDialog::showFailure()
{
    ui->label_3->setText(QString::fromUtf8(kFailed));
}

void processDialog::cancelDownload()
{
    m_abort = true;
    // This blocks the dialog's thread until the worker sees the flag, so no worker touches m_abort
    // after the dialog is gone.
    m_worker.waitForFinished();
    // Whatever the finished attempt still reports is no longer awaited.
    ++m_attempt;
    // Cleared so that startDownload can begin a new attempt afterwards.
    m_downloading = false;
}

void processDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/about/image/background.png"));
}
