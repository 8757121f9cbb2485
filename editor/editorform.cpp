/*
 * Builds the editor window from its .ui form, connects the top bar, player, timeline and style
 * panel to its recv slots, and owns the parentless dialogs it opens. Opening a video, a subtitle
 * file or a saved draft goes through startDraft, a language mode, a timeline length and the style
 * panel's enabled state, and may then prompt for the missing half. The text box and the timeline's
 * current cue mirror each other: setBoxText puts text in, and on_textEdit_text_textChanged writes
 * edits back. Leaving runs mayLeave, then windDown, then a signal to the main window.
 */
#include "editor/editorform.h"
#include "ui_editorform.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>
#include <QScreen>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>
#include <QUndoStack>
#include <QtDebug>

#include "core/combinedialog.h"
#include "core/displaytext.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/mediaprobe.h"
#include "core/prompts.h"
#include "core/subtitledialog.h"
#include "core/windowdrag.h"
#include "editor/editorlayout.h"
#include "editor/editoropenrules.h"
#include "editor/editortextrules.h"
#include "editor/form.h"
#include "widgets/aboutform.h"
#include "widgets/helpform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "account/upgradedialog.h"
#include "speech/ffanyidialog.h"
#include "speech/shibieform.h"
#include "style/buttonsform.h"
#include "style/mobandialog.h"
#include "style/styleredraw.h"

namespace {

void trace(int step)
{
    // Each numbered constructor step prints here, so the debug output shows how far construction
    // got.
    qDebug() << "====" << "EditorForm::EditorForm" << step;
}

QRect availableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the default editor size at the current scale is used as the area.
    return screen ? screen->availableGeometry() : QRect(0, 0, scaled(1100), scaled(677));
}

// The whole desktop, every screen together.
QSize desktopSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // virtualGeometry spans every screen together; with no primary screen the default editor size
    // is returned.
    return screen ? screen->virtualGeometry().size() : QSize(scaled(1100), scaled(677));
}

} // namespace

