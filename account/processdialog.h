#ifndef PROCESSDIALOG_H
#define PROCESSDIALOG_H

#include <QDialog>
#include <QFuture>
#include <QStringList>

#include <atomic>

#include "account/installerdownload.h"

namespace Ui {
class processDialog;
}

// The installer download of the update dialog: fetches the new version's
// installer with progress, checks its MD5, starts it and asks the program to
// close, only when it really started. A failed attempt is tried once more
// (per address); the close button cancels the transfer.
class processDialog : public QDialog
{
    Q_OBJECT

public:
    explicit processDialog(QWidget *parent = nullptr);
    // Cancels a running download and waits for it.
    ~processDialog() override;

    void setVersion(const QString &version);
    // New addresses: the retry counter starts again.
    void setUrls(const QStringList &urls);
    // The installer's MD5 (32 hexadecimal digits); nothing runs without it.
    void setDigest(const QString &md5);
    QString currentDownloadURL() const;
    // Starts an attempt and returns at once; nothing while one runs.
    void startDownload();

    // An attempt ends when no byte arrived for this long.
    void setStallLimit(int ms) { m_stallMs = ms; }
    bool isDownloading() const { return m_downloading; }
    int retryCounter() const { return m_retry; }
    // Where the installer of the current address goes.
    QString installerPath() const { return m_installerPath; }
    // The per-user folder holding update files.
    static QString cacheFolder();

Q_SIGNALS:
    void sendclose();

public Q_SLOTS:
    void downloadProgress_slots(qlonglong received, qlonglong total);
    void downloadfinished_slots(const InstallerDownload::Result &result);
    void OpenUrl_slots(const QString &link);

private Q_SLOTS:
    void on_pushButton_close_2_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFailure();
    void cancelDownload();

    Ui::processDialog *ui;
    bool m_downloading = false;
    QString m_installerPath;
    int m_retry = 0;
    QStringList m_urls;
    QString m_digest;
    int m_stallMs = 120000;
    std::atomic_bool m_abort{false};
    // Results of an attempt this dialog no longer waits for are dropped.
    int m_attempt = 0;
    QFuture<void> m_worker;
};

#endif // PROCESSDIALOG_H
