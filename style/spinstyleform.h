/*
 * Declares the arrow pair. Its click slots are named after the designer's buttons, so setupUi's
 * auto-connection binds them, and they turn into sendup and senddown.
 */
#ifndef SPINSTYLEFORM_H
#define SPINSTYLEFORM_H

#include <QWidget>

namespace Ui {
class SpinStyleForm;
}

// The up and down arrows beside a style slider.
class SpinStyleForm : public QWidget
{
    Q_OBJECT

public:
    explicit SpinStyleForm(QWidget *parent = nullptr);
    ~SpinStyleForm() override;

Q_SIGNALS:
    void sendup();
    void senddown();

private Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::SpinStyleForm *ui;
};

#endif // SPINSTYLEFORM_H
