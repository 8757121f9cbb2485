/*
 * The template grid over Global::m_listinfo, built from a pool of MobanItemForm thumbnails, one
 * caption per category and its own scroll bar, all placed by MobanGridGeometry. showAllTypes hides
 * the whole pool, asks the geometry for a layout at the scroll bar's value, and reuses hidden
 * items for each place, so widgets are recycled rather than recreated. The bar and the wheel
 * change the value, and valueChanged lays the grid out again; showType only sets the value. The
 * refresh button beside the last category reloads the user's templates through
 * CustomMobanThread::singlerun on this thread.
 */
#include "style/listmobanform.h"
#include "ui_listmobanform.h"

#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtDebug>

#include "core/global.h"
#include "core/uilook.h"
#include "style/custommobanthread.h"
#include "style/labeltypeform.h"
#include "style/mobanitem.h"
#include "style/mobanitemform.h"

ListMobanForm::ListMobanForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::ListMobanForm), m_scrollBar(new QScrollBar(Qt::Vertical, this)),
      m_refresh(new QPushButton(this)), m_CustomMobanThread(new CustomMobanThread)
{
    ui->setupUi(this);
    m_scrollBar->setPageStep(50);
    m_scrollBar->setSingleStep(50);
    // The range stays empty until the first layout sets a maximum.
    m_scrollBar->setRange(0, 0);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &ListMobanForm::slotValueChanged);
    m_scrollBar->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:rgba(0,0,0,0%);width:%2px;min-width:6px;max-width:6px;"
                       "margin:0;}QScrollBar::handle:vertical{background:%1;min-height:30px;margin:0px 0px 0px "
                       "0px;border-radius:2px;border:none;}QScrollBar::add-page:vertical,QScrollBar::sub-page:"
                       "vertical{background:rgba(43,43,46,100%);}")
            .arg(QStringLiteral("rgba(85,85,92,50%)"))
            .arg(scaled(3)));

    // Captions are made once, one per category, and after that only moved, shown or hidden; the
    // last category's caption carries the refresh button.
    for (int i = 0; i < MobanGridGeometry::kCategories; ++i) {
        auto *caption = new LabelTypeForm(this);
        caption->setFixedSize(scaled(100), scaled(40));
        caption->hide();
        m_captions.append(caption);
    }

    m_refresh->setObjectName(QStringLiteral("pushButton_refresh"));
    m_refresh->setMinimumSize(scaled(22), scaled(22));
    m_refresh->setMaximumSize(scaled(22), scaled(22));
    m_refresh->setToolTip(QStringLiteral("刷新"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/editor/image/right/customerrefresh.png);color:#b2b2b2;}"
        "QPushButton:hover{border-image: url(:/editor/image/right/customerrefresh.png);}"
        "QPushButton:pressed{border-image: url(:/editor/image/right/customerrefresh1.png);}"
        "QPushButton:disabled{border-image: url(:/editor/image/right/customerrefresh.png);}"
        "QPushButton:focus{outline: none;}"));
    m_refresh->hide();
    connect(m_refresh, &QPushButton::clicked, this, &ListMobanForm::customer_refresh_clicked);
}

ListMobanForm::~ListMobanForm()
{
    // The thread has no parent, so it is deleted here; its destructor sets the abort flag and
    // waits.
    delete m_CustomMobanThread;
    delete ui;
}

MobanGridGeometry ListMobanForm::geometry() const
{
    MobanGridGeometry g;
    // Caption height comes from the first caption, so the captions must exist before any layout.
    g.captionHeight = m_captions.first()->height();
    g.rowHeight = scaled(68);
    g.columnWidth = scaled(168);
    return g;
}

MobanItemForm *ListMobanForm::addItem(mobanitem *record)
{
    MobanItemForm *item = nullptr;
    for (MobanItemForm *candidate : qAsConst(m_pool)) {
        // An item hidden to this widget is free; showAllTypes hides the pool first, so items are
        // reused in pool order and the pool grows only when a layout has more places than any
        // before.
        if (!candidate->isVisibleTo(this)) {
            item = candidate;
            break;
        }
    }
    if (!item) {
        item = new MobanItemForm(this);
        // Connected only when the item is made, so reused items forward sendindex once.
        connect(item, &MobanItemForm::sendindex, this, &ListMobanForm::sendindex);
        m_pool.append(item);
    }
    item->setItem(record);
    item->resize(scaled(168), scaled(68));
    item->show();
    item->raise();
    return item;
}

