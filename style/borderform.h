#ifndef BORDERFORM_H
#define BORDERFORM_H

#include <QWidget>

namespace Ui {
class BorderForm;
}

// The background box section: fit to the picture width or to the text,
// and, without a border picture, the box colour and opacity.
class BorderForm : public QWidget
{
    Q_OBJECT

public:
    explicit BorderForm(QWidget *parent = nullptr);
    ~BorderForm() override;

    void refresh();

Q_SIGNALS:
    void sendstylechange();

private Q_SLOTS:
    void on_pushButton_screen_clicked();
    void on_pushButton_sub_clicked();

private:
    void showFit(bool toSubtitle);
    void fit(bool toSubtitle);

    Ui::BorderForm *ui;
};

#endif // BORDERFORM_H
