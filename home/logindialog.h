#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include <QDialog>

namespace Ui {
class LoginDialog;
}

// The account dialog. One exists for the whole run; the home window owns it
// and hands it to the title bars. The account page is not embedded yet, so
// nothing reports a user: the dialog stays in its logged-out view.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Keeps the dialog open after the next login report.
    void setKeepOpen();
    bool keepOpen() const { return m_keepOpen; }

    // What the account page calls: a logged-in user (avatar address,
    // account string, user id), or the user's logout.
    void reportUser(const QString &photoUrl, const QString &userName, const QString &openid);
    void reportLogout();

Q_SIGNALS:
    void senduserphoto();
    void sendlogout();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_close_clicked();
    void recvlogout();
    void recvuserphoto();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setTitle(const QString &title);

    Ui::LoginDialog *ui;
    bool m_keepOpen = false;
};

#endif // LOGINDIALOG_H
