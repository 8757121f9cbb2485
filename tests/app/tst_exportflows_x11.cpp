// The player's exports as a user drives them on a real X display: a video
// and its subtitles are opened in the editor from the home window, then the
// title bar's export menu writes the PNG pictures with their edit list and
// burns the subtitles into a new MP4 through the export dialog. The outputs
// are checked with ffprobe, and what the user is told is read off the
// dialogs.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>

#include <functional>

#include "core/global.h"
#include "editor/editorform.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "home/midform.h"
#include "widgets/savedialog.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/allcodecs.h"
#include "player/mywidgetvideo.h"
#include "player/playerbottomform.h"
#include "player/savevideodialog.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;

namespace {

// Result of one ffprobe run. All fields stay zero or false when ffprobe cannot be found, fails or
// times out. `ok` is set only when a video stream reported at least one read frame.
struct Probe
{
    bool ok = false;
    // Filled from `nb_read_frames`, which ffprobe only fills because `-count_frames` is passed. If
    // there are several video streams, the last one read wins.
    int videoFrames = 0;
    int audioStreams = 0;
    int width = 0;
    int height = 0;
    // Zero unless a `side_data_list` entry of the video stream carries `rotation`. A phone-style
    // rotate tag shows up here while width and height stay the stored size.
    int rotation = 0;
    // Container duration in seconds, taken from the `format` section rather than a stream.
    double duration = 0.0;
};

// Runs ffprobe with JSON output and folds its streams into a `Probe`. Every failure path returns
// the default `Probe`, so callers must test `ok` (or a count) before trusting the other fields.
Probe ffprobe(const QString &path)
{
    Probe result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (program.isEmpty())
        return result;
    QProcess process;
    process.start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                            QStringLiteral("-show_streams"), QStringLiteral("-show_format"), QStringLiteral("-of"),
                            QStringLiteral("json"), path});
    // `waitForFinished` is false on the 30 s timeout, so a hung ffprobe gives `ok == false`
    // instead of blocking the test.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("audio")) {
            ++result.audioStreams;
        } else if (type == QLatin1String("video")) {
            // ffprobe writes `nb_read_frames` as a JSON string, hence `toString().toInt()`. A
            // missing value becomes 0.
            result.videoFrames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();
            result.width = stream.value(QStringLiteral("width")).toInt();
            result.height = stream.value(QStringLiteral("height")).toInt();
            // Each side-data entry that holds `rotation` overwrites the field, so the last such
            // entry is the one kept.
            for (const QJsonValue &side : stream.value(QStringLiteral("side_data_list")).toArray()) {
                if (side.toObject().contains(QStringLiteral("rotation")))
                    result.rotation = side.toObject().value(QStringLiteral("rotation")).toInt();
            }
        }
    }
    result.duration = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // Depends only on frames: an audio-only file probes with `ok == false` even though ffprobe
    // itself succeeded.
    result.ok = result.videoFrames > 0;
    return result;
}

// Runs ffmpeg quietly with `-y`, so re-running into an existing path overwrites it instead of
// stopping at a prompt. True only when it ended normally within 60 s with exit code 0; a crash
// counts as failure through `exitStatus`.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(MediaFixture::ffmpeg(),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-y")}
                      + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A clip of one dark colour (white subtitles show anywhere on it), or of
// another lavfi source, and a tone, at any rate, with extra output options.
QString makeClip(const QString &path, double seconds, const QString &size, const QString &rate, bool audio,
                 const QStringList &extra = {}, const QString &source = QStringLiteral("color=c=0x204060"))
{
    // `arg(size, rate)` fills `%3` and `%4` in one call. For example, `seconds` 0.4, size "1x1",
    // rate "25" and source "testsrc=decimals=0" give
    // "testsrc=decimals=0:duration=0.4:size=1x1:rate=25".
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("%1:duration=%2:size=%3:rate=%4").arg(source).arg(seconds).arg(size, rate)};
    // The tone is a second lavfi input of the same length. `-shortest` makes the output stop with
    // the shorter of the two streams.
    if (audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds) << QStringLiteral("-shortest");
    }
    // The extra options sit after the inputs and before the path, so ffmpeg applies them to the
    // output file.
    args << extra << path;
    // The folder is created first because rows such as the Chinese path nest the clip in a new
    // subfolder. On failure an empty string comes back, which the callers' comparisons with `path`
    // or `isEmpty()` catch.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && runFfmpeg(args) ? path : QString();
}

// Creates the parent folder, ignoring the result, then writes the bytes through the test support
// helper.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestSupport::writeBytes(path, bytes);
}