EditorForm::EditorForm(QWidget *parent)
    : QWidget(parent)
{
    trace(1);
    auto *form = new Ui::EditorForm;
    form->setupUi(this);
    // ui is set only after setupUi has finished; event() does nothing extra while ui is null, so
    // events sent during setup never reach a half-built form.
    ui = form;
    trace(2);

    // Replaces all flags: no frame, with the system menu and the minimise button kept.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    resize(scaled(1100), scaled(677));
    // Only a press on the title bar drags, and a maximised editor stays put.
    m_drag = new WindowDrag(this, WindowDrag::ByPressPosition, ui->widget_top);
    // The check is asked on every press and move, so maximising by either the editor's own flag or
    // Qt's state stops a drag already under way.
    m_drag->setEnabledCheck([this] { return !m_isMaximized && !isMaximized(); });

    ui->widget_top->setFixedHeight(scaled(38));
    ui->horizontalLayout_3->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    ui->widget_subtitle->setFixedHeight(scaled(222));
    ui->widget_right->setMinimumSize(scaled(383), scaled(621));
    ui->widget_right->setMaximumWidth(scaled(383));
    ui->widget_lineedit->setFixedHeight(scaled(60));
    trace(3);

    // The track's over-border marks follow the style as the overlay does.
    m_styleRedraw = new StyleRedraw(
        [this] {
            // Each scheduled redraw repaints the player's overlay and the track at the current
            // time, then tells listeners through styleChanged.
            ui->widget_player->refreshOverlayAtCurrentTime();
            ui->widget_subtitle->track()->update();
            emit styleChanged();
        },
        this);

    RightEditorForm *right = ui->widget_right;
    TopEditorForm *top = ui->widget_top;
    VideouiForm *player = ui->widget_player;
    TimelineForm *timeline = ui->widget_subtitle;

    connect(right, &RightEditorForm::sendopenmoban, this, &EditorForm::recvopenmoban);
    connect(right, &RightEditorForm::sendstylechange, this, &EditorForm::recvstylechange);
    connect(right, &RightEditorForm::sendbuttonschange, this, &EditorForm::recvbuttonschange);
    right->refreshFromStyle();
    connect(right, &RightEditorForm::sendCurrentSubIndex, this, &EditorForm::recvCurrentSubIndex);
    trace(4);

    connect(top, &TopEditorForm::sendclose, this, &EditorForm::recvclose);
    connect(top, &TopEditorForm::sendmax, this, &EditorForm::recvmax);
    connect(top, &TopEditorForm::sendmin, this, &EditorForm::recvmin);
    connect(top, &TopEditorForm::sendopenvideo, this, &EditorForm::recvopenvideo);
    connect(top, &TopEditorForm::sendopensubtitle, this, &EditorForm::recvopensubtitle);
    connect(top, &TopEditorForm::senddopensubtitle, this, &EditorForm::recvdopensubtitle);
    connect(top, &TopEditorForm::sendsavexml, this, &EditorForm::recvsavexml);
    connect(top, &TopEditorForm::sendsavetxt, this, &EditorForm::recvsavetxt);
    connect(top, &TopEditorForm::sendsavesrt, this, &EditorForm::recvsavesrt);
    connect(top, &TopEditorForm::sendsavevideo, this, &EditorForm::recvsavevideo);
    connect(top, &TopEditorForm::sendabout, this, &EditorForm::recvabout);
    connect(top, &TopEditorForm::sendundo, this, &EditorForm::recvundo);
    connect(top, &TopEditorForm::sendredo, this, &EditorForm::recvredo);
    connect(top, &TopEditorForm::sendautosubtitle, this, &EditorForm::recvautosub);
    connect(top, &TopEditorForm::sendfanyi, this, &EditorForm::recvfanyi);
    connect(top, &TopEditorForm::sendhelp, this, &EditorForm::recvhelp);
    connect(top, &TopEditorForm::sendhecheng, this, &EditorForm::recvhecheng);
    top->setmaximage(true);
    trace(5);

    // These dialogs have no parent and are separate top-level windows; the destructor deletes each
    // one.
    m_inputAutoForm = new InputAutoForm;
    m_inputAutoForm->hide();
    connect(m_inputAutoForm, &InputAutoForm::sendautosub, this, &EditorForm::recvinputautosub);
    connect(this, &EditorForm::sendinputautosub, top, &TopEditorForm::recvautosubtitle);
    connect(m_inputAutoForm, &InputAutoForm::sendopensub, this, &EditorForm::recvopensubtitle);
    connect(m_inputAutoForm, &InputAutoForm::senddoubleopensub, this, &EditorForm::recvdopensubtitle);
    m_inputVideoForm = new InputvideoForm;
    m_inputVideoForm->hide();
    connect(m_inputVideoForm, &InputvideoForm::sendopenvideo, this, &EditorForm::recvopenvideo);
    trace(6);

    connect(player, &VideouiForm::sendsubindex, this, &EditorForm::recvsubindex);
    connect(player, &VideouiForm::fileChanged, this, &EditorForm::fileChanged);
    // fileChanged is both passed on to the editor's own listeners and handed to the timeline by
    // recvfileChanged.
    connect(player, &VideouiForm::fileChanged, this, &EditorForm::recvfileChanged);
    connect(player, &VideouiForm::frameChanged, this, &EditorForm::recvframeChanged);
    connect(player, &VideouiForm::totalframe, this, &EditorForm::recvtotalframe);
    connect(timeline, &TimelineForm::sendtxtchange, this, &EditorForm::recvstylechange);
    connect(timeline, &TimelineForm::sendautosave, top, &TopEditorForm::recvautosave);
    connect(timeline, &TimelineForm::sendpause, this, &EditorForm::recvpause);
    connect(timeline, &TimelineForm::sendindextext, this, &EditorForm::recvindextext);
    connect(timeline, &TimelineForm::sendsplit, this, &EditorForm::recvsplit);
    connect(timeline, &TimelineForm::sendpre, this, &EditorForm::recvpre);
    connect(timeline, &TimelineForm::sendnext, this, &EditorForm::recvnext);
    connect(timeline, &TimelineForm::sendundo, this, &EditorForm::recvundo);
    connect(timeline, &TimelineForm::sendredo, this, &EditorForm::recvredo);
    connect(timeline, &TimelineForm::sendadddelsubtitle, this, &EditorForm::recvadddelsubtitle);
    connect(timeline, &TimelineForm::sendspeech, this, &EditorForm::recvspeech);
    connect(player, &VideouiForm::sendmaxwindow, this, &EditorForm::recvmaxwindow);
    connect(player, &VideouiForm::send_hanggao_change, this, &EditorForm::recv_hanggao_change);
    connect(timeline, &TimelineForm::sendselecttrack1, right, &RightEditorForm::recvselecttrack1);
    connect(timeline, &TimelineForm::sendselecttrack2, right, &RightEditorForm::recvselecttrack2);
    trace(7);

    // A child of the editor, so Qt deletes it and the destructor does not.
    m_buttonsForm = new ButtonsForm(this);
    m_buttonsForm->hide();
    right->resetStyle();
    right->updateTrackSelector(1);
    trace(8);

    m_upgradeDialog = new UpgradeDialog;
    connect(m_upgradeDialog, &UpgradeDialog::sendclose, this, &EditorForm::recvclose2);
    m_upgradeDialog->hide();
    m_aboutForm = new AboutForm;
    connect(m_aboutForm, &AboutForm::senddisplayUpgrade, this, &EditorForm::recvdisplayUpgrade);
    m_aboutForm->hide();
    trace(9);

    m_undoStack = new QUndoStack(this);
    // The timeline pushes its edits onto this stack, and stepUndoStack steps through them.
    timeline->setundostack(m_undoStack);

    // These buttons are hidden; their shortcuts give Undo and Redo while the focus is outside the
    // text box.
    ui->pushButton_ctrl_test1->setShortcut(QKeySequence::Undo);
    ui->pushButton_ctrl_test2->setShortcut(QKeySequence::Redo);

    ui->textEdit_text->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    // The picture is scaled to the size chosen from m_isMaximized, which still has its starting
    // value here.
    setBackground();
    trace(10);

    m_subtitleDialog = new SubtitleDialog;
    connect(m_subtitleDialog, &SubtitleDialog::sendsubfile, this, &EditorForm::recvsubfile);
    m_subtitleDialog->hide();
    m_shibieForm = new ShibieForm;
    connect(m_shibieForm, &ShibieForm::sendeditsrt, this, &EditorForm::recveditsrt);
    connect(m_shibieForm, &ShibieForm::sendrefreshcmd, this, &EditorForm::sendrefreshcmd);
    m_fanyiDialog = new FfanyiDialog;
    m_helpForm = new HelpForm;
    m_helpForm->hide();
    m_combineDialog = new CombineDialog;
    connect(m_combineDialog, &CombineDialog::sendsubfile, this, &EditorForm::recvsubfile);
    m_combineDialog->hide();
    m_mobanDialog = new MobanDialog;
    connect(m_mobanDialog, &MobanDialog::sendstylechange, this, &EditorForm::recvstylechange);
    m_mobanDialog->hide();
    trace(11);
}

