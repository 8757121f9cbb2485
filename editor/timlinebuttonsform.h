#ifndef TIMLINEBUTTONSFORM_H
#define TIMLINEBUTTONSFORM_H

#include <QWidget>

class TipDialog;

namespace Ui {
class TimlineButtonsForm;
}

// The button strip at the top of the timeline: every button only emits a
// signal; the one decision here is the warning before splitting
// multi-line subtitles.
class TimlineButtonsForm : public QWidget
{
    Q_OBJECT

public:
    explicit TimlineButtonsForm(QWidget *parent = nullptr);
    ~TimlineButtonsForm() override;

    // Move-all mode off, with the button's mode-off look.
    void resetallmove();

    // The question asked before a split of multi-line subtitles.
    TipDialog *tipDialog() const { return m_tipDialog; }

signals:
    void sendAdd();
    void sendDel();
    void sendsplit();
    void sendpre();
    void sendnext();
    void sendscale(int);
    void sendrepaint();
    void sendundo();
    void sendredo();

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void on_pushButton_4_clicked();
    void on_pushButton_time_add_clicked();
    void on_pushButton_time_split_clicked();
    void on_pushButton_time_pre_clicked();
    void on_pushButton_time_next_clicked();
    void on_pushButton_time_del_clicked();
    void on_pushButton_allmove_clicked();
    void on_pushButton_undo_clicked();
    void on_pushButton_redo_clicked();
    void recvslottime(const QString &time);
    void recvsegtime(const QString &start, const QString &end);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setAllMoveLook(bool on);

    Ui::TimlineButtonsForm *ui;
    TipDialog *m_tipDialog;
};

#endif // TIMLINEBUTTONSFORM_H
