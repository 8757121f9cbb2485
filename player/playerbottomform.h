#ifndef PLAYERBOTTOMFORM_H
#define PLAYERBOTTOMFORM_H

#include <QString>
#include <QWidget>

namespace Ui {
class PlayerBottomForm;
}

// The transport bar under the video: times, the time slider (a click jumps
// to the clicked point), back and forward 5 s, play/pause and full screen.
class PlayerBottomForm : public QWidget
{
    Q_OBJECT
public:
    explicit PlayerBottomForm(QWidget *parent = nullptr);
    ~PlayerBottomForm() override;

    void setCurrentTime(int ms);
    void setTotalTime(int ms);
    // 1 shows the play icon, any other value the pause icon.
    void setPlayIcon(int kind);
    void setFullScreenIcon(bool fullScreen);

    int totalTime() const { return totalMs; }
    int currentTime() const { return currentMs; }
    bool isSliderPressed() const { return sliderPressed; }

signals:
    void sig_lastBtnClicked();
    void sig_playBtnClicked();
    void sig_stopBtnClicked();
    void sig_nextBtnClicked();
    void sig_volumeBtnClicked(int);
    void sig_playorderBtnClicked();
    void sig_curtimeSliderPressed();
    void sig_curtimeSliderReleased();
    void sig_curtimeSliderMoved(int);
    void sig_volumePliderMoved(int);
    void sig_showmax();

public slots:
    void slot_curtimeSliderPressed();
    void on_m_curtime_slider_sliderPressed();
    void slot_curtimeSliderReleased();
    void on_m_curtime_slider_sliderReleased();
    void slot_curtimeSliderMoved(int value);
    void on_m_curtime_slider_sliderMoved(int value);
    void recvvalue(int value);
    void on_m_play_btn_clicked();
    void on_pushButton_next_clicked();
    void on_pushButton_pre_clicked();
    void on_pushButton_showmax_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void seekToSliderValue(int value);

    Ui::PlayerBottomForm *ui;
    int totalMs = 0;
    bool sliderPressed = false;
    int currentMs = 0;
};

#endif // PLAYERBOTTOMFORM_H