void ListMobanForm::showAllTypes(int)
{
    const MobanGridGeometry g = geometry();
    for (MobanItemForm *item : qAsConst(m_pool)) {
        item->resize(g.columnWidth, g.rowHeight);
        item->hide();
    }
    QVector<int> typenums;
    typenums.reserve(Global::m_listinfo.size());
    for (int i = 0; i < Global::m_listinfo.size(); ++i) {
        mobanitem *record = Global::m_listinfo.at(i);
        // Each record's index is set to its list position on every layout.
        record->index = i;
        typenums.append(record->typenum);
    }
    // The layout depends on both the current scroll value and this widget's height.
    const MobanGridGeometry::Layout layout = g.layout(typenums, m_scrollBar->value(), height());

    for (int category = 0; category < MobanGridGeometry::kCategories; ++category) {
        LabelTypeForm *caption = m_captions.at(category);
        const MobanGridGeometry::Caption &place = layout.captions[category];
        const bool custom = category == MobanGridGeometry::kCategories - 1;
        if (place.visible) {
            caption->setText(MobanGridGeometry::caption(category));
            caption->move(0, place.y);
            caption->show();
            if (custom) {
                // The y works out to place.y plus half of scaled(18); at scale 1, a caption at 40
                // puts the button at (100, 49).
                m_refresh->move(scaled(100), place.y - (-scaled(18)) / 2);
                m_refresh->show();
                m_refresh->raise();
            }
        } else {
            caption->hide();
            if (custom)
                m_refresh->hide();
        }
    }
    for (const MobanGridGeometry::Place &place : layout.places)
        addItem(Global::m_listinfo.at(place.record))->move(place.x, place.y);

    m_scrollBar->move(width() - m_scrollBar->width(), 0);
    m_scrollBar->resize(m_scrollBar->width(), height());
    // The page step follows the height, so a page click scrolls one view.
    m_scrollBar->setPageStep(height());
    if (!layout.scrollBarVisible) {
        // Blocked so that resetting to zero doesn't re-enter showAllTypes through
        // slotValueChanged.
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setMaximum(0);
        m_scrollBar->setValue(0);
        m_scrollBar->hide();
    } else {
        // A value the new maximum clamps lays the grid out again.
        m_scrollBar->setMaximum(layout.scrollMaximum);
        m_scrollBar->show();
        m_scrollBar->raise();
    }
}

void ListMobanForm::showType(const QString &caption)
{
    const int category = MobanGridGeometry::categoryOf(caption);
    // Caption text that names no category does nothing.
    if (category < 0)
        return;
    QVector<int> typenums;
    for (const mobanitem *record : qAsConst(Global::m_listinfo))
        typenums.append(record->typenum);
    // The layout comes from valueChanged; a value equal to the current one, after clamping, emits
    // nothing and lays nothing out.
    m_scrollBar->setValue(geometry().captionPosition(typenums, category));
}

void ListMobanForm::slotValueChanged(int)
{
    showAllTypes(0);
}

void ListMobanForm::customer_refresh_clicked()
{
    qDebug() << "ListMobanForm::customer_refresh_clicked";
    // A second refresh inside the first would reuse the running request.
    m_refresh->setEnabled(false);
    // singlerun blocks here until the list and its pictures are fetched, and the layout that
    // follows shows the replaced records.
    m_CustomMobanThread->singlerun();
    m_refresh->setEnabled(true);
    showAllTypes(m_scrollBar->value());
}

void ListMobanForm::wheelEvent(QWheelEvent *event)
{
    // The value drops by the wheel delta and the bar clamps it; one downward notch (y = -120)
    // scrolls down 120 pixels.
    m_scrollBar->setValue(m_scrollBar->value() - event->angleDelta().y());
    event->accept();
}

void ListMobanForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(31, 31, 33));
}