EditorForm::~EditorForm()
{
    // The parentless windows live as long as the editor.
    delete m_mobanDialog;
    delete m_combineDialog;
    delete m_helpForm;
    delete m_fanyiDialog;
    delete m_shibieForm;
    delete m_subtitleDialog;
    delete m_aboutForm;
    delete m_upgradeDialog;
    delete m_inputVideoForm;
    delete m_inputAutoForm;
    Ui::EditorForm *form = ui;
    // ui is cleared before the form is deleted, so event() ignores the events sent while the child
    // widgets go.
    ui = nullptr;
    delete form;
}

TopEditorForm *EditorForm::topBar() const
{
    return ui->widget_top;
}

RightEditorForm *EditorForm::stylePanel() const
{
    return ui->widget_right;
}

VideouiForm *EditorForm::player() const
{
    return ui->widget_player;
}

TimelineForm *EditorForm::timeline() const
{
    return ui->widget_subtitle;
}

QTextEdit *EditorForm::textBox() const
{
    return ui->textEdit_text;
}

void EditorForm::applyLayout(const EditorLayout &layout)
{
    // Each part gets its rectangle and is then fixed at that size so the form's layouts cannot
    // stretch it; the window moves last, once it has its new size.
    resize(layout.window.size());
    ui->widget_top->setGeometry(layout.top);
    ui->widget_top->setFixedSize(layout.top.size());
    ui->widget_player->setGeometry(layout.player);
    ui->widget_player->setFixedSize(layout.player.size());
    ui->widget_lineedit->setGeometry(layout.textStrip);
    ui->widget_lineedit->setFixedSize(layout.textStrip.size());
    ui->widget_subtitle->setGeometry(layout.timeline);
    ui->widget_subtitle->setFixedSize(layout.timeline.size());
    ui->widget_right->setGeometry(layout.right);
    ui->widget_right->setFixedSize(layout.right.size());
    move(layout.window.topLeft());
}

void EditorForm::showMaxLayout()
{
    m_isMaximized = true;
    ui->widget_top->setmaximage(true);
    // The maximised layout fills the screen's available area, while showNormalLayout sizes from
    // the whole desktop.
    applyLayout(EditorLayout::maximised(availableArea(), Global::m_scale));
}

void EditorForm::showNormalLayout()
{
    m_isMaximized = false;
    ui->widget_top->setmaximage(false);
    applyLayout(EditorLayout::normal(desktopSize(), Global::m_scale));
}

void EditorForm::setBackground()
{
    // The size follows m_isMaximized, so this must run after that flag changes; a normal window
    // uses the fixed default size.
    const QSize size = m_isMaximized ? availableArea().size() : QSize(scaled(1100), scaled(677));
    const QPixmap picture = QPixmap(QStringLiteral(":/editor/image/bottom1.png"))
                                .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(picture));
    setPalette(palette);
}

void EditorForm::releasePlayer()
{
    ui->widget_player->releaseMedia();
}

void EditorForm::closeOverlay()
{
    ui->widget_player->closeOverlay();
}

