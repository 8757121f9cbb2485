#ifndef TIMELINEFORM_H
#define TIMELINEFORM_H

#include <QWidget>

class Form;
class QScrollBar;
class QUndoStack;
class TimlineButtonsForm;
class TitlebarForm;

namespace Ui {
class TimelineForm;
}

// The timeline panel: the toolbar above, the track header and the
// horizontally scrolling track below. It sizes the track for the medium,
// keeps the play cursor in view and joins the track, the toolbar and the
// header to the editor window; every cue operation goes to the track.
class TimelineForm : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineForm(QWidget *parent = nullptr);
    ~TimelineForm() override;

    void setvideofile(const QString &path);
    void setcurtime(int ms);
    void settimeline(int ms);
    void setstopflag(bool stop);
    void setsegmenttext(const QString &text);
    QString getsegmenttext() const;
    void repaintform();
    void savesrt();
    void savetxt();
    void autosavesrtfile();
    void clearsubtitle();
    void cleartimelinedir();
    void resetallmove();
    void opensubtitlepath(const QString &path);
    // See Form::opendraftsubtitle.
    bool opendraftsubtitle(const QString &path);
    // The user's subtitle file; false when it was refused (see Form).
    bool setsubtitlefile(const QString &path);
    void settrack(int track);
    void setdoublelanguage(bool twoLanguages);
    void setundostack(QUndoStack *stack);

    Form *track() const;
    TimlineButtonsForm *toolbar() const;
    TitlebarForm *titlebar() const;

signals:
    void sendpause(int ms);
    void sendindextext(int index, const QString &text);
    void sendautosave(const QString &text);
    void sendsplit();
    void sendpre();
    void sendnext();
    void sendtxtchange();
    void sendadddelsubtitle(bool hasCues);
    void sendselecttrack1();
    void sendselecttrack2();
    void sendundo();
    void sendredo();
    void sendspeech(const QString &text, int index);

public slots:
    void slot_scale(int zoom);
    void slot_yanshi();
    void slot_pause(int ms);
    void slot_indextext(int index, const QString &text);
    void slot_ScroolWidget(int value);
    void slot_split();
    void slot_pre();
    void slot_next();
    void slot_split_care(int position);
    void slot_pre_care(int position);
    void slot_next_care(int position);
    void slot_adddel(bool hasCues);
    void recvswitchsubinfo();
    void recvrepaint();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollBar *scrollBar() const;
    // Makes the scroll range take the track's new width at once.
    void syncScrollRange();

    Ui::TimelineForm *ui;
};

#endif // TIMELINEFORM_H
