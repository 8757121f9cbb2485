#include "widgets/slidercustomer.h"

#include <QWheelEvent>

slidercustomer::slidercustomer(QWidget *parent)
    : QSlider(parent)
{
}

void slidercustomer::wheelEvent(QWheelEvent *event)
{
    // Accepted, so the scroll area behind does not scroll either.
    event->accept();
}