void EditorForm::clearPlayerText(const QString &text)
{
    ui->widget_player->setOverlayText(text);
}

void EditorForm::refreshStylePanel()
{
    ui->widget_right->setPresetIcons();
}

void EditorForm::refreshUser()
{
    ui->widget_top->recvuserphoto();
}

void EditorForm::logout()
{
    ui->widget_top->recvlogout();
}

void EditorForm::setLoginDialog(LoginDialog *dialog)
{
    ui->widget_top->setLoginDialog(dialog);
    m_fanyiDialog->setLoginDialog(dialog);
}

void EditorForm::setDraftWriteGate(DraftWriteGate gate)
{
    Form *track = ui->widget_subtitle->track();
    track->setWriteGate(std::move(gate));
    // Player thumbnails ask the same track check as cue writes, so one gate rules both; the lambda
    // keeps the track pointer, which lives with the timeline.
    ui->widget_player->setThumbnailGate([track] { return track->mayWriteDraft(); });
}

bool EditorForm::mayWriteDraft()
{
    return ui->widget_subtitle->track()->mayWriteDraft();
}

QPoint EditorForm::editorSizePoint(const QSize &size) const
{
    return EditorLayout::editorSizePoint(this->size(), size, availableArea().topLeft());
}

void EditorForm::setBoxText(const QString &text)
{
    // A huge text shows its beginning only, read-only: an edit of the part
    // shown would replace the whole text with it.
    const bool cut = isCutForDisplay(text);
    const QString shown = displayText(text);
    // Read-only follows the cut on every call, so a later short text makes the box editable again.
    ui->textEdit_text->setReadOnly(cut);
    // Plain text: a cue holding "<i>" must not be read as markup and come
    // back changed through the text box rule.
    if (shown != ui->textEdit_text->toPlainText()) {
        // A blocker on null blocks nothing; for a cut text it silences textChanged, so
        // on_textEdit_text_textChanged does not write the shortened text back into the cue.
        // Skipping equal text also keeps the cursor where it is.
        const QSignalBlocker quiet(cut ? ui->textEdit_text : nullptr);
        ui->textEdit_text->setPlainText(shown);
    }
}

void EditorForm::recvopenmoban()
{
    m_mobanDialog->refreshList();
    m_mobanDialog->move(EditorLayout::centredOn(geometry(), m_mobanDialog->size()));
    // exec blocks until the dialog closes.
    m_mobanDialog->exec();
}

void EditorForm::recvCurrentSubIndex(int index)
{
    ui->widget_subtitle->settrack(index);
}

void EditorForm::recvstylechange()
{
    setBoxText(ui->widget_subtitle->getsegmenttext());
    // The box shows the current cue's text again before the redraw is scheduled.
    m_styleRedraw->schedule();
}

void EditorForm::recvbuttonschange()
{
    ui->widget_right->refreshFromStyle();
    m_styleRedraw->schedule();
}

void EditorForm::showPrompt(QWidget *prompt)
{
    centerWidget(prompt);
    // Application modal, so no other window takes input while the prompt shows; show() returns at
    // once.
    prompt->setWindowModality(Qt::ApplicationModal);
    prompt->show();
}

