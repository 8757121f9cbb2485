#ifndef HELPFORM_H
#define HELPFORM_H

#include <QWidget>

namespace Ui {
class HelpForm;
}

// How to reach the maker: FAQ and feedback pages, support e-mail and the
// chat account with its QR picture. Dragged by its title.
class HelpForm : public QWidget
{
    Q_OBJECT

public:
    explicit HelpForm(QWidget *parent = nullptr);
    ~HelpForm() override;

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::HelpForm *ui;
};

#endif // HELPFORM_H