// Runs the step once the widget is shown, inside whatever modal loop shows it.
void whenShown(QWidget *widget, const std::function<void()> &step)
{
    // Polls every 20 ms with the widget as context, so the timer is dropped if the widget is
    // destroyed. Because the step runs from the event loop, it also runs inside a modal loop that
    // the following `trigger()` enters. While the widget stays hidden it keeps re-arming with no
    // limit.
    QTimer::singleShot(20, widget, [widget, step] {
        if (widget->isVisible())
            step();
        else
            whenShown(widget, step);
    });
}

// Scans every live widget for a `QMenu` titled exactly " 导出" (leading blank included). It returns
// the first action whose text matches exactly, blanks included, or nullptr. `initTestCase` checks
// that both actions used later are found.
QAction *exportAction(const QString &text)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu || menu->title() != QStringLiteral(" 导出"))
            continue;
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// What the export dialog showed when the burn-in ended.
struct BurnIn
{
    // The line edit's text read when the dialog showed, after the optional path choice, so it is
    // either the proposed path or the chosen one.
    QString path;
    // Read 50 ms after the end wait; the cancel test expects false here.
    bool dialogOpenAtEnd = false;
    // Compared with "导出已完成" on success and "导出失败" on failure.
    QString okText;
    bool okVisible = false;
    bool openFolderVisible = false;
    // Progress bar value at the end. It is 100 only when the end wait succeeded.
    int progress = 0;
    // The failure tests only require it to start with the expected cause, so more text may follow.
    QString barText;
    // Whether the job was still running when cancel was clicked. A clip that finished before
    // passing the threshold leaves this false and fails the cancel test rather than passing
    // unchecked.
    bool cancelled = false;
};

// Frame n of a video as ffmpeg shows it (turn applied).
QImage frameOf(const QString &video, int n, const QString &png)
{
    // `select=eq(n\,N)` keeps only frame index N; the comma is escaped for the filter parser.
    // `-frames:v 1` writes that single frame, and `-y` lets the same scratch names be reused on
    // each call.
    if (!runFfmpeg({QStringLiteral("-i"), video, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(n),
                    QStringLiteral("-frames:v"), QStringLiteral("1"), png}))
        return QImage();
    // Converted to RGB32 so both frames compare pixel by pixel in one format.
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// The pixels of frame n that the burn-in changed clearly, opaque in a
// transparent picture; a null picture when the frames cannot be compared.
QImage burnedPixels(const QString &source, const QString &burned, int n, const QString &scratch)
{
    // Both frames come from ffmpeg, so any rotation tag is applied the same way to each. A failed
    // extraction gives a null image of size 0x0, so the size check also catches a missing `b`.
    const QImage a = frameOf(source, n, scratch + QStringLiteral("/a.png"));
    const QImage b = frameOf(burned, n, scratch + QStringLiteral("/b.png"));
    if (a.isNull() || a.size() != b.size())
        return QImage();
    // Pixels that did not change stay fully transparent. Only changed ones become opaque white.
    QImage mask(a.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts when its summed channel difference exceeds 120. A shift of 20 in each
            // channel (sum 60) is ignored as encoding noise, while white text over the dark clip
            // is far above the threshold.
            if (qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) > 120)
                mask.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    return mask;
}

// Fraction of pixels with alpha above 128. For a 320x240 mask, the 0.002 threshold used by the
// test means more than 153 pixels.
double opaqueShare(const QImage &picture)
{
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            opaque += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
    }
    // A null picture gives -1.0 and never reaches the division. The `>= 0.0` check in the test
    // uses this to tell "could not compare" apart from "nothing painted".
    return picture.isNull() ? -1.0 : double(opaque) / (picture.width() * picture.height());
}

// Runs of picture rows that hold painted pixels: one per text line.
int textBands(const QImage &picture)
{
    // Counts each switch from an unpainted row to a painted row. Two text lines separated by at
    // least one blank row give 2; lines whose rows touch count as one band.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool painted = false;
        for (int x = 0; x < picture.width() && !painted; ++x)
            painted = qAlpha(picture.pixel(x, y)) > 128;
        if (painted && !inBand)
            ++bands;
        inBand = painted;
    }
    return bands;
}

// Counts only `.png` files directly in the folder. A missing folder gives 0.
int countPngs(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size();
}

} // namespace

