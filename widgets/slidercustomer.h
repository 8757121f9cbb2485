#ifndef SLIDERCUSTOMER_H
#define SLIDERCUSTOMER_H

#include <QSlider>

// A slider that the mouse wheel neither moves nor passes through, so
// turning the wheel over a panel of sliders changes no value by accident.
class slidercustomer : public QSlider
{
    Q_OBJECT

public:
    explicit slidercustomer(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

#endif // SLIDERCUSTOMER_H
