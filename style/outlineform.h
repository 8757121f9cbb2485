#ifndef OUTLINEFORM_H
#define OUTLINEFORM_H

#include <QWidget>

namespace Ui {
class OutlineForm;
}

// The outline section: colour, width and opacity of the current track's
// outline.
class OutlineForm : public QWidget
{
    Q_OBJECT

public:
    explicit OutlineForm(QWidget *parent = nullptr);
    ~OutlineForm() override;

    void refreshFromStyle();

Q_SIGNALS:
    void sendstylechange();

private:
    Ui::OutlineForm *ui;
};

#endif // OUTLINEFORM_H