// One home window and one set of scripted prompts serve every test in order. Each test reopens the
// editor from the home window, then drives the export menu while helper steps scheduled with
// timers act inside the modal dialogs.
class TestExportFlows : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

    // Source of the fixture clips and sounds and of their folder.
    MediaFixture m_media;
    // Holds the subtitles, PNG folders, locked targets and scratch frames. It is removed when the
    // test object is destroyed.
    QTemporaryDir m_out;
    // Scripted answers for file and folder prompts. Each test enqueues a path before the click
    // that asks for one.
    ScriptedPrompts *m_prompts = nullptr;
    // Created and shown in `initTestCase`, deleted in `cleanupTestCase`, and reused by all tests.
    FirstForm *m_home = nullptr;

    EditorForm *editor() const { return m_home->editor(); }
    VideouiForm *player() const { return editor()->player(); }
    // The burn-in job found among the player's children. Tests poll its `isRunning()` to know when
    // an export has ended.
    AllCodecs *job() const { return player()->findChild<AllCodecs *>(); }

    // From the home window's import panel, then the subtitles as the user's
    // import (single language) or the checked two-language file does.
    bool openInEditor(const QString &clip, const QString &srt, bool bilingual)
    {
        // An editor left open by the previous test is closed first, so the import always starts
        // from the home window.
        if (editor()->isVisible())
            QTest::mouseClick(child<QPushButton>(editor()->topBar(), "pushButton_close"), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return m_home->isVisible(); }, 5000))
            return false;
        m_prompts->files.enqueue(clip);
        QTest::mouseClick(child<QPushButton>(m_home->importPanel(), "pushButton_mid_open"), Qt::LeftButton);
        // The open only counts when the editor shows and the player holds exactly this clip, so a
        // stale video from an earlier test is not mistaken for success.
        if (!QTest::qWaitFor([this] { return editor()->isVisible(); }, 5000) || player()->videoPath != clip)
            return false;
        // Closing this form leaves the subtitles to come only from the given file.
        editor()->inputAutoForm()->close();
        if (bilingual)
            editor()->recvsubfile(srt);
        else
            editor()->recvsinglesubtitle(srt);
        // The draft's subtitle file, which the export menu asks for.
        editor()->timeline()->autosavesrtfile();
        // The result depends only on whether the draft subtitle file named in
        // `Global::m_currentsrtfile` exists.
        return QFileInfo::exists(Global::m_currentsrtfile);
    }

    // " XML+PNG序列" into the folder; the progress box's last text.
    QString exportPng(const QString &folder)
    {
        // `told` is filled by `catchSaveDialog` from inside the modal loop that `trigger()` runs,
        // and is read once `trigger()` returns.
        QString told;
        m_prompts->files.enqueue(folder);
        QTimer::singleShot(20, this, [this, &told] { catchSaveDialog(&told); });
        exportAction(QStringLiteral(" XML+PNG序列"))->trigger();
        return told;
    }

    // Waits until the active modal widget is the `SaveDialog`, skipping any other modal shown
    // before it. The visible `pushButton_ok` marks the end. After 10 s without it, the label is
    // returned under a "<no end: …>" prefix, so the comparison fails and shows what was said.
    void catchSaveDialog(QString *told)
    {
        auto *box = qobject_cast<SaveDialog *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, this, [this, told] { catchSaveDialog(told); });
            return;
        }
        QPushButton *ok = child<QPushButton>(box, "pushButton_ok");
        const bool ended = QTest::qWaitFor([ok] { return ok->isVisible(); }, 10000);
        *told = ended ? box->labelText() : QStringLiteral("<no end: %1>").arg(box->labelText());
        // Closing the box ends its modal loop, letting the export action's `trigger()` return.
        box->close();
    }

    // " 视频 " with the proposed path (or the given one), then "导出";
    // "取消" once the progress passes cancelAt when that is set.
    BurnIn burnIn(const QString &chosenPath = QString(), int cancelAt = -1)
    {
        BurnIn result;
        // The dialog is fetched before it is shown so `whenShown` can watch it.
        // `reopenWhileRunning` relies on the same dialog object coming back on each trigger.
        SaveVideoDialog *dialog = player()->exportDialog();
        // The chosen path is queued for the prompt that `pushButton` opens. With no chosen path,
        // the dialog's proposal is kept.
        if (!chosenPath.isEmpty())
            m_prompts->files.enqueue(chosenPath);
        // The step captures `result` and the arguments by reference and runs inside the dialog's
        // modal loop, before `burnIn` returns.
        whenShown(dialog, [&] {
            if (!chosenPath.isEmpty())
                QTest::mouseClick(child<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
            result.path = child<QLineEdit>(dialog, "lineEdit")->text();
            QProgressBar *bar = child<QProgressBar>(dialog, "progressBar");
            QPushButton *ok = child<QPushButton>(dialog, "pushButton_ok");
            QPushButton *openFolder = child<QPushButton>(dialog, "pushButton_openpath");
            // Clicking `pushButton_ok` starts the burn-in.
            QTest::mouseClick(ok, Qt::LeftButton);
            if (cancelAt >= 0) {
                (void)QTest::qWaitFor([&] { return bar->value() > cancelAt || !job()->isRunning(); }, 20000);
                result.cancelled = job()->isRunning();
                QTest::mouseClick(child<QPushButton>(dialog, "pushButton_ok_2"), Qt::LeftButton);
            }
            (void)QTest::qWaitFor([&] { return !job()->isRunning() && bar->value() == 100; }, 30000);
            QTest::qWait(50);
            result.dialogOpenAtEnd = dialog->isVisible();
            result.okText = ok->text();
            result.okVisible = ok->isVisible();
            result.openFolderVisible = openFolder->isVisible();
            result.progress = bar->value();
            result.barText = bar->text();
            // Closing the dialog ends the modal loop so the export action returns.
            if (dialog->isVisible())
                QTest::mouseClick(child<QPushButton>(dialog, "pushButton_close_2"), Qt::LeftButton);
        });
        exportAction(QStringLiteral(" 视频 "))->trigger();
        (void)QTest::qWaitFor([this] { return !job()->isRunning(); }, 30000);
        return result;
    }

    // Writes the subtitle text as UTF-8 under `subs/` in the output folder. Reusing a name such as
    // "fail.srt" overwrites the earlier file.
    QString srtFile(const QString &name, const QString &content)
    {
        const QString path = m_out.filePath(QStringLiteral("subs/") + name);
        writeFile(path, content.toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        // VLC's dummy video and audio outputs, set before the home window and its player are
        // created.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_media.isValid() && m_out.isValid());
        // Required because `ffprobe()` would otherwise fail silently with `ok == false`.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty());
        m_prompts = new ScriptedPrompts;
        Global::m_openid = QStringLiteral("export-user");
        m_home = new FirstForm;
        m_home->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_home));
        // Both export actions must exist up front, since later calls use
        // `exportAction(...)->trigger()` without a null check.
        QVERIFY(exportAction(QStringLiteral(" 视频 ")) && exportAction(QStringLiteral(" XML+PNG序列")));
    }

    void cleanupTestCase()
    {
        // The home window is deleted before the prompts it may still use.
        delete m_home;
        delete m_prompts;
    }

    // Both exports of one clip: one picture of the shown size per cue, an
    // edit list that parses, and a burned copy with every frame and the
    // audio, which the dialog announces with "打开文件夹".
    void exportsOfOneClip_data()
    {
        // Each row makes a one-second clip. `shown` is the size of the exported pictures, and
        // `frames` is the frame count ffprobe must report for the clip.
        QTest::addColumn<QString>("clipName");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("turn");
        QTest::addColumn<bool>("bilingual");
        QTest::addColumn<QSize>("shown");
        // Also picks the frames checked for burned text: `frames/4` and `frames*3/4`.
        QTest::addColumn<int>("frames");

        // Three cues: a normal one, one with no text, one past the video's end.
        QTest::newRow("plain clip") << "plain.mp4" << "320x240" << "25" << true << 0 << false
                                    << QSize(320, 240) << 25;
        QTest::newRow("no audio") << "silent.mp4" << "320x240" << "25" << false << 0 << false
                                  << QSize(320, 240) << 25;
        // At 30000/1001 fps, one second holds 29.97 frames, which ffprobe counts as 30.
        QTest::newRow("29.97 fps") << "ntsc.mp4" << "320x240" << "30000/1001" << true << 0 << false
                                   << QSize(320, 240) << 30;
        QTest::newRow("portrait") << "portrait.mp4" << "180x320" << "25" << true << 0 << false
                                  << QSize(180, 320) << 25;
        // Stored as 320x240 with a 90° tag, so the pictures are expected at 240x320 while
        // ffprobe's width and height stay 320x240.
        QTest::newRow("turned phone clip")
            << "turned.mp4" << "320x240" << "25" << true
            << 90 << false << QSize(240, 320) << 25;
        // Neither 322 (20·16+2) nor 182 (11·16+6) is a multiple of 16.
        QTest::newRow("size off the 16 grid") << "odd grid.mp4" << "322x182" << "25" << false << 0
                                              << false << QSize(322, 182) << 25;
        // `QFileInfo::baseName` stops at the first dot, so "第一 集.v2.mp4" gives "第一 集": the PNG
        // folder "第一 集" and the export "第一 集_export.mp4" in "我的 视频".
        QTest::newRow("chinese path with blanks") << "我的 视频/第一 集.v2.mp4" << "320x240" << "25" << true
                                                  << 0 << false << QSize(320, 240) << 25;
        QTest::newRow("two languages") << "bilingual.mp4" << "320x240" << "25" << true << 0 << true
                                       << QSize(320, 240) << 25;
    }

    void exportsOfOneClip()
    {
        QFETCH(QString, clipName);
        QFETCH(QString, size);
        QFETCH(QString, rate);
        QFETCH(bool, audio);
        QFETCH(int, turn);
        QFETCH(bool, bilingual);
        QFETCH(QSize, shown);
        QFETCH(int, frames);

        const QString clip = m_media.folder() + QLatin1Char('/') + clipName;
        // Turned rows first make the clip as upright.mp4, then copy it with a rotate tag to the
        // row's name.
        const QString made = turn ? m_media.folder() + QStringLiteral("/upright.mp4") : clip;
        QCOMPARE(makeClip(made, 1.0, size, rate, audio, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}), made);
        // A phone's turn is a tag on the stream.
        if (turn)
            QVERIFY(runFfmpeg({QStringLiteral("-i"), made, QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=%1").arg(turn), clip}));
        // Cue 2 (600–900 ms) has no text, and cue 3 (5–6 s) starts after the one-second clip ends.
        // The two-language text has two lines per cue.
        const QString cues = bilingual
            ? QStringLiteral("1\n00:00:00,000 --> 00:00:00,600\n你好\nHello\n\n"
                             "2\n00:00:00,600 --> 00:00:00,900\n\n\n\n"
                             "3\n00:00:05,000 --> 00:00:06,000\n太晚了\nToo late\n\n")
            : QStringLiteral("1\n00:00:00,000 --> 00:00:00,600\n第一句 first\n\n"
                             "2\n00:00:00,600 --> 00:00:00,900\n\n\n"
                             "3\n00:00:05,000 --> 00:00:06,000\n太晚了\n\n");
        QVERIFY(openInEditor(clip, srtFile(QFileInfo(clipName).baseName() + QStringLiteral(".srt"), cues), bilingual));
        // All three cues are kept, the empty one and the late one included.
        QCOMPARE(Global::p_videolist->size(), 3);

        // The pictures go into a folder named after the video.
        const QString pngRoot = m_out.filePath(QStringLiteral("png ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(pngRoot));
        QCOMPARE(exportPng(pngRoot), QStringLiteral("保存成功"));
        const QString pngFolder = pngRoot + QLatin1Char('/') + QFileInfo(clip).baseName();
        // One picture for each of the three cues, including the empty cue and the one past the
        // end.
        QCOMPARE(countPngs(pngFolder), 3);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(QImage(pngFolder + QStringLiteral("/%1.png").arg(i)).size(), shown);
        // Two bands for the two-language cue, one otherwise. The empty cue's picture must have no
        // painted row at all.
        QCOMPARE(textBands(QImage(pngFolder + QStringLiteral("/1.png"))), bilingual ? 2 : 1);
        QCOMPARE(textBands(QImage(pngFolder + QStringLiteral("/2.png"))), 0);
        QFile xml(pngFolder + QStringLiteral("/video.xml"));
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&xml);
        int clips = 0;
        // Counts `clipitem` start elements over the whole document. A parse error stops the loop
        // and is reported right after it.
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("clipitem"))
                ++clips;
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(clips, 3);

        const BurnIn result = burnIn();
        // The proposed export sits beside the clip as baseName plus "_export.mp4", for example
        // "odd grid_export.mp4".
        const QString expected = QFileInfo(clip).absolutePath() + QLatin1Char('/') + QFileInfo(clip).baseName()
                                 + QStringLiteral("_export.mp4");
        QCOMPARE(result.path, expected);
        QVERIFY2(result.dialogOpenAtEnd, "the dialog vanished before the user saw the result");
        QCOMPARE(result.okText, QStringLiteral("导出已完成"));
        QVERIFY(result.openFolderVisible);
        QCOMPARE(result.progress, 100);
        const Probe out = ffprobe(expected);
        QVERIFY2(out.ok, qPrintable(expected));
        const Probe in = ffprobe(clip);
        // Checks the fixture first, so the equal counts that follow really compare against the
        // expected frame count.
        QCOMPARE(in.videoFrames, frames);
        QCOMPARE(out.videoFrames, in.videoFrames);
        QCOMPARE(out.audioStreams, audio ? 1 : 0);
        // Stored sizes are compared, not displayed ones, so a turned clip matches at 320x240.
        QCOMPARE(QSize(out.width, out.height), QSize(in.width, in.height));
        // A rotation tag is present exactly when the row has a turn.
        QCOMPARE(in.rotation != 0, turn != 0);
        QCOMPARE(out.rotation, in.rotation);
        QVERIFY2(qAbs(out.duration - 1.0) < 0.1, qPrintable(QString::number(out.duration)));
        // No temporary `.part` file may remain after success.
        QVERIFY(!QFileInfo::exists(expected + QStringLiteral(".part")));
        // The first cue is in the picture; the one with no text paints nothing.
        const QString scratch = m_out.filePath(QStringLiteral("frames"));
        QVERIFY(QDir().mkpath(scratch));
        // Frame 6 at 25 fps (240 ms), or 7 at 29.97 fps (about 234 ms), falls in cue 1 (0–600 ms).
        // Frame 18 (720 ms), or 22 (about 734 ms), falls in the empty cue 2 (600–900 ms).
        const QImage first = burnedPixels(clip, expected, frames / 4, scratch);
        const double firstShare = opaqueShare(first);
        const double emptyShare = opaqueShare(burnedPixels(clip, expected, frames * 3 / 4, scratch));
        QVERIFY2(firstShare > 0.002, qPrintable(QString::number(firstShare)));
        QCOMPARE(textBands(first), bilingual ? 2 : 1);
        // The `>= 0.0` check rules out the -1.0 that stands for frames that could not be compared.
        QVERIFY2(emptyShare >= 0.0 && emptyShare < 0.0005, qPrintable(QString::number(emptyShare)));
    }

    // Failed burn-ins are told as failures with their cause and leave no
    // file behind.
    void burnInFailuresAreShown_data()
    {
        // `reason` selects how the clip and target are made; `told` is the start expected in the
        // progress bar text.
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("told");
        QTest::newRow("read-only folder") << "readonly" << "无法写入导出文件";
        QTest::newRow("picture too small") << "tiny" << "视频画面太小（1x1）";
        QTest::newRow("sound only") << "sound" << "无法打开视频文件";
    }

    void burnInFailuresAreShown()
    {
        QFETCH(QString, reason);
        QFETCH(QString, told);
        QString clip;
        QString target;
        const QString folder = m_out.filePath(QStringLiteral("fail ") + reason);
        // A 1x1 test pattern stored as ffv1 in mkv. The proposed target lies beside it as
        // tiny_export.mp4.
        if (reason == QLatin1String("tiny")) {
            clip = makeClip(folder + QStringLiteral("/tiny.mkv"), 0.4, QStringLiteral("1x1"), QStringLiteral("25"),
                            false, {QStringLiteral("-c:v"), QStringLiteral("ffv1")},
                            QStringLiteral("testsrc=decimals=0"));
            target = folder + QStringLiteral("/tiny_export.mp4");
        } else if (reason == QLatin1String("sound")) {
            // A song saved with a video's suffix.
            clip = m_media.audio(QStringLiteral("song.mp4"), 0.4);
            target = QFileInfo(clip).absolutePath() + QStringLiteral("/song_export.mp4");
        } else {
            // For this row, the target under /proc is chosen through the prompt rather than
            // proposed.
            clip = m_media.video(QStringLiteral("for readonly.mp4"), 0.4, 160, 120, 25, false);
            // Not writable even for root.
            target = QStringLiteral("/proc/locked.mp4");
        }
        QVERIFY(!clip.isEmpty());
        QVERIFY(openInEditor(clip, srtFile(QStringLiteral("fail.srt"),
                                           QStringLiteral("1\n00:00:00,000 --> 00:00:00,300\n字幕\n\n")),
                             false));
        // Only the read-only row passes a chosen path; the others keep the dialog's proposal.
        const BurnIn result = burnIn(reason == QLatin1String("readonly") ? target : QString());
        QCOMPARE(result.path, target);
        QVERIFY2(result.dialogOpenAtEnd, "the dialog vanished before the user saw the result");
        QCOMPARE(result.okText, QStringLiteral("导出失败"));
        // Only the start is compared, so details of the cause may follow the expected text.
        QVERIFY2(result.barText.startsWith(told), qPrintable(result.barText));
        QVERIFY(result.okVisible);
        QVERIFY(!result.openFolderVisible);
        // Neither the target nor its `.part` may remain after a failure.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        if (reason == QLatin1String("sound")) {
            // This local `told` shadows the fetched column. It checks that the PNG export of the
            // same sound-only file also reports a failure.
            const QString told = exportPng(m_out.filePath(QStringLiteral("png of a song")));
            QVERIFY2(told.startsWith(QStringLiteral("保存失败")), qPrintable(told));
        }
    }

    // A cancelled burn-in closes the dialog and leaves nothing; exporting
    // twice after it gives two files, the second beside the first.
    void cancelThenExportTwice()
    {
        // Four seconds at 25 fps give the 100 frames checked below.
        const QString clip = m_media.video(QStringLiteral("long take.mp4"), 4.0, 320, 240, 25, true);
        QVERIFY(!clip.isEmpty());
        QVERIFY(openInEditor(clip, srtFile(QStringLiteral("long.srt"),
                                           QStringLiteral("1\n00:00:00,000 --> 00:00:03,000\n长字幕\n\n")),
                             false));
        const QString proposed = QFileInfo(clip).absolutePath() + QStringLiteral("/long take_export.mp4");

        // Cancels once progress passes 5 %.
        const BurnIn cancelled = burnIn(QString(), 5);
        QCOMPARE(cancelled.path, proposed);
        QVERIFY(cancelled.cancelled);
        // Cancelling is expected to close the dialog by itself.
        QVERIFY(!cancelled.dialogOpenAtEnd);
        QVERIFY(!QFileInfo::exists(proposed));
        QVERIFY(!QFileInfo::exists(proposed + QStringLiteral(".part")));

        const BurnIn first = burnIn();
        QCOMPARE(first.path, proposed);
        QCOMPARE(first.okText, QStringLiteral("导出已完成"));
        QCOMPARE(ffprobe(proposed).videoFrames, 100);
        const QByteArray firstBytes = TestSupport::readBytes(proposed);

        const BurnIn second = burnIn();
        // With the first file in place, the dialog proposes a different name that starts with
        // "long take_export".
        QVERIFY(second.path != proposed);
        QVERIFY(second.path.startsWith(QFileInfo(clip).absolutePath() + QStringLiteral("/long take_export")));
        QCOMPARE(second.okText, QStringLiteral("导出已完成"));
        QCOMPARE(ffprobe(second.path).videoFrames, 100);
        // The second export must leave the first file's bytes unchanged.
        QCOMPARE(TestSupport::readBytes(proposed), firstBytes);
    }

    // The dialog closed while a burn-in runs: opening it again shows that
    // burn-in with its file, not a fresh form whose "导出" would be ignored
    // and whose end would announce a file that nobody writes.
    void reopenWhileRunning()
    {
        // Four seconds so the job is still running when the dialog is closed.
        const QString clip = m_media.video(QStringLiteral("reopen.mp4"), 4.0, 320, 240, 25, false);
        QVERIFY(!clip.isEmpty());
        QVERIFY(openInEditor(clip, srtFile(QStringLiteral("reopen.srt"),
                                           QStringLiteral("1\n00:00:00,000 --> 00:00:03,000\n字幕\n\n")),
                             false));
        const QString chosen = m_out.filePath(QStringLiteral("chosen name.mp4"));
        // The dialog and its widgets are fetched once and used for both sessions, so the reopened
        // dialog must be this same object.
        SaveVideoDialog *dialog = player()->exportDialog();
        QProgressBar *bar = child<QProgressBar>(dialog, "progressBar");
        QPushButton *ok = child<QPushButton>(dialog, "pushButton_ok");
        m_prompts->files.enqueue(chosen);
        // First session: choose the path, start, wait until progress moves, then close the dialog
        // mid-run.
        whenShown(dialog, [&] {
            QTest::mouseClick(child<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return bar->value() > 0 || !job()->isRunning(); }, 10000);
            QTest::mouseClick(child<QPushButton>(dialog, "pushButton_close_2"), Qt::LeftButton);
        });
        exportAction(QStringLiteral(" 视频 "))->trigger();
        // The closing step has returned once `trigger()` is back, so the job must still be running
        // at this point.
        QVERIFY2(job()->isRunning(), "the clip was done before the dialog closed; make it longer");

        QString shownPath;
        // Starts true, so a second session whose step never ran fails the check.
        bool offeredExport = true;
        QString endText;
        // Second session: reads the path shown and whether export is offered, then waits for the
        // running job to end.
        whenShown(dialog, [&] {
            shownPath = child<QLineEdit>(dialog, "lineEdit")->text();
            offeredExport = ok->isVisible();
            (void)QTest::qWaitFor([&] { return !job()->isRunning() && bar->value() == 100; }, 30000);
            QTest::qWait(50);
            endText = ok->text();
            QTest::mouseClick(child<QPushButton>(dialog, "pushButton_close_2"), Qt::LeftButton);
        });
        exportAction(QStringLiteral(" 视频 "))->trigger();
        QCOMPARE(shownPath, chosen);
        QVERIFY(!offeredExport);
        QCOMPARE(endText, QStringLiteral("导出已完成"));
        QCOMPARE(ffprobe(chosen).videoFrames, 100);
    }

    // Play, pause, seek and full screen in the editor with the subtitles
    // over the picture.
    void playbackWithSubtitles()
    {
        const QString clip = m_media.video(QStringLiteral("playback.mp4"), 3.0, 320, 240, 25, true);
        QVERIFY(!clip.isEmpty());
        QVERIFY(openInEditor(clip, srtFile(QStringLiteral("playback.srt"),
                                           QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n第一句\n\n"
                                                          "2\n00:00:01,500 --> 00:00:02,500\n第二句\n\n")),
                             false));
        VlcMediaPlayer *vlc = player()->mediaPlayer();
        MyWidgetVideo *surface = player()->videoSurface();
        PlayerBottomForm *bar = player()->bottomBar();
        QPushButton *play = child<QPushButton>(bar, "m_play_btn");
        // A freshly opened clip is expected to wait paused.
        QTRY_COMPARE(vlc->state(), Vlc::Paused);

        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Playing, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(surface->currentOverlayText(), QStringLiteral("第一句"), 5000);
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Paused, 5000);

        // A click on the timeline seeks the paused player.
        editor()->recvpause(1800);
        QTRY_COMPARE_WITH_TIMEOUT(surface->currentOverlayText(), QStringLiteral("第二句"), 5000);
        QCOMPARE(vlc->state(), Vlc::Paused);
        // So does the bar's back button.
        QTest::mouseClick(child<QPushButton>(bar, "pushButton_pre"), Qt::LeftButton);
        // The back button lands the player inside cue 1 (0–1000 ms).
        QTRY_COMPARE_WITH_TIMEOUT(surface->currentOverlayText(), QStringLiteral("第一句"), 5000);
        editor()->recvpause(1800);
        QTRY_COMPARE_WITH_TIMEOUT(surface->currentOverlayText(), QStringLiteral("第二句"), 5000);

        // Recorded so the player can be checked back under its old parent after full screen.
        QWidget *home = player()->parentWidget();
        // The first click makes the player its own window; the second puts it back. After each
        // click, the overlay must keep cue 2's text and have its centre inside the picture's
        // global rectangle.
        for (const bool full : {true, false}) {
            QTest::mouseClick(child<QPushButton>(bar, "pushButton_showmax"), Qt::LeftButton);
            QCOMPARE(player()->isFullScreenMode(), full);
            QTRY_VERIFY(player()->isVisible());
            QCOMPARE(player()->isWindow(), full);
            QCOMPARE(surface->currentOverlayText(), QStringLiteral("第二句"));
            // The overlay sits on the picture.
            QTRY_VERIFY(surface->overlayWindow()->isVisible());
            const QRect picture(surface->mapToGlobal(QPoint(0, 0)), surface->size());
            QTRY_VERIFY(picture.contains(surface->overlayWindow()->frameGeometry().center()));
        }
        QCOMPARE(player()->parentWidget(), home);
        QVERIFY(player()->window() == editor());

        // Stop empties the overlay; play starts from the beginning again.
        player()->slot_stop();
        QCOMPARE(surface->currentOverlayText(), QString());
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Playing, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(surface->currentOverlayText(), QStringLiteral("第一句"), 5000);
    }

    // Pictures that cannot be written are reported, never "保存成功".
    void pngIntoReadOnlyFolder()
    {
        const QString clip = m_media.video(QStringLiteral("png locked.mp4"), 0.4, 160, 120, 25, false);
        QVERIFY(!clip.isEmpty());
        QVERIFY(openInEditor(clip, srtFile(QStringLiteral("png.srt"),
                                           QStringLiteral("1\n00:00:00,000 --> 00:00:00,300\n字幕\n\n")),
                             false));
        // Not writable even for root.
        const QString told = exportPng(QStringLiteral("/proc"));
        // A "<no end: …>" answer from `catchSaveDialog` would also fail this check.
        QVERIFY2(told.startsWith(QStringLiteral("保存失败")), qPrintable(told));
    }
};

// The `.moc` include that follows is needed because the `Q_OBJECT` class is declared in this
// `.cpp` file.
CAPLUME_TEST_MAIN(TestExportFlows)
#include "tst_exportflows_x11.moc"
