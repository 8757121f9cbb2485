/*
 * Timeline track widget that forwards mouse input and edit requests to a TrackModel and turns the
 * results into prompts. Subtitle files pass through loadSrtFile into takeSubtitleFile, which
 * writes the old cues to the draft file, swaps in the new list and writes the draft again. Draft
 * autosave runs two ways: a ten-second timer that hands a copy to a worker, and a direct write.
 * Both ask mayWriteDraft first and report through the shared failure state m_saveFailed and
 * m_toldCauses. Painting builds a snapshot of model, scroll and overlay values for TrackPainter.
 */
#include "editor/form.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTime>
#include <QTimer>

#include <cmath>

#include "core/global.h"
#include "core/helpers.h"
#include "core/mediaprobe.h"
#include "core/prompts.h"
#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "core/subtitlewriter.h"
#include "editor/autosavewriter.h"
#include "editor/timelinegeometry.h"
#include "core/wholefilewriter.h"
#include "editor/waveformstrips.h"
#include "widgets/savedialog.h"
#include "player/videtopform.h"
#include "ui_form.h"

namespace {

// Shows a parentless information box; every edit and load message in this file uses it.
void tell(const QString &text)
{
    Prompts::information(nullptr, QStringLiteral("提示"), text);
}

} // namespace

