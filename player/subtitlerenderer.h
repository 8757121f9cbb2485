#ifndef SUBTITLERENDERER_H
#define SUBTITLERENDERER_H

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include "core/styleparam.h"

class QPainter;

// Everything the painter reads, taken as a snapshot so it can run on worker threads.
struct SubtitleRenderContext {
    StyleParam style;          // copy of Global::m_config_StyleParam
    bool oneLanguage = false;  // Global::Isonelanguagesub
    float scale = 1.0f;        // display scale s (1 for exports)
    int referenceWidth = 0;    // reference width for border images
    bool logBorderFlags = false; // debug lines of the two border flags (overlay, PNG export)
    static SubtitleRenderContext fromGlobal(float scale, int referenceWidth);

    bool operator==(const SubtitleRenderContext &o) const;
    bool operator!=(const SubtitleRenderContext &o) const { return !(*this == o); }
};

// One text line drawn as a path with its baseline origin.
struct SubtitleTextRun {
    QString text;
    double x = 0;
    double y = 0;
};

// One drawing step of a cue, in painting order. Plain numbers only, so the
// geometry can be checked without pixels.
struct SubtitlePaintStep {
    enum Kind {
        Fill,         // rect filled with color
        Picture,      // picture at path scaled to rect.size(), drawn at rect.topLeft()
        Shadow,       // transparent layer of rect.size() drawn at rect.topLeft()
        OutlinedText, // runs as paths: stroked with the outline pen, filled twice
        PlainText     // text drawn into rect, centred both ways
    };
    Kind kind = Fill;
    int track = 1;
    QRect rect;
    QColor color;
    QString path;
    QFont font;
    QVector<SubtitleTextRun> runs; // Shadow (path form) and OutlinedText
    QString text;                  // Shadow (plain form) and PlainText
    QRect textRect;                // Shadow plain form: rectangle inside the layer
    bool plainShadow = false;      // Shadow drawn as plain text rather than paths
    int blur = 0;                  // Shadow: blur amount, 0 = drawn unchanged
    int outlineWidth = 0;
    QColor outlineColor;
};

struct SubtitleLayout {
    int width = 0;
    int height = 0;
    int centreY = 0;
    int lineCount = 0;     // lines drawn
    int blockHeight = 0;   // B (single) or T (two-language)
    int pad = 0;           // P (single-language)
    int lineSpacing = 0;   // L (single-language)
    QVector<int> bandTops; // R_k (two-language)
    QVector<int> textTops; // Y_k (two-language)
    QVector<SubtitlePaintStep> steps;
};

// A cue rendered once onto a transparent premultiplied layer, cropped to its
// painted pixels; composited per frame by the burn-in.
struct SubtitleLayer {
    QImage image;  // Format_ARGB32_Premultiplied; null when nothing is painted
    QPoint offset; // top-left of image on the canvas
};

class SubtitleRenderer
{
public:
    // Paints one cue's text onto the canvas (any QImage format with alpha or
    // RGB32); QImage only, no QPixmap. Returns the rectangle it may have
    // painted (paintedBounds).
    static QRect renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx);
    // Export form: when save is true the canvas is written to path + ".png"
    // afterwards; returns false only when that write fails, with the cause
    // in *error.
    static bool renderSubtitleImage(QImage &canvas, const QString &text, const SubtitleRenderContext &ctx,
                                    const QString &path, bool save, QString *error = nullptr);

    // The geometry of one cue on a canvas of the given size.
    static SubtitleLayout layout(const QString &text, QSize canvas, const SubtitleRenderContext &ctx);

    // Border pictures of a block of height blockHeight centred on centreY;
    // the one-picture mode spans the reference width (screen) or the text box
    // (subtitle). A border that cannot be placed gives no step.
    static QVector<SubtitlePaintStep> screenBorderSteps(int blockHeight, int boxWidth, int centreY, int boxX,
                                                        const SubtitleRenderContext &ctx);
    static QVector<SubtitlePaintStep> subtitleBorderSteps(int blockHeight, int boxWidth, int centreY, int boxX,
                                                          const SubtitleRenderContext &ctx);
    static void drawScreenBorder(QPainter &painter, int blockHeight, int boxWidth, int centreY, int boxX,
                                 const SubtitleRenderContext &ctx);
    static void drawSubtitleBorder(QPainter &painter, int blockHeight, int boxWidth, int centreY, int boxX,
                                   const SubtitleRenderContext &ctx);

    // Height of the block the text occupies.
    static int textBlockHeight(const QString &text, const SubtitleRenderContext &ctx);

    // How outlined text and its shadow reach the canvas: from the shared
    // glyph cache, or as whole text paths stroked and filled by QPainter
    // (the look the cache reproduces; taken anyway when the painter scales
    // or moves by part of a pixel).
    enum class GlyphRoad { Cached, Paths };

    // Draws prepared steps.
    static void paint(QPainter &painter, const SubtitleLayout &layout, GlyphRoad road = GlyphRoad::Cached);
    // The same with the painter set up as for a canvas of its own.
    static void paintPrepared(QPainter &painter, const SubtitleLayout &layout,
                              GlyphRoad road = GlyphRoad::Cached);
    // The pixels the steps can reach; nothing outside it is painted.
    static QRect paintedBounds(const SubtitleLayout &layout);

    // Renders the cue once onto a transparent layer of the canvas size and
    // crops it to the painted pixels (the picture renderSubtitleImage
    // paints onto a transparent canvas).
    static SubtitleLayer renderLayer(const QString &text, QSize canvas, const SubtitleRenderContext &ctx);
    // Source-over composite of a layer onto a frame (RGB32, ARGB32 or premultiplied).
    static void compositeLayer(QImage &frame, const SubtitleLayer &layer);

    // Building blocks shared with the overlay.
    static QFont scaledFont(const QFont &font, float scale);
    static int centreLine(int canvasHeight, float percent);
    static QPoint shadowOffset(int distance, int angle);
    static int blurKernelSize(int amount);
    static QImage blurred(const QImage &image, int amount);
    // Size of a picture file (cached by path and modification time); invalid
    // when it cannot be read.
    static QSize pictureSize(const QString &path);
    // The picture scaled to size ignoring its aspect ratio (cached).
    static QImage scaledPicture(const QString &path, QSize size);

    // Bytes held by the shared glyph cache.
    static qint64 glyphCacheBytes();
};

#endif // SUBTITLERENDERER_H
