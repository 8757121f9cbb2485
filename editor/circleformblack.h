#ifndef CIRCLEFORMBLACK_H
#define CIRCLEFORMBLACK_H

#include <QWidget>

namespace Ui {
class Circleformblack;
}

// The dark rounded panel under the player that frames the editor's text box.
class Circleformblack : public QWidget
{
    Q_OBJECT

public:
    explicit Circleformblack(QWidget *parent = nullptr);
    ~Circleformblack() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::Circleformblack *ui;
};

#endif // CIRCLEFORMBLACK_H
