#ifndef INPUTAUTOFORM_H
#define INPUTAUTOFORM_H

#include <QWidget>

namespace Ui {
class InputAutoForm;
}

// Asked after a video was opened without subtitles: generate them, or
// import a one-language or two-language subtitle file. It only emits; the
// editor does the work.
class InputAutoForm : public QWidget
{
    Q_OBJECT

public:
    explicit InputAutoForm(QWidget *parent = nullptr);
    ~InputAutoForm() override;

Q_SIGNALS:
    void sendautosub();
    void sendopensub();
    void senddoubleopensub();

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::InputAutoForm *ui;
};

#endif // INPUTAUTOFORM_H
