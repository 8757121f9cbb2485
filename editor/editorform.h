#ifndef EDITORFORM_H
#define EDITORFORM_H

#include <QPoint>
#include <QString>
#include <QWidget>

#include "editor/draftwriterefusal.h"

class AboutForm;
struct EditorLayout;
class ButtonsForm;
class CombineDialog;
class FfanyiDialog;
class HelpForm;
class InputAutoForm;
class InputvideoForm;
class LoginDialog;
class MobanDialog;
class QTextEdit;
class QUndoStack;
class RightEditorForm;
class ShibieForm;
class StyleRedraw;
class SubtitleDialog;
class TimelineForm;
class TopEditorForm;
class UpgradeDialog;
class VideouiForm;
class WindowDrag;

namespace Ui {
class EditorForm;
}

// The frameless editing window: places the title bar, the style panel, the
// player, the text box under it and the timeline, owns the undo stack and
// the dialogs its menus open, and joins them all. Most slots forward; the
// window itself decides the layouts, the text box's cursor rule for split
// and merge, and which panels are refreshed after which event.
class EditorForm : public QWidget
{
    Q_OBJECT

public:
    explicit EditorForm(QWidget *parent = nullptr);
    ~EditorForm() override;

    void showMaxLayout();
    void showNormalLayout();
    void setBackground();
    void closeOverlay();
    void clearPlayerText(const QString &text);
    void refreshStylePanel();
    void refreshUser();
    void logout();
    void setLoginDialog(LoginDialog *dialog);
    // Asked before each write of the draft's files (autosave, thumbnail,
    // two-language import) and of its row; false, with the refusal, while
    // another copy of the program may hold the draft.
    void setDraftWriteGate(DraftWriteGate gate);
    // The gate's answer before a write of the draft's row; a refusal is
    // told as a failed save.
    bool mayWriteDraft();

    // The home window's two roads into the editor.
    void openFile(const QString &path);
    void openProject(const QString &srtPath, const QString &videoPath, int bilingual);
    // Empties the cue list by the track's one clearing road: the undo stack
    // and the selection go with the cues.
    void deleteAllSubtitle();
    // Probes the video; a file that does not open changes no field.
    bool preview_video(const QString &path);
    // Whether the medium opens (a video or a sound stream); when it does
    // not, the player's "播放异常" box says so. Subtitle files pass unprobed.
    bool canOpenMedia(const QString &path);

    QString videoPath() const { return m_videoPath; }
    int durationMs() const { return m_durationMs; }
    int videoWidth() const { return m_videoWidth; }
    int videoHeight() const { return m_videoHeight; }

