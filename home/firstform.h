#ifndef FIRSTFORM_H
#define FIRSTFORM_H

#include <QWidget>

namespace Ui {
class FirstForm;
}

// The window the program opens on.
class FirstForm : public QWidget
{
    Q_OBJECT

public:
    explicit FirstForm(QWidget *parent = nullptr);
    ~FirstForm() override;

    // The UI scale: the smaller of the two logical DPI values divided by 96.
    static float scaleForDpi(int dpiX, int dpiY);

private Q_SLOTS:
    void on_pushButton_close_clicked();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fillPaths();

    Ui::FirstForm *ui;
};

#endif // FIRSTFORM_H