QString EditorForm::openStartFolder()
{
    // The folder of the last opened file comes first; the desktop is used only while nothing has
    // been opened.
    if (!Global::lastOpenPath.isEmpty())
        return Global::lastOpenPath;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void EditorForm::applyDefaultFontSize()
{
    // Reads m_videoHeight, so preview_video must run first; all five tracks get the same pixel
    // size.
    const int pixels = EditorOpenRules::defaultFontPixelSize(m_videoHeight);
    for (int n = 1; n <= 5; ++n)
        Global::m_config_StyleParam.track(n).font.setPixelSize(pixels);
}

void EditorForm::setLanguageMode(bool twoLanguages)
{
    ui->widget_subtitle->setdoublelanguage(twoLanguages);
    // The two flags are always set as opposites.
    Global::Isonelanguagesub = !twoLanguages;
    Global::Ismorelanguagesub = twoLanguages;
    if (twoLanguages)
        ui->widget_right->showTrackControls();
    else
        ui->widget_right->hideTrackControls();
}

void EditorForm::deleteAllSubtitle()
{
    ui->widget_subtitle->track()->model()->deleteAllSubtitle();
}

bool EditorForm::preview_video(const QString &path)
{
    const MediaProbe probe = probeMedia(path);
    // A probe that fails changes no field.
    if (!probe.opened) {
        qDebug("preview_video [%s] - video_capture - open error", qUtf8Printable(path));
        return false;
    }
    m_videoWidth = probe.width;
    m_videoHeight = probe.height;
    // The editor rounds the probed duration (the player truncates it).
    m_durationMs = EditorOpenRules::durationMs(probe.durationMs);
    m_videoPath = path;
    qDebug() << "======nFrameCount=============" << probe.frameCount << probe.fps << m_durationMs;
    return true;
}

bool EditorForm::canOpenMedia(const QString &path)
{
    // An .srt file is accepted without probing; any other file needs a playable stream, or the
    // player shows its error.
    if (suffixOf(path) == QLatin1String("srt") || hasPlayableStream(path))
        return true;
    ui->widget_player->slot_error();
    return false;
}

void EditorForm::openFile(const QString &path)
{
    TimelineForm *timeline = ui->widget_subtitle;
    RightEditorForm *right = ui->widget_right;
    // Clears the previous draft's save failure and autosave text before anything of the new file
    // is loaded.
    startDraft();
    timeline->setstopflag(false);
    right->resetStyle();
    Global::lastOpenPath = absolutePathOf(path);

    // A subtitle file alone gets an empty timeline and a prompt for its video.
    if (suffixOf(path) == QLatin1String("srt")) {
        setLanguageMode(false);
        timeline->settimeline(EditorOpenRules::kEmptyTimelineMs);
        timeline->opensubtitlepath(path);
        right->setStyleEnabled(true);
        showPrompt(m_inputVideoForm);
        return;
    }

    // Runs first because the font size and timeline length below read the values it sets.
    preview_video(path);
    applyDefaultFontSize();
    right->refreshFromStyle();
    right->uncheckApplyToAll();
    setLanguageMode(false);
    timeline->settimeline(EditorOpenRules::timelineLength(m_durationMs));
    ui->widget_player->slot_openFile2(path);
    timeline->resetallmove();
    ui->widget_top->hideAutosaveState();
    right->recvselecttrack1();
    right->setStyleEnabled(false);
    showPrompt(m_inputAutoForm);
}

void EditorForm::openProject(const QString &srtPath, const QString &videoPath, int bilingual)
{
    TimelineForm *timeline = ui->widget_subtitle;
    RightEditorForm *right = ui->widget_right;
    startDraft();
    timeline->setstopflag(false);
    right->refreshFromStyle();
    timeline->clearsubtitle();
    // Every draft brings its own language mode, whatever was open before.
    setLanguageMode(bilingual != 0);

    // A draft keeps its saved style: no default font here.
    const bool videoOk = fileExists(videoPath);
    if (videoOk) {
        Global::lastOpenPath = absolutePathOf(videoPath);
        preview_video(videoPath);
        timeline->settimeline(EditorOpenRules::timelineLength(m_durationMs));
        ui->widget_player->slot_openFile2(videoPath);
        right->setStyleEnabled(false);
        right->uncheckApplyToAll();
        timeline->resetallmove();
    }

    // A link in the draft's place counts as there, so that it is told.
    bool srtOpened = false;
    const bool hasSrt = fileExists(srtPath) || QFileInfo(srtPath).isSymLink();
    if (hasSrt) {
        // A draft without a video gets the empty timeline, and the timeline's folder is cleared.
        if (videoPath.isEmpty()) {
            timeline->settimeline(EditorOpenRules::kEmptyTimelineMs);
            timeline->cleartimelinedir();
        }
        // opendraftsubtitle decides whether the file is taken; a refused file leaves srtOpened
        // false.
        srtOpened = timeline->opendraftsubtitle(srtPath);
    }
    if (srtOpened) {
        right->setStyleEnabled(true);
        ui->widget_top->showAutosaveState();
        right->recvselecttrack1();
        // With the subtitles open but the video file missing, the user is asked for the video.
        if (!videoOk)
            showPrompt(m_inputVideoForm);
    } else if (videoOk && !hasSrt) {
        // Only a draft made from the video alone is asked about
        // recognition; one whose file was refused has subtitles.
        showPrompt(m_inputAutoForm);
    }
}

void EditorForm::windDown(bool forExit)
{
    TimelineForm *timeline = ui->widget_subtitle;
    VideouiForm *player = ui->widget_player;
    // The exit path stops the timeline before the player; the other path stops the player first.
    if (forExit) {
        timeline->setstopflag(true);
        player->slot_stop();
    } else {
        player->slot_stop();
        timeline->setstopflag(true);
    }
    QEventLoop loop;
    // A nested event loop runs for 100 ms so the events queued by the stop are handled before the
    // subtitles are cleared; any other event, user input included, is handled during it too.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    timeline->clearsubtitle();
    ui->textEdit_text->setPlainText(QString());
}

void EditorForm::startDraft()
{
    ui->widget_subtitle->track()->clearSaveFailure();
    // An empty text clears the top bar's autosave state.
    ui->widget_top->recvautosave(QString());
}

void EditorForm::reportSaveFailure(const QString &cause)
{
    // A hidden editor reports no save failure.
    if (isVisible())
        ui->widget_subtitle->track()->reportSaveFailure(cause);
}

bool EditorForm::mayLeave()
{
    // The draft's last write before it is put away.
    Form *track = ui->widget_subtitle->track();
    track->autosavesrtfile();
    // Once the write has failed, the user decides: only Yes lets the editor be left.
    if (!track->saveFailed())
        return true;
    return Prompts::question(this, QStringLiteral("提示"),
                             QStringLiteral("草稿未能保存，离开后最近的修改将丢失。\n仍要离开吗？"))
           == QMessageBox::Yes;
}

void EditorForm::recvclose2()
{
    if (!mayLeave())
        return;
    // Reached from the upgrade dialog's sendclose; unlike leave it also hides the overlay and
    // emits sendmainsignals2.
    windDown(true);
    VideouiForm *player = ui->widget_player;
    player->hideOverlay();
    player->videoPath.clear();
    emit sendmainsignals2();
}

void EditorForm::recvclose()
{
    leave();
}

bool EditorForm::leave()
{
    // Shared by the top bar's close and closeEvent; false means the user chose to stay and nothing
    // is torn down.
    if (!mayLeave())
        return false;
    windDown(false);
    VideouiForm *player = ui->widget_player;
    player->videoPath.clear();
    player->setOverlayText(QString());
    player->clearOverlayImage();
    player->closeOverlay();
    emit sendmainsignals();
    return true;
}

void EditorForm::recvopenvideo()
{
    // The prompt asking for a video closes before the file picker opens.
    m_inputVideoForm->close();
    const QString path = Prompts::getOpenFileName(
        this, tr("打开视频文件"), openStartFolder(),
        tr("音视频文件(*.mp4 *.avi *.mpeg *.wmv *.mov *.webm *.asf *.flv *.mkv)"));
    // A cancelled picker gives an empty path and changes nothing.
    if (path.isEmpty() || !canOpenMedia(path))
        return;
    // The cues and the language mode stay; only the medium changes.
    preview_video(path);
    applyDefaultFontSize();
    emit styleChanged();
    ui->widget_right->refreshFromStyle();
    ui->widget_subtitle->settimeline(EditorOpenRules::timelineLength(m_durationMs));
    ui->widget_player->slot_openFile2(path);
    ui->widget_right->uncheckApplyToAll();
    ui->widget_subtitle->resetallmove();
}

void EditorForm::recvsinglesubtitle(QString path)
{
    // The folder is remembered even when the file is then refused.
    Global::lastSubtitlePath = absolutePathOf(path);
    // A refused file changes nothing, the language mode neither.
    if (!ui->widget_subtitle->setsubtitlefile(path)) {
        m_inputAutoForm->close();
        return;
    }
    ui->widget_top->showAutosaveState();
    setLanguageMode(false);
    ui->widget_right->setStyleEnabled(true);
    ui->widget_right->recvselecttrack1();
    m_inputAutoForm->close();
    // senddoublesqlinfo carries 0 for one language here, and 1 in recvsubfile.
    emit senddoublesqlinfo(0);
    emit subfileChanged(path);
}

void EditorForm::recvopensubtitle()
{
    m_inputAutoForm->close();
    const QString path = Prompts::getOpenFileName(nullptr, tr("打开字幕文件"), openStartFolder(),
                                                  tr("单语字幕(*.srt);;双语字幕(*.srt)"));
    if (!path.isEmpty())
        recvsinglesubtitle(path);
}

bool EditorForm::mayImportIntoDraft()
{
    QString cause;
    if (ui->widget_subtitle->track()->mayWriteDraft(&cause))
        return true;
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("无法导入双语字幕：%1").arg(cause));
    return false;
}

