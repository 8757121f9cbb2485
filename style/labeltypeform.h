#ifndef LABELTYPEFORM_H
#define LABELTYPEFORM_H

#include <QWidget>

namespace Ui {
class LabelTypeForm;
}

// A category caption of the template grid.
class LabelTypeForm : public QWidget
{
    Q_OBJECT
public:
    explicit LabelTypeForm(QWidget *parent = nullptr);
    ~LabelTypeForm() override;

    void setText(const QString &text);
    QString text() const;

private:
    Ui::LabelTypeForm *ui;
};

#endif // LABELTYPEFORM_H
