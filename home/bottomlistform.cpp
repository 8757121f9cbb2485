/*
 * Shows the drafts of Global::m_historylist as a scrollable row of tiles with paging arrows, or a
 * hint picture and text when there are none. refresh() binds each record's tile, lets the row
 * reorder them, builds the forms of the tiles near the view and asks the loader for thumbnails,
 * nearest first. Scrolling and resizing build more forms as tiles come into view.
 */
#include "home/bottomlistform.h"
#include "ui_bottomlistform.h"

#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include "core/global.h"
#include "home/bottomlist.h"
#include "home/bottomsegform.h"
#include "home/draftrules.h"
#include "home/historyrecord.h"
#include "home/thumbnailloader.h"

namespace {

QString arrowStyle(const char *picture)
{
    // The picture name goes into a resource path under :/first/svg/.
    return QStringLiteral("QPushButton{border-image: url(:/first/svg/%1);color:#b2b2b2;}"
                          "QPushButton:focus{outline: none;}")
        .arg(QLatin1String(picture));
}

// Gap between two tiles in the row.
constexpr int kTileGap = 20;

} // namespace

BottomlistForm::BottomlistForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::BottomlistForm), m_loader(new ThumbnailLoader(this))
{
    ui->setupUi(this);
    resize(scaled(560), scaled(108));
    ui->pushButton_left->setFixedSize(scaled(10), scaled(24));
    ui->pushButton_right->setFixedSize(scaled(10), scaled(24));
    ui->pushButton_left->setStyleSheet(arrowStyle("leftjiantou.png"));
    ui->pushButton_right->setStyleSheet(arrowStyle("rightjiantou.png"));
    ui->pushButton_left->setCursor(Qt::PointingHandCursor);
    ui->pushButton_right->setCursor(Qt::PointingHandCursor);
    ui->scrollArea->viewport()->setStyleSheet(QStringLiteral("background-color:transparent;"));
    ui->scrollAreaWidgetContents->setGeometry(0, 0, scaled(520), scaled(108));
    ui->horizontalLayout_2->setSpacing(scaled(6));
    const int margin = scaled(6);
    ui->horizontalLayout_2->setContentsMargins(margin, margin, margin, margin);
    // One sheet on the row styles every tile, so each tile needs no sheet of its own.
    ui->widget->setStyleSheet(BottomsegForm::rowStyleSheet(Global::m_scale));
    // The arrows stay hidden until refresh() finds drafts.
    ui->pushButton_left->hide();
    ui->pushButton_right->hide();
    connect(scrollBar(), &QScrollBar::valueChanged, this, &BottomlistForm::buildTilesInView);
}

BottomlistForm::~BottomlistForm()
{
    delete ui;
}

BottomList *BottomlistForm::tileRow() const
{
    return ui->widget;
}

QScrollBar *BottomlistForm::scrollBar() const
{
    return ui->scrollArea->horizontalScrollBar();
}

void BottomlistForm::refresh()
{
    // m_empty decides whether paintEvent() draws the hint, and update() repaints it.
    m_empty = Global::m_historylist.isEmpty();
    ui->pushButton_left->setVisible(!m_empty);
    ui->pushButton_right->setVisible(!m_empty);
    update();

    QList<QWidget *> row;
    QList<BottomsegForm *> tiles;
    row.reserve(Global::m_historylist.size());
    tiles.reserve(Global::m_historylist.size());
    for (historyrecord *record : qAsConst(Global::m_historylist)) {
        BottomsegForm *tile = record->tile;
        // Records without a tile are left out of the row.
        if (!tile)
            continue;
        // Binding again on each refresh shows renamed display names.
        tile->setRecord(record);
        row.append(tile);
        tiles.append(tile);
    }
    ui->widget->setTiles(row);
    buildTilesInView();
    requestThumbnails(tiles);
}

QPair<int, int> BottomlistForm::tilesInView(int count) const
{
    // The row's geometry may not be laid out yet: the tiles in view follow
    // from the scroll position and the fixed tile width. The strip's own
    // width stands for the viewport until that has its size.
    const int step = scaled(112) + kTileGap;
    const int value = scrollBar()->value();
    const int view = qMax(ui->scrollArea->viewport()->width(), width());
    const int first = qMax(0, value / step - 1);
    // With no tiles, last is -1 and callers' loops run zero times.
    const int last = qMin(count - 1, (value + view) / step + 1);
    return qMakePair(first, last);
}

void BottomlistForm::buildTilesInView()
{
    // Counts the row's widgets, not the history list, so skipped records cannot shift the indexes.
    const QList<QWidget *> tiles = ui->widget->tiles();
    const QPair<int, int> view = tilesInView(tiles.size());
    for (int i = view.first; i <= view.second; ++i) {
        if (auto *tile = qobject_cast<BottomsegForm *>(tiles.at(i)))
            tile->build();
    }
}

void BottomlistForm::requestThumbnails(const QList<BottomsegForm *> &tiles)
{
    if (tiles.isEmpty())
        return;
    const QPair<int, int> view = tilesInView(tiles.size());
    auto ask = [this](BottomsegForm *tile, bool urgent) {
        // The picture may arrive after the tile is deleted; the QPointer turns null and the
        // picture is dropped.
        QPointer<BottomsegForm> target(tile);
        m_loader->request(tile, tile->thumbnailPath(), tile->thumbnailSize(), urgent,
                          [target](const QPixmap &picture) {
                              if (target)
                                  target->setThumbnail(picture);
                          });
    };
    // Tiles in view go first as urgent; the loop below asks every other tile once, non-urgent.
    for (int i = view.first; i <= view.second; ++i)
        ask(tiles.at(i), true);
    for (int i = 0; i < tiles.size(); ++i) {
        if (i < view.first || i > view.second)
            ask(tiles.at(i), false);
    }
}

int BottomlistForm::firstTileWidth() const
{
    // Callers check that the list is not empty first; a record without a tile uses the unbuilt
    // tile width.
    const historyrecord *record = Global::m_historylist.first();
    return record->tile ? record->tile->width() : scaled(112);
}

void BottomlistForm::on_pushButton_left_clicked()
{
    if (Global::m_historylist.isEmpty())
        return;
    scrollBar()->setValue(DraftRules::pageLeft(scrollBar()->value(), firstTileWidth()));
}

void BottomlistForm::on_pushButton_right_clicked()
{
    if (Global::m_historylist.isEmpty())
        return;
    scrollBar()->setValue(DraftRules::pageRight(scrollBar()->value(), firstTileWidth(), scrollBar()->maximum()));
}

void BottomlistForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider strip can bring more tiles into view.
    buildTilesInView();
}

void BottomlistForm::paintEvent(QPaintEvent *)
{
    // With drafts the tiles draw themselves and nothing is painted here.
    if (!m_empty)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The hint picture is stretched over the whole strip, and the text is centred under it from
    // scaled(80) down.
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/first/svg/bottom1.png")));
    painter.setPen(QPen(QColor(178, 178, 178, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawText(QRect(0, scaled(80), width(), height()), Qt::AlignHCenter | Qt::TextWordWrap,
                     QStringLiteral("编辑草稿会自动保存"));
}