void EditorForm::recvdopensubtitle()
{
    m_inputAutoForm->close();
    // Asked before the user picks a file, and again after: the draft may
    // have been taken meanwhile.
    if (!mayImportIntoDraft())
        return;
    const QString path = Prompts::getOpenFileName(nullptr, tr("选择导入双语字幕文件"), openStartFolder(),
                                                  tr("SRT(*.srt)"));
    // A cancelled picker returns an empty path; the second check covers a draft taken while the
    // picker was open.
    if (path.isEmpty() || !mayImportIntoDraft())
        return;
    Global::lastSubtitlePath = absolutePathOf(path);
    // The dialog writes the draft's file itself: the current cues go there
    // first, and no autosave may write over the dialog's file meanwhile.
    Form *track = ui->widget_subtitle->track();
    track->autosavesrtfile();
    track->holdAutosave(true);
    m_subtitleDialog->resetDialog();
    m_subtitleDialog->loadSubtitleFile(path);
    m_subtitleDialog->exec();
    // Released only after exec returns, so the hold covers the whole dialog.
    track->holdAutosave(false);
}

void EditorForm::recvsubfile(QString path)
{
    // The import check sends an empty path when no draft is open: opening
    // it would empty the track and unlink the draft's subtitle file.
    if (path.isEmpty())
        return;
    if (!ui->widget_subtitle->setsubtitlefile(path))
        return;
    ui->widget_top->showAutosaveState();
    // Files from the import dialogs and from bilingual recognition open in two-language mode.
    setLanguageMode(true);
    ui->widget_right->recvselecttrack1();
    emit senddoublesqlinfo(1);
    emit subfileChanged(path);
}

