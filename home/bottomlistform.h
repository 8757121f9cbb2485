#ifndef BOTTOMLISTFORM_H
#define BOTTOMLISTFORM_H

#include <QPair>
#include <QWidget>

class BottomList;
class BottomsegForm;
class QScrollBar;
class ThumbnailLoader;

namespace Ui {
class BottomlistForm;
}

// The home window's drafts strip: the tiles of Global::m_historylist in a
// row that pages by four tiles with the arrow buttons; without drafts a hint
// picture and text instead.
class BottomlistForm : public QWidget
{
    Q_OBJECT

public:
    explicit BottomlistForm(QWidget *parent = nullptr);
    ~BottomlistForm() override;

    // Lays the tiles out in the list's order: tiles already in place stay,
    // those of freed records leave, new ones come in; every tile is bound
    // again and asks for its picture, the tiles in view first.
    void refresh();

    bool isEmptyList() const { return m_empty; }
    BottomList *tileRow() const;
    QScrollBar *scrollBar() const;
    ThumbnailLoader *loader() const { return m_loader; }

private Q_SLOTS:
    void on_pushButton_left_clicked();
    void on_pushButton_right_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // First and last index of the tiles in view, one more on each side.
    QPair<int, int> tilesInView(int count) const;
    // The tiles coming into view get their forms.
    void buildTilesInView();
    void requestThumbnails(const QList<BottomsegForm *> &tiles);
    int firstTileWidth() const;

    Ui::BottomlistForm *ui;
    bool m_empty = true;
    ThumbnailLoader *m_loader;
};

#endif // BOTTOMLISTFORM_H
