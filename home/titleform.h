#ifndef TITLEFORM_H
#define TITLEFORM_H

#include <QPointer>
#include <QWidget>

class LoginDialog;
class QAction;
class QMenu;

namespace Ui {
class TitleForm;
}

// The home window's title bar: icon and name, the "菜单" button with its
// drop-down menu, the version and the round login button that shows the
// user's avatar. The menu entries only emit signals; the home window opens
// the boxes.
class TitleForm : public QWidget
{
    Q_OBJECT

public:
    explicit TitleForm(QWidget *parent = nullptr);
    ~TitleForm() override;

    void setLoginDialog(LoginDialog *dialog);

    // The menu's style sheet at the scale; the language submenu has the same.
    static QString menuStyleSheet(float scale);

    QMenu *menu() const { return m_menu; }
    QMenu *languageMenu() const { return m_languageMenu; }

Q_SIGNALS:
    void senddisplayAbout();
    void sendfanyi();
    void sendhelp();
    void sendhecheng();

public Q_SLOTS:
    void usercourse();
    void userfeedback();
    void aboutproduct();
    void fanyi();
    void hecheng();
    void recvuserphoto();
    void recvlogout();

private Q_SLOTS:
    void on_pushButton_login_clicked();
    void on_pushButton_2_clicked();

private:
    Ui::TitleForm *ui;
    QMenu *m_menu = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_courseAction = nullptr;
    QAction *m_fanyiAction = nullptr;
    QAction *m_hechengAction = nullptr;
    QMenu *m_languageMenu = nullptr;
    QAction *m_chineseAction = nullptr;
    QAction *m_englishAction = nullptr;
    QPointer<LoginDialog> m_Logindialog;
};

#endif // TITLEFORM_H