// m_strips is built from m_stripDir, which the header declares before it, so the directory string
// exists by then. The timer and save dialog get no parent and are deleted in the destructor.
Form::Form(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::Form),
      m_stripDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                 + QStringLiteral("/timeline/")),
      m_strips(new WaveformStrips(m_stripDir, this)),
      m_autosaveTimer(new QTimer),
      m_autosave(new AutosaveWriter(this)),
      m_saveDialog(new SaveDialog),
      m_menu(new QMenu(this))
{
    ui->setupUi(this);
    m_saveDialog->hide();
    setMouseTracking(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Publishes the model's cue list globally; the destructor clears it only if it still points at
    // this list.
    Global::p_videolist = m_model.list();

    connect(&m_model, &TrackModel::sendcurtime, this, &Form::sendcurtime);
    connect(&m_model, &TrackModel::sendsegtime, this, &Form::sendsegtime);
    connect(&m_model, &TrackModel::sendpause, this, &Form::sendpause);
    connect(&m_model, &TrackModel::sendindextext, this, &Form::sendindextext);
    connect(&m_model, &TrackModel::sendtxtchange, this, &Form::sendtxtchange);
    connect(&m_model, &TrackModel::send_adddel, this, &Form::send_adddel);
    connect(&m_model, &TrackModel::sendselecttrack1, this, &Form::sendselecttrack1);
    connect(&m_model, &TrackModel::sendselecttrack2, this, &Form::sendselecttrack2);
    // General model changes repaint the whole track; changedBetween repaints only the strip
    // between two times.
    connect(&m_model, &TrackModel::changed, this, QOverload<>::of(&QWidget::update));
    connect(&m_model, &TrackModel::changedBetween, this, &Form::updateBetween);
    connect(m_strips, &WaveformStrips::picturesChanged, this, QOverload<>::of(&QWidget::update));
    connect(m_strips, &WaveformStrips::finished, this, QOverload<>::of(&QWidget::update));

    // Every 10 s the timer hands a copy of the cues to the worker; the worker's result comes back
    // through written.
    m_autosaveTimer->setInterval(10000);
    connect(m_autosaveTimer, &QTimer::timeout, this, &Form::autosaveInBackground);
    connect(m_autosave, &AutosaveWriter::written, this, &Form::reportAutosave);
    m_autosaveTimer->start();

    m_menu->setStyleSheet(
        QStringLiteral("QMenu {background-color:rgb(57,57,61);border: 1px solid rgb(71, 71, 77);"
                       "border-radius:3px;color:#b2b2b2;padding:%1 %1 %1 %1;}")
            .arg(scaled(6))
        + QStringLiteral("QMenu::item {height:%1;width:%2;border-radius:3px;color:#b2b2b2;"
                         "text-align:left;background-color:rgb(57,57,61);}")
              .arg(scaled(24))
              .arg(scaled(124))
        + QStringLiteral("QMenu::item:selected {background-color:#29abe2;color:#fff; }"));
    // Each menu entry calls the slot without a cursor position; only the _care slots pass one.
    connect(m_menu->addAction(QStringLiteral("&添加字幕片段")), &QAction::triggered, this,
            &Form::slot_addsegment);
    connect(m_menu->addAction(QStringLiteral("&拆分字幕块")), &QAction::triggered, this,
            &Form::slot_split);
    connect(m_menu->addAction(QStringLiteral("&合并上一条")), &QAction::triggered, this,
            &Form::slot_pre);
    connect(m_menu->addAction(QStringLiteral("&合并下一条")), &QAction::triggered, this,
            &Form::slot_next);
    connect(m_menu->addAction(QStringLiteral("&删除")), &QAction::triggered, this,
            &Form::slot_delChange);
}

Form::~Form()
{
    if (Global::p_videolist == m_model.list())
        Global::p_videolist = nullptr;
    delete m_autosaveTimer;
    delete m_saveDialog;
    delete ui;
}

void Form::setduration(int ms)
{
    m_model.setDuration(ms);
}

void Form::setpixelpersecond(int pixels)
{
    m_pixelPerSecond = pixels;
}

void Form::setundostack(QUndoStack *stack)
{
    m_model.setUndoStack(stack);
}

void Form::setcurtime(int ms)
{
    m_model.setCurTime(ms);
}

void Form::updateBetween(int fromMs, int toMs)
{
    // Example: if scaled(8) gives 8, from at x 100 and to at x 160 repaint x 92 to 168, 77 pixels
    // wide, over the full height.
    const int margin = scaled(8);
    const int left = TimelineGeometry::xOf(fromMs, width(), m_model.duration()) - margin;
    const int right = TimelineGeometry::xOf(toMs, width(), m_model.duration()) + margin;
    update(QRect(left, 0, right - left + 1, height()));
}

void Form::setscrollpos(int pos)
{
    m_scrollPos = pos;
    update();
}

void Form::setviewwidth(int width)
{
    m_viewWidth = width;
}

void Form::settrack(int track)
{
    m_model.setTrack(track);
}

int Form::getcurtime() const
{
    return m_model.curTime();
}

int Form::getduration() const
{
    return m_model.duration();
}

QString Form::getsegmenttext() const
{
    return m_model.segmentText();
}

void Form::clearsubtitle()
{
    m_model.clearSubtitle();
}

void Form::slot_delChange()
{
    // Only the no-selection result is told; every other outcome stays silent.
    if (m_model.deleteSelected() == TrackModel::DeleteResult::NoSelection)
        tell(QStringLiteral("请选中需要删除的字幕块。"));
}

void Form::showEditMessage(TrackModel::EditResult result, const QString &noSelectionText)
{
    // Results not listed here show nothing. noSelectionText is passed to tell as given, even when
    // empty.
    switch (result) {
    case TrackModel::EditResult::NoSelection:
        tell(noSelectionText);
        break;
    case TrackModel::EditResult::AtStart:
        tell(QStringLiteral("字幕块已到开头."));
        break;
    case TrackModel::EditResult::AtEnd:
        tell(QStringLiteral("字幕块已到最后."));
        break;
    case TrackModel::EditResult::NotBlank:
        tell(QStringLiteral("请选择空白地方进行操作."));
        break;
    default:
        break;
    }
}

void Form::slot_speechsegment()
{
    qDebug() << "============slot_speechsegment=========";
    const QString text = m_model.segmentText();
    // Emits only for a non-empty text, together with the selected index.
    if (!text.isEmpty())
        emit sendspeech(text, m_model.selIndex());
}

void Form::slot_addsegment()
{
    showEditMessage(m_model.addSegment(), QString());
}

void Form::slot_split()
{
    showEditMessage(m_model.split(), QStringLiteral("请选中字幕块进行拆分."));
}

void Form::slot_split_care(int pos)
{
    // The _care variants pass true and the text cursor position to the model.
    showEditMessage(m_model.split(true, pos), QStringLiteral("请选中字幕块进行拆分."));
}

void Form::slot_pre()
{
    showEditMessage(m_model.mergePrevious(), QStringLiteral("请选中字幕块进行操作."));
}

void Form::slot_pre_care(int pos)
{
    showEditMessage(m_model.mergePrevious(true, pos), QStringLiteral("请选中字幕块进行操作."));
}

void Form::slot_next()
{
    showEditMessage(m_model.mergeNext(), QStringLiteral("请选中字幕块进行操作."));
}

void Form::slot_next_care(int pos)
{
    showEditMessage(m_model.mergeNext(true, pos), QStringLiteral("请选中字幕块进行操作."));
}

void Form::setsegmenttext(const QString &text)
{
    m_model.setSegmentText(text);
}

void Form::opensubtitle(const QString &path)
{
    setsubtitlefile(path);
}

bool Form::opendraftsubtitle(const QString &path)
{
    // ownFileProblem gives an empty string when the path may be read; only then is the file read.
    QString problem = ownFileProblem(path);
    QList<SubtitleEntry *> cues;
    SrtReadResult read;
    if (problem.isEmpty()) {
        read = loadSrtFile(path, Global::codecName, &cues);
        // An existing but unreadable file gets the permission message; any other failed open gets
        // the generic one.
        if (!read.opened)
            problem = QFileInfo(path).isReadable() || !QFileInfo::exists(path) ? QStringLiteral("文件无法打开")
                                                                             : QStringLiteral("没有读取权限");
    }
    if (!problem.isEmpty()) {
        // The reader may have appended cues before the failure; nothing takes them, so they are
        // freed here.
        qDeleteAll(cues);
        tell(QStringLiteral("草稿的字幕文件无法读取：%1\n%2").arg(problem, displayPath(path)));
        return false;
    }
    takeSubtitleFile(path, cues, read);
    return true;
}

namespace {
// Compares cleaned absolute paths, so a/../b.srt and b.srt match from the same working directory.
// An empty path never matches, not even another empty one.
bool sameFile(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty()
           && QFileInfo(QDir::cleanPath(a)).absoluteFilePath()
                  == QFileInfo(QDir::cleanPath(b)).absoluteFilePath();
}
} // namespace

void Form::setsubtitlefile(const QString &path)
{
    QList<SubtitleEntry *> cues;
    const SrtReadResult read = loadSrtFile(path, Global::codecName, &cues);
    takeSubtitleFile(path, cues, read);
}

bool Form::importsubtitlefile(const QString &path)
{
    QList<SubtitleEntry *> cues;
    const SrtReadResult read = loadSrtFile(path, Global::codecName, &cues);
    // A file that gives nothing must not cost the user the cues they have.
    if (!read.opened || read.unknownEncoding || cues.isEmpty()) {
        qDeleteAll(cues);
        if (read.unknownEncoding)
            tell(unknownEncodingMessage(path));
        else
            tell(QStringLiteral("文件中没有可识别的字幕。") + QLatin1Char('\n') + QFileInfo(path).fileName());
        return false;
    }
    takeSubtitleFile(path, cues, read);
    return true;
}

void Form::takeSubtitleFile(const QString &path, QList<SubtitleEntry *> &cues, const SrtReadResult &read)
{
    // Nothing the timer handed to the worker may land on the draft from now
    // on; the edits of the last seconds go into the draft before the list
    // is replaced, unless the draft's file is what is read.
    m_autosave->waitForIdle();
    // When another file is read, the cues still on the track are written to the draft file first.
    if (!sameFile(path, Global::m_currentsrtfile))
        autosavesrtfile();
    m_subFile = path;
    emit subfileChanged(path);
    m_codecName = Global::codecName;
    qDebug() << "shareopensubname======" << path;

    // The tidy pass sets the global line maximum anew; raisedLineCount only ever raises it
    // afterwards.
    Global::m_maxLineCount = TrackModel::tidyLoadedCues(cues);
    // Clears the undo stack and the selection with the old cues.
    m_model.replaceCues(cues);
    if (read.unknownEncoding)
        tell(unknownEncodingMessage(path));
    if (read.skipped > 0)
        tell(QStringLiteral("有%1个字幕块的时间无法识别，已跳过。").arg(read.skipped));

    // Writes the new cues to the draft file at once; an empty list writes nothing (see
    // autosavesrtfile).
    autosavesrtfile();
    // send_adddel(true) goes out only when cues arrived; an empty result sends nothing here.
    if (!m_model.list()->isEmpty())
        emit send_adddel(true);
    // The text box and the preview still show a cue that no longer exists.
    emit sendtxtchange();
}

SrtReadResult Form::loadSrtFile(const QString &path, const QByteArray &codecName, QList<SubtitleEntry *> *list)
{
    Q_UNUSED(codecName)
    return readSrtFile(path, list);
}

QString Form::decodeSrtLine(const QByteArray &line)
{
    return decodeSubtitleLine(line);
}

void Form::save_srt_file()
{
    qDebug() << "save_srt_file=============" << Global::m_currentimgfile;
    saveSubtitles(true);
}

void Form::save_txt_file()
{
    saveSubtitles(false);
}

void Form::saveSubtitles(bool srt)
{
    const QString extension = srt ? QStringLiteral(".srt") : QStringLiteral(".txt");
    // The base name comes from the subtitle file, else the video, else the draft name. The folder
    // is the last open path, then the last subtitle path, then the desktop, which is joined
    // without a separator.
    QString base = baseNameOf(m_subFile);
    if (base.isEmpty())
        base = baseNameOf(m_videoFile);
    if (base.isEmpty())
        base = Global::m_currentdraftname;
    QString defaultPath;
    if (!Global::lastOpenPath.isEmpty())
        defaultPath = Global::lastOpenPath + QLatin1Char('/') + base + extension;
    else if (!Global::lastSubtitlePath.isEmpty())
        defaultPath = Global::lastSubtitlePath + QLatin1Char('/') + base + extension;
    else
        defaultPath = Global::desktopPath + base + extension;
    m_codecName = Global::codecName;

    QString name = Prompts::getSaveFileName(this, QStringLiteral("保存字幕"), defaultPath,
                                            srt ? QStringLiteral("SRT (*.srt)")
                                                : QStringLiteral("TXT (*.txt)"));
    if (name.isEmpty())
        return;
    // Example: subs becomes subs.srt, but subs.txt chosen in SRT mode keeps its name, since any
    // suffix counts.
    if (QFileInfo(name).suffix().isEmpty())
        name += extension;

    const QList<SubtitleEntry *> &cues = *m_model.list();
    QString error;
    const bool written = srt ? writeSrtFile(name, cues, m_codecName, &error)
                             : writeTxtFile(name, cues, m_codecName, &error);
    // The dialog shows either the path with a 100 label or the failure text, and exec makes it
    // modal in both cases.
    centerWidget(m_saveDialog);
    if (written) {
        m_saveDialog->setPath(name);
        m_saveDialog->recvlabeltext(QStringLiteral("100"));
    } else {
        m_saveDialog->setFailed(QStringLiteral("保存失败：无法写入 %1（%2）").arg(displayPath(name), error));
    }
    m_saveDialog->exec();
}

void Form::autosavesrtfile()
{
    // An empty track never writes to the draft.
    if (m_model.list()->isEmpty())
        return;
    m_codecName = Global::codecName;
    qDebug() << "=======autosavesrtfile=======" << Global::m_currentsrtfile;
    // A missing draft file or a closed gate ends here; mayWriteDraft has already reported a
    // refusal itself.
    if (Global::m_currentsrtfile.isEmpty() || !mayWriteDraft())
        return;
    // The write's result goes through the same reporting as a timer write, so success and failure
    // look alike to the user.
    reportAutosave(m_autosave->writeNow(
        AutosaveWriter::take(Global::m_currentsrtfile, *m_model.list(), m_codecName)));
}

void Form::autosaveInBackground()
{
    // m_autosaveHeld stops only this path; autosavesrtfile ignores it.
    if (m_autosaveHeld || m_model.list()->isEmpty())
        return;
    m_codecName = Global::codecName;
    qDebug() << "=======autosavesrtfile=======" << Global::m_currentsrtfile;
    if (Global::m_currentsrtfile.isEmpty() || !mayWriteDraft())
        return;
    // take copies the cues here on the GUI thread, and submit hands the copy to the worker; the
    // result arrives through AutosaveWriter::written.
    m_autosave->submit(AutosaveWriter::take(Global::m_currentsrtfile, *m_model.list(), m_codecName));
}

bool Form::mayWriteDraft(QString *cause)
{
    DraftWriteRefusal refusal;
    // With no gate installed, every write is allowed.
    if (!m_writeGate || m_writeGate(&refusal))
        return true;
    // A write the user asked for is refused before it starts: nothing
    // failed to save, and the caller says why in its own box.
    if (cause) {
        *cause = refusal.cause;
        // Recording the cause means a later autosave refused for the same reason brings no second
        // notice.
        if (!m_toldCauses.contains(refusal.cause))
            m_toldCauses << refusal.cause;
        return false;
    }
    // A write nobody asked for: the title bar shows failure, and the cause is told unless the gate
    // says the user knows it already.
    markSaveFailed();
    if (!refusal.toldAlready)
        tellSaveFailure(refusal.cause);
    return false;
}

void Form::reportAutosave(bool written)
{
    if (!written) {
        // A failure takes the worker's error string as its cause.
        reportSaveFailure(m_autosave->errorString());
        return;
    }
    // Success ends the failure: the flag is cleared, told causes are forgotten so a later failure
    // is told again, and open notices close.
    m_saveFailed = false;
    m_toldCauses.clear();
    closeSaveNotices();
    emit sendautosave(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" 自动保存成功"));
}