void EditorForm::recvmax()
{
    if (!m_isMaximized) {
        // The layout functions set the flag themselves; the background is redrawn afterwards
        // because its size follows the flag.
        showMaxLayout();
        m_isMaximized = true;
    } else {
        showNormalLayout();
        m_isMaximized = false;
    }
    setBackground();
}

void EditorForm::recvmin()
{
    // The overlay is hidden before the editor minimises.
    ui->widget_player->hideOverlay();
    showMinimized();
}

void EditorForm::recvinputautosub()
{
    m_inputAutoForm->close();
    emit sendinputautosub();
}

void EditorForm::recvautosub()
{
    m_inputAutoForm->close();
    // Without a known duration recognition does not start, and the user is told the analysis
    // failed.
    if (m_durationMs > 0) {
        // Seconds by integer division: 90500 ms gives 90.
        m_shibieForm->setVideoFile(m_videoPath, m_durationMs / 1000);
        m_shibieForm->setWindowModality(Qt::ApplicationModal);
        m_shibieForm->move(EditorLayout::centredOn(geometry(), m_shibieForm->size()));
        m_shibieForm->show();
        // Extraction starts only once the form is shown.
        m_shibieForm->startAudioExtraction();
        return;
    }
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("分析文件出错，请联系客服,会尽快给您解决."));
}

void EditorForm::recveditsrt(QString path, int bilingual)
{
    m_shibieForm->showSettingsPage();
    m_shibieForm->hide();
    // The recognition form is put back on its settings page and hidden first; a missing result
    // file is then dropped without a word.
    if (!fileExists(path))
        return;
    // A nonzero bilingual value opens through recvsubfile in two-language mode, zero through
    // recvsinglesubtitle.
    if (bilingual != 0)
        recvsubfile(path);
    else
        recvsinglesubtitle(path);
}

void EditorForm::recvsubindex(int)
{
}

void EditorForm::recvsavexml()
{
    ui->widget_player->exportPngSequence();
}

void EditorForm::recvsavetxt()
{
    ui->widget_subtitle->savetxt();
}

void EditorForm::recvsavesrt()
{
    ui->widget_subtitle->savesrt();
}

void EditorForm::recvsavevideo()
{
    ui->widget_player->showExportVideoDialog();
}

void EditorForm::recvdisplayUpgrade()
{
    m_upgradeDialog->move(editorSizePoint(m_upgradeDialog->size()));
    m_upgradeDialog->exec();
}

void EditorForm::recvabout()
{
    m_aboutForm->move(editorSizePoint(m_aboutForm->size()));
    m_aboutForm->setWindowModality(Qt::ApplicationModal);
    m_aboutForm->show();
}

void EditorForm::recvfileChanged(QString path)
{
    ui->widget_subtitle->setvideofile(path);
}

void EditorForm::recvframeChanged(int ms)
{
    ui->widget_subtitle->setcurtime(ms);
}

void EditorForm::recvtotalframe(int value)
{
    ui->widget_subtitle->settimeline(EditorOpenRules::timelineLength(value));
}

void EditorForm::recvpause(int ms)
{
    ui->widget_player->slot_pause(ms);
}

void EditorForm::stepUndoStack(bool redo)
{
    // A step taken while a cue is dragged would move the list under the
    // drag, and the drag's own change would then escape the stack.
    if (ui->widget_subtitle->track()->model()->isDraggingCue())
        return;
    if (redo)
        m_undoStack->redo();
    else
        m_undoStack->undo();
    // After the step the track, the overlay and the text box are all redrawn from the changed
    // cues, so the box never shows text that the stack replaced.
    ui->widget_subtitle->repaintform();
    ui->widget_player->refreshOverlayAtCurrentTime();
    setBoxText(ui->widget_subtitle->getsegmenttext());
}

void EditorForm::recvundo()
{
    stepUndoStack(false);
}

void EditorForm::recvredo()
{
    stepUndoStack(true);
}

void EditorForm::recvindextext(int, QString text)
{
    setBoxText(text);
}

