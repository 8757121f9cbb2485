#ifndef FORM_H
#define FORM_H

#include <QWidget>

#include "editor/trackmodel.h"

class QUndoStack;

namespace Ui {
class Form;
}

// The subtitle track of the timeline: shows the cues as blocks and edits
// them with the mouse. The editing itself lives in TrackModel; the widget
// forwards its mouse events and relays the model's signals.
class Form : public QWidget
{
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    void setduration(int ms);
    void setpixelpersecond(int pixels);
    void setundostack(QUndoStack *stack);
    void setcurtime(int ms);
    void setscrollpos(int pos);
    void setviewwidth(int width);
    void settrack(int track);
    int getcurtime() const;
    int getduration() const;
    QString getsegmenttext() const;
    void clearsubtitle();

    TrackModel *model() { return &m_model; }
    int pixelPerSecond() const { return m_pixelPerSecond; }
    int scrollPos() const { return m_scrollPos; }
    int viewWidth() const { return m_viewWidth; }

signals:
    void sendcurtime(const QString &time);
    void sendsegtime(const QString &start, const QString &end);
    void sendpause(int ms);
    void sendindextext(int index, const QString &text);
    void sendtxtchange();
    void send_adddel(bool hasCues);
    void sendselecttrack1();
    void sendselecttrack2();

public slots:
    void slot_delChange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::Form *ui;
    TrackModel m_model;
    int m_pixelPerSecond = 50;
    int m_scrollPos = 0;
    int m_viewWidth = 800;
};

#endif // FORM_H
