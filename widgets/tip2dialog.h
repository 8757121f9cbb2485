/*
 * Declares the one-button message dialog: its text and button caption are set before it is shown,
 * and its button or close button ends it as accepted or rejected.
 */
#ifndef TIP2DIALOG_H
#define TIP2DIALOG_H

#include <QDialog>

namespace Ui {
class Tip2Dialog;
}

// A message with one button ("知道了"). Dragged by its title.
class Tip2Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Tip2Dialog(QWidget *parent = nullptr);
    ~Tip2Dialog() override;

    void setText(const QString &text);
    QString text() const;
    // Replaces the button's caption when a message needs other wording.
    void setButtonText(const QString &text);

private Q_SLOTS:
    void on_pushButton_ok_2_clicked();
    void on_pushButton_close_3_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::Tip2Dialog *ui;
};

#endif // TIP2DIALOG_H
