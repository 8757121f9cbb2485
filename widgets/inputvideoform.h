#ifndef INPUTVIDEOFORM_H
#define INPUTVIDEOFORM_H

#include <QWidget>

namespace Ui {
class InputvideoForm;
}

// Asked after subtitles were opened without video: import the video too.
class InputvideoForm : public QWidget
{
    Q_OBJECT

public:
    explicit InputvideoForm(QWidget *parent = nullptr);
    ~InputvideoForm() override;

Q_SIGNALS:
    void sendopenvideo();

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::InputvideoForm *ui;
};

#endif // INPUTVIDEOFORM_H
