#ifndef LISTMOBANFORM_H
#define LISTMOBANFORM_H

#include <QList>
#include <QWidget>

#include "style/mobangridgeometry.h"

class CustomMobanThread;
class LabelTypeForm;
class MobanItemForm;
class QPushButton;
class QScrollBar;
class mobanitem;

namespace Ui {
class ListMobanForm;
}

// The template grid: thumbnails of the shared template list by category,
// two a row, laid out only when asked, scrolled in whole rows and captions.
// A refresh beside "自定义" fetches the user's own templates again.
class ListMobanForm : public QWidget
{
    Q_OBJECT
public:
    explicit ListMobanForm(QWidget *parent = nullptr);
    ~ListMobanForm() override;

    // Lays out every category from the scroll bar's value.
    void showAllTypes(int unused = 0);
    // Scrolls so that the caption comes to the top.
    void showType(const QString &caption);
    MobanItemForm *addItem(mobanitem *record);

    QScrollBar *scrollBar() const { return m_scrollBar; }
    QPushButton *refreshButton() const { return m_refresh; }
    LabelTypeForm *captionLabel(int category) const { return m_captions.at(category); }
    const QList<MobanItemForm *> &pool() const { return m_pool; }
    MobanGridGeometry geometry() const;

Q_SIGNALS:
    void sendindex(int index);

public Q_SLOTS:
    void slotValueChanged(int value);
    void customer_refresh_clicked();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::ListMobanForm *ui;
    QScrollBar *m_scrollBar;
    QList<MobanItemForm *> m_pool;
    QList<LabelTypeForm *> m_captions;
    QPushButton *m_refresh;
    CustomMobanThread *m_CustomMobanThread;
};

#endif // LISTMOBANFORM_H