void Form::reportSaveFailure(const QString &cause)
{
    markSaveFailed();
    tellSaveFailure(cause);
}

void Form::markSaveFailed()
{
    m_saveFailed = true;
    emit sendautosave(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" 自动保存失败"));
}

void Form::tellSaveFailure(const QString &cause)
{
    // Each cause is told once, until a success or clearSaveFailure empties m_toldCauses.
    if (m_toldCauses.contains(cause))
        return;
    m_toldCauses << cause;
    // It comes while the user may be typing: a notice, not a box.
    Prompts::notice(this, QStringLiteral("提示"),
                    QStringLiteral("草稿自动保存失败：%1\n请将字幕导出到其他位置保存。").arg(cause),
                    saveFailureNotice());
}

void Form::clearSaveFailure()
{
    m_saveFailed = false;
    m_toldCauses.clear();
    closeSaveNotices();
}

void Form::closeSaveNotices()
{
    Prompts::closeNotices(this, saveFailureNotice());
}

QString Form::saveFailureNotice()
{
    // A fixed kind string; closeNotices removes only the notices tagged with it.
    return QStringLiteral("draft save failure");
}

void Form::setvideofile(const QString &path)
{
    m_videoFile = path;
    // Nothing of the previous media may write into the new one's strips.
    m_strips->cancelRuns();
    m_strips->clear();
    // Strips start only when the probe opened the file, using the m_mediaSeconds that
    // preview_video has just set.
    if (preview_video(path))
        m_strips->start(path, m_mediaSeconds, m_pixelPerSecond);
}

