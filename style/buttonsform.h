#ifndef BUTTONSFORM_H
#define BUTTONSFORM_H

#include <QWidget>

// A style-buttons panel the editor builds and keeps hidden.
class ButtonsForm : public QWidget
{
    Q_OBJECT

public:
    explicit ButtonsForm(QWidget *parent = nullptr);
};

#endif // BUTTONSFORM_H
