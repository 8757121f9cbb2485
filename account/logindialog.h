#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include <QDialog>
#include <QFuture>
#include <QUrl>

#include <atomic>
#include <memory>

#include "account/pagedownload.h"

class QWebChannel;
class QWebEngineView;
class bridge;

namespace Ui {
class LoginDialog;
}

// The account dialog. One exists for the whole run; the home window owns it
// and hands it to the title bars. It loads the account page at once, so a
// still valid login is reported while the dialog is hidden; the page reports
// through the "bridge_name" object of its web channel and asks it for
// actions: "history" offers "后退" back to the account page, "download"
// saves a subtitle file where the user chooses. That download runs on a pool
// thread and is told when it ends; a newer download, closing the dialog or
// destroying it gives it up untold.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Keeps the dialog open after the next login report.
    void setKeepOpen();
    bool keepOpen() const { return m_keepOpen; }

    // What the account page reports: a logged-in user (avatar address,
    // account string, user id), or the user's logout.
    void reportUser(const QString &photoUrl, const QString &userName, const QString &openid);
    void reportLogout();

    // The account site's login page.
    static QUrl accountPageUrl();
    // Reloads the page the view shows (the account page or where the user
    // went from it).
    void reloadPage();
    QWebEngineView *view() const;
    bridge *pageBridge() const { return m_bridge; }

    // A page download ends when no byte arrived for this long.
    void setDownloadStallLimit(int ms) { m_downloadStallMs = ms; }

Q_SIGNALS:
    void senduserphoto();
    void sendlogout();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_close_clicked();
    void recvlogout();
    void recvuserphoto();
    void on_pushButton_2_clicked();
    void recvaction(QString action, QString url, QString name);
    void on_pushButton_3_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setTitle(const QString &title);
    void loadAccountPage();
    void downloadSubtitle(const QString &url, const QString &name);
    void startDownload(const QUrl &url, const QString &path);
    void downloadFinished(const PageDownload::Result &result);
    void giveUpDownload();

    Ui::LoginDialog *ui;
    QWebChannel *m_channel;
    bridge *m_bridge;
    bool m_keepOpen = false;
    int m_downloadStallMs = 30000;
    // The flag of the download this dialog waits for; a given-up one keeps
    // its own, set, and its result is dropped.
    std::shared_ptr<std::atomic_bool> m_downloadAbort;
    QFuture<void> m_download;
};

#endif // LOGINDIALOG_H
