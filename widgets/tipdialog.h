#ifndef TIPDIALOG_H
#define TIPDIALOG_H

#include <QDialog>

namespace Ui {
class TipDialog;
}

// A yes/no question that the user can tell not to ask again; the flag lives
// as long as the dialog object.
class TipDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TipDialog(QWidget *parent = nullptr);
    ~TipDialog() override;

    void setText(const QString &text);
    QString text() const;
    bool isNoMoreTips() const { return m_noMoreTips; }

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void on_checkBox_stateChanged(int state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TipDialog *ui;
    bool m_noMoreTips = false;
};

#endif // TIPDIALOG_H
