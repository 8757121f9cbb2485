#ifndef FORM_H
#define FORM_H

#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include "core/srtreader.h"
#include "editor/draftwriterefusal.h"
#include "editor/trackmodel.h"
#include "editor/trackpainter.h"
#include "player/overlayplacement.h"

class AutosaveWriter;
class QAction;
class QMenu;
class QTimer;
class QUndoStack;
class SaveDialog;
class WaveformStrips;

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

    // Waveform strips of the media's sound.
    void setvideofile(const QString &path);
    void setstopflag(bool stop);
    void cleartimelinedir();
    bool preview_video(const QString &path);
    static void removedircontents(const QString &dir);

    // The track's SRT reader: appends the file's cues to the list, which
    // takes them. The codec name is not used to decode: every line decides
    // its own encoding (decodeSrtLine).
    static SrtReadResult loadSrtFile(const QString &path, const QByteArray &codecName,
                                     QList<SubtitleEntry *> *list);
    // One line of a subtitle file: UTF-8 when it is valid UTF-8, else GBK.
    static QString decodeSrtLine(const QByteArray &line);

    // Subtitle files and the selected cue's text.
    void opensubtitle(const QString &path);
    // A draft's own subtitle file: read only as a regular file; one that
    // cannot be read is told and changes nothing (false).
    bool opendraftsubtitle(const QString &path);
    // A draft's own file: its cues replace the track's, whatever it holds.
    void setsubtitlefile(const QString &path);
    // A file the user opens: taken only when it gives cues. A refused file
    // or one without cues leaves the cues, the draft's file and the undo
    // stack as they are and says why in a box; false then.
    bool importsubtitlefile(const QString &path);
    void setsegmenttext(const QString &text);
    void save_srt_file();
    void save_txt_file();

    TrackModel *model() { return &m_model; }
    int pixelPerSecond() const { return m_pixelPerSecond; }
    int scrollPos() const { return m_scrollPos; }
    int viewWidth() const { return m_viewWidth; }
    WaveformStrips *strips() const { return m_strips; }
    QString stripDir() const { return m_stripDir; }
    double mediaSeconds() const { return m_mediaSeconds; }
    QTimer *autosaveTimer() const { return m_autosaveTimer; }
    AutosaveWriter *autosaveWriter() const { return m_autosave; }
    // While held the timer's autosave writes nothing (a dialog is about to
    // write the draft's file itself); autosavesrtfile() still writes.
    void holdAutosave(bool held) { m_autosaveHeld = held; }
    // Asked before every write of the draft's files and rows; false, with
    // the refusal, when this copy of the program may not write the draft
    // (another copy holds it, or no lock can be had). Without a gate the
    // draft is always written.
    void setWriteGate(DraftWriteGate gate) { m_writeGate = std::move(gate); }
    // The gate's answer. A refusal shows as a failed save in the title bar
    // and its cause comes in a notice once, unless the user knows it
    // already. With `cause` the caller says why itself (to a user who asked
    // for the write, before anything was written) and gets it there; the
    // title bar stays as it was.
    bool mayWriteDraft(QString *cause = nullptr);
    SaveDialog *saveDialog() const { return m_saveDialog; }
    QMenu *menu() const { return m_menu; }
    // The draft's last write failed (its subtitle file or its store rows).
    bool saveFailed() const { return m_saveFailed; }
    // Tells a failed write of the draft: the title bar says so, and a
    // notice gives the cause, so the user can export elsewhere. A cause is
    // told once while the failure lasts; a save that succeeds ends it and
    // takes the notices away.
    void reportSaveFailure(const QString &cause);
    // Another draft is opened: nothing of it has failed yet.
    void clearSaveFailure();
    // The notices of failed saves go (the editor is put away).
    void closeSaveNotices();

signals:
    void sendcurtime(const QString &time);
    void sendsegtime(const QString &start, const QString &end);
    void sendpause(int ms);
    void sendindextext(int index, const QString &text);
    void subfileChanged(const QString &path);
    void sendautosave(const QString &text);
    void sendtxtchange();
    void send_adddel(bool hasCues);
    void sendselecttrack1();
    void sendselecttrack2();
    void sendspeech(const QString &text, int index);

public slots:
    void slot_speechsegment();
    void slot_addsegment();
    void slot_delChange();
    void slot_split();
    void slot_pre();
    void slot_next();
    // Writes the draft's file now, after any write the timer started.
    void autosavesrtfile();
    // The timer's autosave: the cues are copied here, a worker writes them.
    void autosaveInBackground();
    void slot_split_care(int pos);
    void slot_pre_care(int pos);
    void slot_next_care(int pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Puts the cues read from the file in place of the track's.
    void takeSubtitleFile(const QString &path, QList<SubtitleEntry *> &cues, const SrtReadResult &read);
    // Repaints the track's full height between two times, with room for
    // the play cursor's handle and the blocks' outlines.
    void updateBetween(int fromMs, int toMs);
    void showEditMessage(TrackModel::EditResult result, const QString &noSelectionText);
    // The save dialog of both formats; `srt` chooses the SRT writer.
    void saveSubtitles(bool srt);
    bool textExceedsBorder(const QString &text);
    void reportAutosave(bool written);
    // The title bar says the last save failed.
    void markSaveFailed();
    // A notice with the cause, unless that cause was told already.
    void tellSaveFailure(const QString &cause);
    // The kind of the notices of failed saves: a save that succeeds takes
    // these away and no other.
    static QString saveFailureNotice();

    Ui::Form *ui;
    TrackModel m_model;
    int m_pixelPerSecond = 50;
    int m_scrollPos = 0;
    int m_viewWidth = 800;
    QByteArray m_codecName;
    QString m_subFile;
    QString m_videoFile;
    double m_mediaSeconds = 0;
    QString m_stripDir;
    WaveformStrips *m_strips;
    QTimer *m_autosaveTimer;
    AutosaveWriter *m_autosave;
    bool m_autosaveHeld = false;
    DraftWriteGate m_writeGate;
    bool m_saveFailed = false;
    // The causes told since the draft was opened or last saved.
    QStringList m_toldCauses;
    SaveDialog *m_saveDialog;
    QMenu *m_menu;
    BorderFitCache m_fitCache;
    OverlayBorderFit m_borderFit;
};

#endif // FORM_H
