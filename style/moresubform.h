#ifndef MORESUBFORM_H
#define MORESUBFORM_H

#include <QWidget>

namespace Ui {
class MoreSubForm;
}

// The track selector of a two-language subtitle: "轨道1" and "轨道2".
class MoreSubForm : public QWidget
{
    Q_OBJECT

public:
    explicit MoreSubForm(QWidget *parent = nullptr);
    ~MoreSubForm() override;

Q_SIGNALS:
    void sendCurrentSubIndex(int index);

public Q_SLOTS:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void select(int index);

    Ui::MoreSubForm *ui;
};

#endif // MORESUBFORM_H
