#include "player/videtopform.h"
#include "ui_videtopform.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <QVector>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/global.h"
#include "player/overlayplacement.h"
#include "player/subtitlerenderer.h"

videtopform *videtopform::instance = nullptr;

namespace {

// The few libxcb calls needed to ask whether a compositing manager owns the
// screen's "_NET_WM_CM_S<n>" selection; libxcb is loaded at run time because
// the program links no X11 library itself.
struct XcbCookie {
    unsigned int sequence;
};
struct XcbReply {
    uint8_t responseType;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t value; // the atom or the owner window
};

class CompositorProbe
{
public:
    CompositorProbe()
    {
        m_lib = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!m_lib)
            return;
        auto connect = reinterpret_cast<void *(*)(const char *, int *)>(dlsym(m_lib, "xcb_connect"));
        auto hasError = reinterpret_cast<int (*)(void *)>(dlsym(m_lib, "xcb_connection_has_error"));
        auto internAtom = reinterpret_cast<XcbCookie (*)(void *, uint8_t, uint16_t, const char *)>(
            dlsym(m_lib, "xcb_intern_atom"));
        auto internAtomReply = reinterpret_cast<XcbReply *(*)(void *, XcbCookie, void **)>(
            dlsym(m_lib, "xcb_intern_atom_reply"));
        m_getOwner = reinterpret_cast<XcbCookie (*)(void *, uint32_t)>(dlsym(m_lib, "xcb_get_selection_owner"));
        m_getOwnerReply = reinterpret_cast<XcbReply *(*)(void *, XcbCookie, void **)>(
            dlsym(m_lib, "xcb_get_selection_owner_reply"));
        if (!connect || !hasError || !internAtom || !internAtomReply || !m_getOwner || !m_getOwnerReply)
            return;
        int screen = 0;
        m_conn = connect(nullptr, &screen);
        if (!m_conn || hasError(m_conn)) {
            m_conn = nullptr;
            return;
        }
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        XcbReply *reply = internAtomReply(m_conn, internAtom(m_conn, 0, uint16_t(name.size()), name.constData()),
                                          nullptr);
        if (reply) {
            m_atom = reply->value;
            std::free(reply);
        }
    }

    bool compositing() const
    {
        if (!m_conn || !m_atom)
            return false;
        XcbReply *reply = m_getOwnerReply(m_conn, m_getOwner(m_conn, m_atom), nullptr);
        if (!reply)
            return false;
        const bool owned = reply->value != 0;
        std::free(reply);
        return owned;
    }

private:
    void *m_lib = nullptr;
    void *m_conn = nullptr;
    uint32_t m_atom = 0;
    XcbCookie (*m_getOwner)(void *, uint32_t) = nullptr;
    XcbReply *(*m_getOwnerReply)(void *, XcbCookie, void **) = nullptr;
};

// The picture round the cue: all but transparent.
constexpr QRgb kBlank = 0x012b2b2eu;

// Pixels at least this opaque stay visible under a mask.
constexpr int kMaskAlpha = 32;

// Rows with the same runs are merged into taller rectangles, which keeps
// the region small for the window system.
QRegion opaqueRegion(const QImage &picture)
{
    if (picture.isNull())
        return QRegion();
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    QVector<QRect> rects;
    QVector<QRect> row;
    int bandStart = 0; // index in rects of the previous row's band
    int bandSize = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        row.clear();
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && qAlpha(line[x]) < kMaskAlpha)
                ++x;
            const int start = x;
            while (x < img.width() && qAlpha(line[x]) >= kMaskAlpha)
                ++x;
            if (x > start)
                row.append(QRect(start, y, x - start, 1));
        }
        bool same = bandSize == row.size() && bandSize > 0 && rects[bandStart].bottom() == y - 1;
        for (int i = 0; same && i < row.size(); ++i)
            same = rects[bandStart + i].left() == row[i].left() && rects[bandStart + i].width() == row[i].width();
        if (same) {
            for (int i = 0; i < bandSize; ++i)
                rects[bandStart + i].setBottom(y);
        } else {
            bandStart = rects.size();
            bandSize = row.size();
            rects += row;
        }
    }
    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), rects.size());
    return region;
}

} // namespace

videtopform::videtopform(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::videtopform)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("阴影"));
    instance = this;
    // The first cue should cost what any other does: the fonts, the shaper
    // and the glyph rasteriser of this thread are set up once the event
    // loop runs, on a small picture nobody sees.
    QTimer::singleShot(0, this, [this] {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        SubtitleRenderer::renderSubtitleImage(picture, QStringLiteral("字幕 Ag\n字幕 Ag"),
                                              SubtitleRenderContext::fromGlobal(displayScale, width()));
        prepareSpare();
    });
}

videtopform::~videtopform()
{
    if (instance == this)
        instance = nullptr;
    delete ui;
}

bool videtopform::compositorRunning()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    static const CompositorProbe probe;
    return probe.compositing();
}

