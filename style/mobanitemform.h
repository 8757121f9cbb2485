#ifndef MOBANITEMFORM_H
#define MOBANITEMFORM_H

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class mobanitem;

namespace Ui {
class MobanItemForm;
}

// One thumbnail of the template grid. It holds its record weakly: a record
// the list dropped meanwhile sends nothing when clicked.
class MobanItemForm : public QWidget
{
    Q_OBJECT
public:
    explicit MobanItemForm(QWidget *parent = nullptr);
    ~MobanItemForm() override;

    // Re-sets the picture only when its path or the file changed, as every
    // wheel step lays the grid out again.
    void setItem(mobanitem *record);
    mobanitem *item() const { return m_item; }

Q_SIGNALS:
    // The record's position in the list at the moment of the click.
    void sendindex(int index);

private Q_SLOTS:
    void on_pushButton_clicked();

private:
    Ui::MobanItemForm *ui;
    QPointer<mobanitem> m_item;
    QString m_shownPath;
    QDateTime m_shownTime;
};

#endif // MOBANITEMFORM_H