void Form::setstopflag(bool stop)
{
    m_strips->setStopFlag(stop);
    // Stopping also puts the play time back to 0.
    m_model.setPlayTime(0);
}

void Form::cleartimelinedir()
{
    m_strips->clear();
}

void Form::removedircontents(const QString &dir)
{
    WaveformStrips::removedircontents(dir);
}

bool Form::preview_video(const QString &path)
{
    const MediaProbe probe = probeMedia(path);
    // The track keeps the length unrounded, in seconds; a rate of 0 gives
    // 0 (no strips), never an endless length.
    m_mediaSeconds = probe.durationMs / 1000.0;
    // Example: durationMs 90500 gives 90.5 s, and a non-finite quotient becomes 0.
    if (!std::isfinite(m_mediaSeconds))
        m_mediaSeconds = 0;
    return probe.opened;
}

bool Form::textExceedsBorder(const QString &text)
{
    // m_fitCache is given a lambda that asks m_borderFit, which paintEvent prepares before any
    // text is checked.
    return m_fitCache.exceeds(text, [this](const QString &t) { return m_borderFit.exceeds(t); });
}

void Form::paintEvent(QPaintEvent *event)
{
    // Each repaint builds the state anew from the model, the scroll and view values and globals.
    TrackPaintState state;
    state.width = width();
    state.height = height();
    state.duration = m_model.duration();
    state.curTime = m_model.curTime();
    state.selIndex = m_model.selIndex();
    state.track = m_model.track();
    state.pixelPerSecond = m_pixelPerSecond;
    state.scrollPos = m_scrollPos;
    state.viewWidth = m_viewWidth;
    state.twoLanguage = Global::Ismorelanguagesub;
    state.allMoveMode = Global::m_allMoveMode;
    state.cues = m_model.list();
    state.timeShift = m_model.pendingShift();
    state.strips = &m_strips->pictures();
    state.hasMedia = !m_videoFile.isEmpty();
    state.mediaSeconds = m_mediaSeconds;
    // Without an overlay instance, exceeds keeps the state's default and no text is checked
    // against a border.
    if (videtopform *overlay = videtopform::instance) {
        m_fitCache.update(Global::m_config_StyleParam, m_subFile, overlay->width(),
                          overlay->getDisplayScale());
        // The overlay's verdict, with its border picture and font read once
        // a repaint rather than once a text.
        m_borderFit.prepare(Global::m_config_StyleParam, overlay->width(), overlay->getDisplayScale());
        state.exceeds = [this](const QString &text) { return textExceedsBorder(text); };
    }
    QPainter painter(this);
    // Only the event's rect is passed, so a partial update from updateBetween paints just that
    // strip.
    TrackPainter::paint(painter, state, event->rect());
}

void Form::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is shown rather than exec'd, so this returns at once.
    m_menu->move(event->globalPos());
    m_menu->show();
}

void Form::mousePressEvent(QMouseEvent *event)
{
    // The width is handed to the model before every press, move and release, so a resize between
    // events is seen.
    m_model.setWidth(width());
    m_model.press(event->pos(), event->button());
    setCursor(m_model.cursorShape());
}

void Form::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_model.setWidth(width());
    m_model.release();
    setCursor(m_model.cursorShape());
}

void Form::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click neither selects nor moves the
    // play time.
    Q_UNUSED(event)
}

void Form::mouseMoveEvent(QMouseEvent *event)
{
    m_model.setWidth(width());
    m_model.move(event->pos(), event->buttons());
}