void videtopform::setText(const QString &text)
{
    m_text = text;
    ++m_renderCount;
    const QRgb blank = kBlank;
    QRect changed;
    if (!m_blankBeside || m_image.size() != size() || m_image.format() != QImage::Format_ARGB32) {
        if (m_spare.size() == size()) {
            m_image = m_spare;
            m_spare = QImage();
        } else {
            m_image = QImage(size(), QImage::Format_ARGB32);
            m_image.fill(blank);
        }
        changed = m_image.rect();
    } else {
        // Only the previous cue's pixels differ from the blank picture.
        for (int y = m_drawn.top(); y <= m_drawn.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(m_image.scanLine(y)) + m_drawn.left(), m_drawn.width(), blank);
        changed = m_drawn;
    }
    m_drawn = QRect();
    if (!text.isEmpty()) {
        SubtitleRenderContext ctx = SubtitleRenderContext::fromGlobal(displayScale, width());
        ctx.logBorderFlags = true;
        m_drawn = SubtitleRenderer::renderSubtitleImage(m_image, text, ctx) & m_image.rect();
        changed |= m_drawn;
    }
    m_blankBeside = true;
    updateMask(changed);
    // Cut by its mask, the window shows the cue's pixels alone: a new
    // picture needs no more painted (the whole window is 8 MB to send).
    if (changed == m_image.rect() && !compositorRunning())
        changed = m_drawn;
    update(changed);
}

void videtopform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, &videtopform::prepareSpare);
}

void videtopform::prepareSpare()
{
    // The next cue's blank picture is made while the loop is idle, so that
    // the first cue after a resize costs what the others do.
    if (m_spare.size() == size() || (m_blankBeside && m_image.size() == size()))
        return;
    m_spare = QImage(size(), QImage::Format_ARGB32);
    m_spare.fill(kBlank);
}

void videtopform::setPreviewImage(const QImage &image)
{
    m_image = image.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_blankBeside = false;
    updateMask(m_image.rect());
    update();
}

void videtopform::clearImage()
{
    m_image = QImage();
    m_blankBeside = false;
    updateMask(QRect());
    update();
}

void videtopform::setDisplayScale(float scale)
{
    displayScale = scale;
}

bool videtopform::textExceedsBorder(const QString &text) const
{
    return overlayTextExceedsBorder(text, width(), Global::m_config_StyleParam, displayScale);
}

void videtopform::updateMask(const QRect &changed)
{
    if (compositorRunning()) {
        if (!m_shape.isEmpty())
            setShape(QRegion());
        return;
    }
    QRegion region;
    const QRect whole = m_image.rect();
    if (m_image.isNull()) {
        // No picture: nothing of the window may show, whatever was cut before.
    } else if (m_masked && !changed.contains(whole)) {
        // Outside the changed pixels the mask stays as it was.
        const QRect part = changed & whole;
        region = m_shape.subtracted(QRegion(part)).united(opaqueRegion(m_image.copy(part)).translated(part.topLeft()));
    } else if (m_blankBeside) {
        // A new blank picture: only the cue's pixels can be visible.
        if (!m_drawn.isEmpty())
            region = opaqueRegion(m_image.copy(m_drawn)).translated(m_drawn.topLeft());
    } else {
        region = opaqueRegion(m_image);
    }
    // An empty region would remove the mask and show the whole window.
    if (region.intersected(rect()).isEmpty())
        region = QRegion(-1, -1, 1, 1);
    m_masked = !m_image.isNull();
    if (region != m_shape)
        setShape(region);
}

QRegion videtopform::shape() const
{
    return m_shape;
}

void videtopform::setShape(const QRegion &region)
{
    m_shape = region;
    // A window is cut by the window system alone: a widget mask would also
    // clip every paint and flush to the mask's hundreds of rectangles.
    if (isWindow()) {
        winId();
        windowHandle()->setMask(region);
    } else {
        setMask(region);
    }
}

void videtopform::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (m_image.isNull())
        return;
    if (m_image.size() == size())
        painter.drawImage(event->rect(), m_image, event->rect());
    else
        painter.drawImage(QRect(0, 0, width(), height()), m_image);
}

void videtopform::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_text.isEmpty())
        return;
    dragging = true;
    pressPos = event->pos();
    pressPercent = Global::m_config_StyleParam.track1.m_location_hanggao;
    setCursor(Qt::SizeVerCursor);
}

void videtopform::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging || event->pos().y() == pressPos.y())
        return;
    const SubtitleRenderContext ctx = SubtitleRenderContext::fromGlobal(displayScale, width());
    const int block = SubtitleRenderer::textBlockHeight(m_text, ctx);
    Global::m_config_StyleParam.track1.m_location_hanggao =
        overlayDragPercent(height(), pressPercent, event->pos().y() - pressPos.y(), block);
    emit send_hanggao_change();
}

void videtopform::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
    setCursor(Qt::ArrowCursor);
}