    bool isMaxLayout() const { return m_isMaximized; }
    bool isDragging() const;
    TopEditorForm *topBar() const;
    RightEditorForm *stylePanel() const;
    // The editor is put away: the player gives back what it holds.
    void releasePlayer();
    VideouiForm *player() const;
    TimelineForm *timeline() const;
    QTextEdit *textBox() const;
    QUndoStack *undoStack() const { return m_undoStack; }
    ShibieForm *shibieForm() const { return m_shibieForm; }
    InputAutoForm *inputAutoForm() const { return m_inputAutoForm; }
    InputvideoForm *inputVideoForm() const { return m_inputVideoForm; }
    ButtonsForm *buttonsForm() const { return m_buttonsForm; }
    AboutForm *aboutForm() const { return m_aboutForm; }
    UpgradeDialog *upgradeDialog() const { return m_upgradeDialog; }
    SubtitleDialog *subtitleDialog() const { return m_subtitleDialog; }
    FfanyiDialog *fanyiDialog() const { return m_fanyiDialog; }
    HelpForm *helpForm() const { return m_helpForm; }
    CombineDialog *combineDialog() const { return m_combineDialog; }
    MobanDialog *mobanDialog() const { return m_mobanDialog; }

Q_SIGNALS:
    void sendmainsignals2();
    void sendmainsignals();
    void fileChanged(QString path);
    void subfileChanged(QString path);
    void senddoublesqlinfo(int bilingual);
    void sendinputautosub();
    void sendrefreshcmd();
    // The draft's style was changed here: in the style panel, by a
    // template, by moving the subtitle, or by the size another video brings.
    void styleChanged();

public Q_SLOTS:
    // A write of the open draft's data failed elsewhere (its store rows):
    // told as a failed autosave, while the editor is open.
    void reportSaveFailure(const QString &cause);
    void recvopenmoban();
    void recvCurrentSubIndex(int index);
    void recvstylechange();
    void recvbuttonschange();
    void recvclose2();
    void recvclose();
    void recvmax();
    void recvmin();
    void recvinputautosub();
    void recvautosub();
    void recvopenvideo();
    void recvsinglesubtitle(QString path);
    void recvopensubtitle();
    void recvdopensubtitle();
    void recvsubindex(int index);
    void recvsavexml();
    void recvsavetxt();
    void recvsavesrt();
    void recvsavevideo();
    void recvdisplayUpgrade();
    void recvabout();
    void recvfileChanged(QString path);
    void recvframeChanged(int ms);
    void recvtotalframe(int value);
    void recvpause(int ms);
    void recvundo();
    void recvredo();
    void recvindextext(int index, QString text);
    void recvsplit();
    void recvpre();
    void recvnext();
    void recvmaxwindow(bool max);
    void recvadddelsubtitle(bool hasCues);
    void recvfanyi();
    void recvhelp();
    void recvhecheng();
    void recvspeech(QString text, int index);
    void on_pushButton_ctrl_test1_clicked();
    void on_pushButton_ctrl_test2_clicked();
    void on_textEdit_text_textChanged();
    void recvsubfile(QString path);
    void recveditsrt(QString path, int bilingual);
    void recv_hanggao_change();

protected:
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class CueOperation { Split, MergePrevious, MergeNext };

    void applyLayout(const EditorLayout &layout);
    // Sets the text box unless it already shows the text, so the cursor
    // stays where the user left it.
    void setBoxText(const QString &text);
    void runCueOperation(CueOperation operation);
    // One step of the undo stack, then the track, overlay and text box.
    void stepUndoStack(bool redo);
    QPoint editorSizePoint(const QSize &size) const;
    // Font size of all five tracks from the probed height.
    void applyDefaultFontSize();
    // The timeline's header, the style panel's track controls and both
    // language flags, always set together.
    void setLanguageMode(bool twoLanguages);
    // Start folder of the open dialogs: the last one used, else the Desktop.
    static QString openStartFolder();
    void showPrompt(QWidget *prompt);
    // A draft is being opened: no failed save of the one before is told,
    // asked about or shown for it.
    void startDraft();
    // Winds the editor down on both close roads, after mayLeave's autosave:
    // playback and waveform work stopped, cues and text box emptied.
    void windDown(bool forExit);
    // Writes the draft once more; false when that write failed and the user
    // chose to stay.
    bool mayLeave();
    // The close button's road; false when the user stayed.
    bool leave();
    // The two-language import writes the draft's file: false, and the user
    // told why, when it may not.
    bool mayImportIntoDraft();

    bool m_isMaximized = false;
    Ui::EditorForm *ui = nullptr;
    WindowDrag *m_drag;
    QString m_videoPath;
    int m_durationMs = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    ShibieForm *m_shibieForm = nullptr;
    InputAutoForm *m_inputAutoForm = nullptr;
    InputvideoForm *m_inputVideoForm = nullptr;
    ButtonsForm *m_buttonsForm = nullptr;
    AboutForm *m_aboutForm = nullptr;
    UpgradeDialog *m_upgradeDialog = nullptr;
    SubtitleDialog *m_subtitleDialog = nullptr;
    QUndoStack *m_undoStack = nullptr;
    FfanyiDialog *m_fanyiDialog = nullptr;
    HelpForm *m_helpForm = nullptr;
    CombineDialog *m_combineDialog = nullptr;
    MobanDialog *m_mobanDialog = nullptr;
    StyleRedraw *m_styleRedraw = nullptr;
};

#endif // EDITORFORM_H
