#ifndef UPGRADEDIALOG_H
#define UPGRADEDIALOG_H

#include <QDialog>

class QLabel;
class QPushButton;

// The update dialog, run modally. It emits sendclose() when the program must
// end because an installer was started; the update check comes with the
// home subsystem, until then it only tells the running version.
class UpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpgradeDialog(QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }

Q_SIGNALS:
    void sendclose();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message;
    QPushButton *m_close;
};

#endif // UPGRADEDIALOG_H
