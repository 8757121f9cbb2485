/*
 * An empty widget that hides itself when built.
 */
#include "style/buttonsform.h"

ButtonsForm::ButtonsForm(QWidget *parent)
    : QWidget(parent)
{
    hide();
}
