#ifndef VIDETOPFORM_H
#define VIDETOPFORM_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace Ui {
class videtopform;
}

// The translucent window kept over the video picture: shows the preview
// frame or the current subtitle, and lets the user drag the subtitle's
// vertical position. GUI thread only.
class videtopform : public QWidget
{
    Q_OBJECT

public:
    explicit videtopform(QWidget *parent = nullptr);
    ~videtopform() override;

    // The one overlay of the program, set by its constructor.
    static videtopform *instance;

    void setText(const QString &text);
    void setPreviewImage(const QImage &image);
    void clearImage();
    void setDisplayScale(float scale);
    float getDisplayScale() const { return displayScale; }
    bool textExceedsBorder(const QString &text) const;

    const QImage &image() const { return m_image; }
    // Subtitle pictures built so far, so a caller can tell one redraw from
    // several.
    int renderCount() const { return m_renderCount; }
    QString text() const { return m_text; }
    // The window's visible part when no compositor runs (empty: all of it).
    QRegion shape() const;

    // True when windows on this display are composited, so translucent
    // pixels show what lies below.
    static bool compositorRunning();

signals:
    void send_hanggao_change();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Without a compositor a translucent window shows black where it is
    // transparent: keep only the picture's visible pixels. Only the changed
    // rectangle is looked at again.
    void updateMask(const QRect &changed);
    void setShape(const QRegion &region);
    void prepareSpare();

    QPoint pressPos;
    bool dragging = false;
    Ui::videtopform *ui;
    QImage m_image;
    // A blank picture of the window's size made ahead for the next cue.
    QImage m_spare;
    QString m_text;
    float pressPercent = 0.0f;
    float displayScale = 1.0f;
    int m_renderCount = 0;
    // The picture is blank but for m_drawn, the last cue's pixels.
    bool m_blankBeside = false;
    QRect m_drawn;
    // The window's mask was cut from the current picture.
    bool m_masked = false;
    QRegion m_shape;
};

#endif // VIDETOPFORM_H