void EditorForm::runCueOperation(CueOperation operation)
{
    const int position = ui->textEdit_text->textCursor().position();
    // When cursorAtEdge answers true for the cursor position and the text length, the whole cue is
    // split or merged; otherwise the timeline's _care variant works at the cursor position.
    const bool whole = EditorTextRules::cursorAtEdge(position, ui->textEdit_text->toPlainText().length());
    TimelineForm *timeline = ui->widget_subtitle;
    switch (operation) {
    case CueOperation::Split:
        if (whole)
            timeline->slot_split();
        else
            timeline->slot_split_care(position);
        break;
    case CueOperation::MergePrevious:
        if (whole)
            timeline->slot_pre();
        else
            timeline->slot_pre_care(position);
        break;
    case CueOperation::MergeNext:
        if (whole)
            timeline->slot_next();
        else
            timeline->slot_next_care(position);
        break;
    }
}

void EditorForm::recvsplit()
{
    runCueOperation(CueOperation::Split);
}

void EditorForm::recvpre()
{
    runCueOperation(CueOperation::MergePrevious);
}

void EditorForm::recvnext()
{
    runCueOperation(CueOperation::MergeNext);
}

void EditorForm::recvmaxwindow(bool)
{
    // Reapplies the current layout; the signal's bool is not used.
    if (m_isMaximized)
        showMaxLayout();
    else
        showNormalLayout();
}

void EditorForm::recvadddelsubtitle(bool hasCues)
{
    // The style panel is usable only while the track has cues.
    ui->widget_right->setStyleEnabled(hasCues);
}

void EditorForm::recvfanyi()
{
    m_fanyiDialog->resetDialog();
    m_fanyiDialog->move(EditorLayout::centredOn(geometry(), m_fanyiDialog->size()));
    m_fanyiDialog->exec();
}

void EditorForm::recvhelp()
{
    m_helpForm->move(editorSizePoint(m_helpForm->size()));
    m_helpForm->setWindowModality(Qt::ApplicationModal);
    m_helpForm->show();
}

void EditorForm::recvhecheng()
{
    m_combineDialog->resetDialog();
    m_combineDialog->move(EditorLayout::centredOn(geometry(), m_combineDialog->size()));
    m_combineDialog->exec();
}

void EditorForm::recvspeech(QString text, int)
{
    qDebug() << "recvspeech text===============" << text;
}

// The hidden buttons carry the Undo and Redo shortcuts while the focus is
// outside the text box (there the text box keeps them). They refresh the
// text box too, so typing after an undo cannot write stale text.
void EditorForm::on_pushButton_ctrl_test1_clicked()
{
    stepUndoStack(false);
}

void EditorForm::on_pushButton_ctrl_test2_clicked()
{
    stepUndoStack(true);
}

void EditorForm::on_textEdit_text_textChanged()
{
    const QString text = ui->textEdit_text->toPlainText();
    // Every edit goes straight into the current cue and the overlay; Global::m_maxLineCount is
    // replaced with what raisedLineCount returns for this text.
    ui->widget_subtitle->setsegmenttext(text);
    ui->widget_player->refreshOverlayAtCurrentTime();
    Global::m_maxLineCount = EditorTextRules::raisedLineCount(Global::m_maxLineCount, text, Global::p_videolist);
}

void EditorForm::recv_hanggao_change()
{
    ui->widget_right->refreshFromStyle();
    m_styleRedraw->schedule();
}

bool EditorForm::event(QEvent *event)
{
    if (ui) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::WindowActivate:
            // The player's overlay follows the window on moves and activation; a resize also
            // redraws it before placing it.
            ui->widget_player->placeOverlay();
            break;
        case QEvent::Resize:
            ui->widget_player->refreshOverlayAtCurrentTime();
            ui->widget_player->placeOverlay();
            break;
        case QEvent::Hide:
            ui->widget_player->hideOverlay();
            // Put away (not minimised): its notices go with it.
            if (!event->spontaneous())
                ui->widget_subtitle->track()->closeSaveNotices();
            break;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

bool EditorForm::isDragging() const
{
    return m_drag->isPressed();
}

// The empty handler leaves the wheel event accepted, so it does not travel on to a parent.
void EditorForm::wheelEvent(QWheelEvent *)
{
}

void EditorForm::keyPressEvent(QKeyEvent *event)
{
    // Space goes to the player's slot_play; any other key is ignored, so it passes on to the
    // parent.
    if (event->key() == Qt::Key_Space)
        ui->widget_player->slot_play();
    else
        event->ignore();
}

void EditorForm::closeEvent(QCloseEvent *event)
{
    // A refused leave keeps the window open.
    if (leave())
        event->accept();
    else
        event->ignore();
}

void EditorForm::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QWidget::showEvent(event);
}
