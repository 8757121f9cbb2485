#ifndef FFANYIDIALOG_H
#define FFANYIDIALOG_H

#include <QDialog>
#include <QPointer>

class LoginDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;

// The subtitle-file translation window, run modally by its owner. The
// translation job itself comes with the speech subsystem.
class FfanyiDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FfanyiDialog(QWidget *parent = nullptr);

    // Progress 0, cancel disabled, path field and both panes emptied.
    void resetDialog();
    // The account dialog for the window's own login prompt.
    void setLoginDialog(LoginDialog *dialog);
    LoginDialog *loginDialog() const { return m_loginDialog; }

    QLineEdit *pathField() const { return m_path; }
    QTextBrowser *sourcePane() const { return m_source; }
    QTextBrowser *translationPane() const { return m_translation; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LoginDialog> m_loginDialog;
    QLineEdit *m_path;
    QTextBrowser *m_source;
    QTextBrowser *m_translation;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
};

#endif // FFANYIDIALOG_H
