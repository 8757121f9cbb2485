// The editor's roads in and out: opening a file, a draft, a video or a
// subtitle file, and closing back to the home window.
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUndoStack>

#include <limits>
#include <memory>

#include "core/combinedialog.h"
#include "core/displaytext.h"
#include "core/global.h"
#include "core/srtreader.h"
#include "core/subtitledialog.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/editoropenrules.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/titlebarform.h"
#include "editor/topeditorform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "platform/vlccommon.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "speech/shibieform.h"
#include "style/righteditorform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

// Two cues with one line each; the second ends at 4500 ms, not on a whole second.
const QByteArray kOneLanguage = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
                                "2\r\n00:00:03,000 --> 00:00:04,500\r\nsecond\r\n\r\n";
// Three cues whose text has two lines each, one per language. A loaded cue keeps both lines joined
// by a newline, as the import test further down checks.
const QByteArray kTwoLanguage = "1\r\n00:00:01,000 --> 00:00:02,000\r\nhello\r\n你好\r\n\r\n"
                                "2\r\n00:00:03,000 --> 00:00:04,000\r\nbye\r\n再见\r\n\r\n"
                                "3\r\n00:00:05,000 --> 00:00:06,000\r\nyes\r\n是\r\n\r\n";

QList<SubtitleEntry *> &cues(EditorForm &editor)
{
    // Returns the model's live list by reference. Comparing two copies of it compares
    // SubtitleEntry pointers, so equality means the very same cue objects, not reloaded ones.
    return *editor.timeline()->track()->model()->list();
}

int timelineLength(EditorForm &editor)
{
    // The timeline length is the track's duration in ms.
    return editor.timeline()->track()->getduration();
}

bool headerIsDouble(EditorForm &editor)
{
    // isHidden reads the widget's own hidden flag, so it gives an answer even while the editor
    // window is not shown, when isVisible would be false.
    return !editor.timeline()->titlebar()->findChild<QWidget *>(QStringLiteral("label_titlebar_1"))->isHidden();
}

bool autosaveShown(EditorForm &editor)
{
    // Uses the same isHidden reading, for the title bar's autosave label.
    return !editor.topBar()->findChild<QLabel *>(QStringLiteral("label_2"))->isHidden();
}

void setAllFonts(int pixels)
{
    // Tracks are numbered 1 to 5. Giving every font one size lets a test see whether an open reset
    // them.
    for (int n = 1; n <= 5; ++n)
        Global::m_config_StyleParam.track(n).font.setPixelSize(pixels);
}

QList<int> allFonts()
{
    QList<int> sizes;
    for (int n = 1; n <= 5; ++n)
        sizes << Global::m_config_StyleParam.track(n).font.pixelSize();
    return sizes;
}

} // namespace

// One editor serves every test, so its state carries from test to test. init resets what the tests
// rely on, and QtTest runs the slots in declaration order, which matters where a test needs no
// probe to have run yet.
class TestEditorOpen : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    // Holds the SRT files, the drafts and the application data folder for the whole run.
    QTemporaryDir m_dir;
    QString m_clip;      // 320 x 240, 2 s at 25 fps
    QString m_oneSrt;
    QString m_twoSrt;
    // Created in initTestCase after the data paths point into m_dir.
    std::unique_ptr<EditorForm> m_editor;
    // Every box answered: a player error box would otherwise wait forever.
    std::unique_ptr<ScriptedPrompts> m_prompts;

    EditorForm &editor() { return *m_editor; }

    // Gives a .srt path in the temporary folder; "draft" becomes draft.srt there.
    QString draftFile(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".srt")); }

private slots:
    void initTestCase()
    {
        // Dummy outputs let VLC play without a display or sound device; they are set before the
        // editor's player exists.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_dir.isValid());
        // A 2-second, 320 x 240 clip whose file name has a space and non-ASCII characters.
        m_clip = m_media.video(QStringLiteral("clip 视频.mp4"), 2.0, 320, 240, 25, true);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        m_oneSrt = m_dir.filePath(QStringLiteral("one.srt"));
        m_twoSrt = m_dir.filePath(QStringLiteral("two.srt"));
        TestSupport::writeBytes(m_oneSrt, kOneLanguage);
        TestSupport::writeBytes(m_twoSrt, kTwoLanguage);
        // Application data, including its mp3 subfolder, points into the temporary folder, so
        // files the editor writes there stay inside it.
        Global::appDataPath = m_dir.path() + QLatin1Char('/');
        Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
        m_editor = std::make_unique<EditorForm>();
    }

    void cleanupTestCase()
    {
        // The editor is destroyed first, while the scripted prompts still exist to answer any box
        // raised during its destruction.
        m_editor.reset();
        m_prompts.reset();
    }

    void init()
    {
        // The old prompts object is destroyed before the new one is made, so two never exist at
        // once, and each test starts with empty queues and records.
        m_prompts.reset();
        m_prompts = std::make_unique<ScriptedPrompts>();
        Global::m_openid.clear();
        Global::lastOpenPath.clear();
        // Each test starts with no openid and no last folder. Its draft path is draft.srt in the
        // temporary folder, with any file there removed.
        Global::m_currentsrtfile = draftFile(QStringLiteral("draft"));
        QFile::remove(Global::m_currentsrtfile);
        // Prompts left open by the previous test are closed, so visibility checks start from
        // hidden.
        editor().inputAutoForm()->close();
        editor().inputVideoForm()->close();
    }

    void fontSizeByHeight_data()
    {
        // Rows sit on both sides of each step. 2160 and up give 96, 1440 up to 2159 give 64, 1080
        // and 1439 give 48, 720 gives 32, and 480 up to 719 give 21. Anything lower, including the
        // 0 of a video never probed, gives 16.
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixels");
        QTest::newRow("2160") << 2160 << 96;
        QTest::newRow("2159") << 2159 << 64;
        QTest::newRow("1440") << 1440 << 64;
        QTest::newRow("1439") << 1439 << 48;
        QTest::newRow("1080") << 1080 << 48;
        QTest::newRow("720") << 720 << 32;
        QTest::newRow("719") << 719 << 21;
        QTest::newRow("480") << 480 << 21;
        QTest::newRow("479") << 479 << 16;
        QTest::newRow("never probed") << 0 << 16;
    }

    void fontSizeByHeight()
    {
        QFETCH(int, height);
        QTEST(EditorOpenRules::defaultFontPixelSize(height), "pixels");
    }

    void durationAndTimelineRules()
    {
        // 2500 frames at 25 fps: 2500 * 1000 / 25 = 100000 ms.
        QCOMPARE(EditorOpenRules::durationMs(2500 * 1000.0 / 25.0), 100000);
        // 30000/1001 fps: rounded, not cut.
        QCOMPARE(EditorOpenRules::durationMs(60 * 1000.0 / (30000.0 / 1001.0)), 2002);
        // Zero and negative input give 0, and a value beyond int's range is clamped to its maximum
        // rather than wrapped.
        QCOMPARE(EditorOpenRules::durationMs(0.0), 0);
        QCOMPARE(EditorOpenRules::durationMs(-40.0), 0);
        QCOMPARE(EditorOpenRules::durationMs(1e12), std::numeric_limits<int>::max());
        // A zero or negative length falls back to 7200000; a positive length passes through
        // unchanged.
        QCOMPARE(EditorOpenRules::timelineLength(0), 7200000);
        QCOMPARE(EditorOpenRules::timelineLength(-40), 7200000);
        QCOMPARE(EditorOpenRules::timelineLength(2002), 2002);
    }

    // Before any probe succeeded there is no length: a failed probe leaves
    // it so, and generating subtitles is refused. (Runs before any probe.)
    void generateSubtitlesNeedsADuration()
    {
        ScriptedPrompts &prompts = *m_prompts;
        // The probe of a missing file fails and leaves the duration at 0. recvautosub then closes
        // the inputAutoForm prompt, shows the one message and leaves the recognition window
        // hidden.
        QVERIFY(!editor().preview_video(m_dir.filePath(QStringLiteral("nothing.mp4"))));
        QCOMPARE(editor().durationMs(), 0);
        editor().inputAutoForm()->show();
        editor().recvautosub();
        QVERIFY(!editor().inputAutoForm()->isVisible());
        QCOMPARE(prompts.messages(), QStringList{QStringLiteral("分析文件出错，请联系客服,会尽快给您解决.")});
        QVERIFY(!editor().shibieForm()->isVisible());
    }

    void probeOfAnNtscClip()
    {
        const QString clip = m_dir.filePath(QStringLiteral("ntsc.mp4"));
        QProcess ffmpeg;
        // ffmpeg's lavfi testsrc source writes a 2-second, 160 x 90 clip at 30000/1001 fps.
        // Waiting up to 30 s and requiring exit code 0 catches a missing or failing ffmpeg.
        ffmpeg.start(MediaFixture::ffmpeg(),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=duration=2:size=160x90:rate=30000/1001"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), clip});
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        // A successful probe fills in the width, height, path and duration together.
        QVERIFY(editor().preview_video(clip));
        QCOMPARE(editor().videoWidth(), 160);
        QCOMPARE(editor().videoHeight(), 90);
        QCOMPARE(editor().videoPath(), clip);
        // 60 frames at 29.97 fps last 2002 ms; an integer rate would give 2068.
        QCOMPARE(editor().durationMs(), 2002);

        // A failed probe changes no field: the previous probe's stay.
        const QString notVideo = m_dir.filePath(QStringLiteral("broken.mp4"));
        TestSupport::writeBytes(notVideo, "not a video");
        // ignoreMessage hides the debug line the failed probe prints, and QtTest fails the test if
        // that line never appears.
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("preview_video [%1] - video_capture - open error").arg(notVideo)));
        QVERIFY(!editor().preview_video(notVideo));
        QCOMPARE(editor().durationMs(), 2002);
        QCOMPARE(editor().videoWidth(), 160);
        QCOMPARE(editor().videoHeight(), 90);
        QCOMPARE(editor().videoPath(), clip);
    }

    void openFileRoads_data()
    {
        // font -1 skips the font check. The cueCount of 3 in the media rows is the two-language
        // file loaded beforehand, which a media open keeps. A font of 16 matches the 240-pixel
        // height left by the earlier probe of m_clip, since a failed probe keeps its fields.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("subtitleMode");
        QTest::addColumn<int>("cueCount");
        QTest::addColumn<int>("font");
        QTest::newRow("srt") << "a.srt" << kOneLanguage << true << 2 << -1;
        // The suffix test is case-sensitive: this goes the media road, whose
        // probe fails, and the cues already open stay.
        QTest::newRow("upper-case SRT") << "clip.SRT" << kOneLanguage << false << 3 << 16;
        QTest::newRow("sound only") << "tone.mp3" << QByteArray() << false << 3 << 16;
    }

    void openFileRoads()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, subtitleMode);
        QString path = m_dir.filePath(name);
        // Empty bytes mean a 1-second audio file is generated instead of written.
        if (bytes.isEmpty())
            path = m_media.audio(name, 1.0);
        else
            TestSupport::writeBytes(path, bytes);
        QVERIFY(!path.isEmpty());

        // Two-language cues from before, a stale header and an old length;
        // the last probe found a 2 s clip of 320 x 240.
        QVERIFY(editor().preview_video(m_clip));
        editor().recvsubfile(m_twoSrt);
        editor().timeline()->settimeline(123456);
        setAllFonts(77);
        QVERIFY(headerIsDouble(editor()));

        // Every road switches to one-language mode, which shows the single header and hides the
        // style panel's track controls.
        editor().openFile(path);
        QCOMPARE(Global::lastOpenPath, QFileInfo(path).absolutePath());
        QVERIFY(!Global::Ismorelanguagesub);
        QVERIFY(Global::Isonelanguagesub);
        QVERIFY(!headerIsDouble(editor()));
        QVERIFY(!editor().stylePanel()->trackControlsShown());
        // A probe that fails keeps the last one's length.
        QCOMPARE(timelineLength(editor()), subtitleMode ? 7200000 : 2000);
        QTEST(cues(editor()).size(), "cueCount");
        // A subtitle file leads to the video prompt; the media roads lead to the inputAutoForm
        // prompt instead. Either one is application-modal.
        QCOMPARE(editor().inputVideoForm()->isVisible(), subtitleMode);
        QCOMPARE(editor().inputAutoForm()->isVisible(), !subtitleMode);
        QWidget *prompt = subtitleMode ? static_cast<QWidget *>(editor().inputVideoForm())
                                       : static_cast<QWidget *>(editor().inputAutoForm());
        QCOMPARE(prompt->windowModality(), Qt::ApplicationModal);
        QCOMPARE(editor().stylePanel()->isStyleEnabled(), subtitleMode);
        QFETCH(int, font);
        // On the media roads every font is reset to the height-based size, the autosave label is
        // hidden and the player takes the path even though the probe failed.
        if (font > 0) {
            QCOMPARE(allFonts(), QList<int>({font, font, font, font, font}));
            QVERIFY(!autosaveShown(editor()));
            QCOMPARE(editor().player()->videoPath, path);
        }
    }

    void openFileVideoSetsFontAndLength()
    {
        // 720 pixels high gives 32 pixels, and 1 s gives a length of 1000. With a successful
        // probe, the inputAutoForm prompt follows.
        const QString clip = m_media.video(QStringLiteral("hd.mp4"), 1.0, 1280, 720, 25, false);
        QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        setAllFonts(50);
        editor().openFile(clip);
        QCOMPARE(allFonts(), QList<int>({32, 32, 32, 32, 32}));
        QCOMPARE(timelineLength(editor()), 1000);
        QVERIFY(editor().inputAutoForm()->isVisible());
    }

    void openProjectTable_data()
    {
        // Worked rows: a subtitle draft without a video shows the video prompt with the 7200000
        // fallback. A missing video also shows the video prompt but keeps the earlier 123456,
        // since its probe fails. A present video shows no prompt and takes 2000. With no cues, a
        // present video disables the style panel, hides the autosave label and offers the subtitle
        // prompt; a missing video or none shows nothing. The bilingual argument alone sets the
        // language mode.
        QTest::addColumn<bool>("subtitle");
        QTest::addColumn<QString>("video"); // "", "missing" or "present"
        QTest::addColumn<int>("bilingual");
        QTest::addColumn<int>("cueCount");
        QTest::addColumn<int>("moreLanguages");
        QTest::addColumn<bool>("styleEnabled");
        QTest::addColumn<bool>("autosaveShown");
        QTest::addColumn<QString>("prompt"); // "video", "subtitle" or ""
        QTest::addColumn<int>("length");     // -1: the clip's length
        QTest::newRow("subtitle, no video, one") << true << "" << 0 << 2 << 0 << true << true << "video" << 7200000;
        QTest::newRow("subtitle, no video, two") << true << "" << 1 << 2 << 1 << true << true << "video" << 7200000;
        QTest::newRow("subtitle, missing video") << true << "missing" << 1 << 2 << 1 << true << true << "video"
                                                 << 123456;
        QTest::newRow("subtitle and video, one") << true << "present" << 0 << 2 << 0 << true << true << "" << -1;
        QTest::newRow("subtitle and video, two") << true << "present" << 1 << 2 << 1 << true << true << "" << -1;
        // The language mode always follows the draft, also without cues.
        QTest::newRow("video only, one") << false << "present" << 0 << 0 << 0 << false << false << "subtitle" << -1;
        QTest::newRow("video only, two") << false << "present" << 1 << 0 << 1 << false << false << "subtitle" << -1;
        QTest::newRow("missing video only") << false << "missing" << 0 << 0 << 0 << true << false << "" << 123456;
        QTest::newRow("nothing, one") << false << "" << 0 << 0 << 0 << true << false << "" << 123456;
        QTest::newRow("nothing, two") << false << "" << 1 << 0 << 1 << true << false << "" << 123456;
    }

    void openProjectTable()
    {
        QFETCH(bool, subtitle);
        QFETCH(QString, video);
        QFETCH(int, bilingual);
        QFETCH(int, moreLanguages);

        // The draft's file holds one-language cues; the open state before is
        // two-language with other cues, an undo step and a known length.
        const QString draft = draftFile(QStringLiteral("project"));
        QFile::remove(draft);
        if (subtitle)
            TestSupport::writeBytes(draft, kOneLanguage);
        // The stale loads below write into a scratch draft, so the project draft keeps exactly
        // what was written above.
        Global::m_currentsrtfile = draftFile(QStringLiteral("scratch"));
        editor().recvsubfile(m_twoSrt);
        editor().undoStack()->push(new QUndoCommand(QStringLiteral("stale")));
        editor().timeline()->settimeline(123456);
        editor().stylePanel()->setStyleEnabled(true);
        editor().topBar()->hideAutosaveState();
        setAllFonts(33);

        const QString videoPath = video == QLatin1String("present")   ? m_clip
                                  : video == QLatin1String("missing") ? m_dir.filePath(QStringLiteral("gone.mp4"))
                                                                      : QString();
        // The draft path points back at the project file before it is opened.
        Global::m_currentsrtfile = draft;
        editor().openProject(draft, videoPath, bilingual);

        QTEST(cues(editor()).size(), "cueCount");
        // Opening a project empties the undo stack, including the stale command pushed above.
        QCOMPARE(editor().undoStack()->count(), 0);
        QCOMPARE(Global::Ismorelanguagesub, moreLanguages == 1);
        QCOMPARE(Global::Isonelanguagesub, !Global::Ismorelanguagesub);
        QCOMPARE(headerIsDouble(editor()), Global::Ismorelanguagesub);
        QTEST(editor().stylePanel()->isStyleEnabled(), "styleEnabled");
        QTEST(autosaveShown(editor()), "autosaveShown");
        QFETCH(QString, prompt);
        QCOMPARE(editor().inputVideoForm()->isVisible(), prompt == QLatin1String("video"));
        QCOMPARE(editor().inputAutoForm()->isVisible(), prompt == QLatin1String("subtitle"));
        QFETCH(int, length);
        // -1 stands for the 2-second clip, which is 2000 ms.
        QCOMPARE(timelineLength(editor()), length < 0 ? 2000 : length);
        // A draft keeps its saved style.
        QCOMPARE(allFonts(), QList<int>({33, 33, 33, 33, 33}));
        if (video == QLatin1String("present"))
            QCOMPARE(Global::lastOpenPath, QFileInfo(m_clip).absolutePath());
    }

    void openVideoKeepsCuesAndMode()
    {
        ScriptedPrompts &prompts = *m_prompts;
        Global::lastOpenPath = m_dir.path();
        editor().recvsubfile(m_twoSrt);
        const QList<SubtitleEntry *> before = cues(editor());
        editor().timeline()->settimeline(7200000);
        editor().inputVideoForm()->show();

        // Even with the prompt cancelled, the video prompt is closed.
        prompts.files.enqueue(QString()); // cancelled: nothing changes
        editor().recvopenvideo();
        QVERIFY(!editor().inputVideoForm()->isVisible());
        QCOMPARE(timelineLength(editor()), 7200000);

        prompts.files.enqueue(m_clip);
        editor().recvopenvideo();
        // Two prompts are recorded: the cancelled one and this one, which opens in the last-open
        // folder with the media filter.
        QCOMPARE(prompts.asked.size(), 2);
        QCOMPARE(prompts.asked.at(1).title, QStringLiteral("打开视频文件"));
        QCOMPARE(prompts.asked.at(1).text, m_dir.path());
        QCOMPARE(prompts.asked.at(1).filter,
                 QStringLiteral("音视频文件(*.mp4 *.avi *.mpeg *.wmv *.mov *.webm *.asf *.flv *.mkv)"));
        // The list holds the same cue objects as before, so the video open neither reloaded nor
        // replaced them.
        QCOMPARE(cues(editor()), before);
        // The two-language mode and header stay; only the length and the player's path follow the
        // new video.
        QVERIFY(Global::Ismorelanguagesub);
        QVERIFY(headerIsDouble(editor()));
        QCOMPARE(timelineLength(editor()), 2000);
        QCOMPARE(editor().player()->videoPath, m_clip);
        QCOMPARE(Global::lastOpenPath, m_dir.path());
    }

    // A medium that does not open through the editor's own road changes
    // nothing; the player's box says so once.
    void unopenableVideoKeepsEverything_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // the file's content; empty name: missing
        QTest::addColumn<bool>("exists");
        QTest::newRow("text named mp4") << QByteArray("hello\n") << true;
        QTest::newRow("empty file") << QByteArray() << true;
        // Reading m_clip here works because initTestCase, which makes it, runs before any data
        // function. Its first 2000 bytes form a truncated MP4.
        QTest::newRow("truncated mp4") << TestSupport::readBytes(m_clip).left(2000) << true;
        QTest::newRow("missing path") << QByteArray() << false;
    }

    void unopenableVideoKeepsEverything()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        ScriptedPrompts &prompts = *m_prompts;
        editor().recvsubfile(m_twoSrt);
        prompts.files.enqueue(m_clip);
        // A good video is opened through the dialog first, giving a known state to keep.
        editor().recvopenvideo();
        QCOMPARE(editor().player()->videoPath, m_clip);
        const QList<SubtitleEntry *> before = cues(editor());
        const int length = timelineLength(editor());
        const QString path = m_dir.filePath(QStringLiteral("broken.mp4"));
        QFile::remove(path);
        if (exists)
            TestSupport::writeBytes(path, bytes);
        // Cleared so the count below covers only this open: its file dialog and the player's error
        // box.
        prompts.asked.clear();

        prompts.files.enqueue(path);
        editor().recvopenvideo();
        // The wait gives the player's error report time to arrive.
        QTest::qWait(100);

        QCOMPARE(prompts.asked.size(), 2);
        QCOMPARE(prompts.asked.at(1).title, QStringLiteral("播放异常"));
        QCOMPARE(cues(editor()), before);
        QCOMPARE(timelineLength(editor()), length);
        QCOMPARE(editor().player()->videoPath, m_clip);
        // Both the player's path and the editor's video path stay on the good clip.
        QCOMPARE(editor().videoPath(), m_clip);
        QFile::remove(path);
    }

    void subtitleLoadsReportToTheHome_data()
    {
        // Three roads: recvsinglesubtitle for one language, recvsubfile for two, and the merge
        // dialog's sendsubfile, which loads as two languages.
        QTest::addColumn<bool>("twoLanguages");
        QTest::addColumn<bool>("fromMergeDialog");
        QTest::newRow("one language") << false << false;
        QTest::newRow("two languages") << true << false;
        QTest::newRow("merge dialog's file") << true << true;
    }

    void subtitleLoadsReportToTheHome()
    {
        QFETCH(bool, twoLanguages);
        QFETCH(bool, fromMergeDialog);
        QSignalSpy subfile(&editor(), &EditorForm::subfileChanged);
        QSignalSpy flag(&editor(), &EditorForm::senddoublesqlinfo);
        editor().topBar()->hideAutosaveState();
        // The prompt is shown first so its state afterwards tells whether the load closed it: it
        // stays open after a two-language load and closes after a one-language load.
        editor().inputAutoForm()->show();
        const QString path = twoLanguages ? m_twoSrt : m_oneSrt;
        // A stale command, so the check below shows that the load clears the stack.
        editor().undoStack()->push(new QUndoCommand(QStringLiteral("stale")));
        if (fromMergeDialog)
            emit editor().combineDialog()->sendsubfile(path);
        else if (twoLanguages)
            editor().recvsubfile(path);
        else
            editor().recvsinglesubtitle(path);
        // Each road reports once, with the loaded path and a flag of 1 for two languages or 0 for
        // one.
        QCOMPARE(subfile.size(), 1);
        QCOMPARE(subfile.at(0).at(0).toString(), path);
        QCOMPARE(flag.size(), 1);
        QCOMPARE(flag.at(0).at(0).toInt(), twoLanguages ? 1 : 0);
        QCOMPARE(Global::Ismorelanguagesub, twoLanguages);
        QCOMPARE(headerIsDouble(editor()), twoLanguages);
        QCOMPARE(editor().stylePanel()->trackControlsShown(), twoLanguages);
        QCOMPARE(cues(editor()).size(), twoLanguages ? 3 : 2);
        QCOMPARE(editor().undoStack()->count(), 0);
        QVERIFY(autosaveShown(editor()));
        QCOMPARE(editor().inputAutoForm()->isVisible(), twoLanguages);
        // The loaded cues are in the draft's file at once.
        QList<SubtitleEntry *> saved;
        // Reading the draft back yields as many cues as the editor holds.
        Form::loadSrtFile(Global::m_currentsrtfile, QByteArray(), &saved);
        QCOMPARE(saved.size(), cues(editor()).size());
        qDeleteAll(saved);
    }

    // A file that gives no cue, or is refused, changes nothing: not the
    // cues, not the draft's file, not the undo stack, not the language mode;
    // a box says why.
    void filesWithoutCuesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("twoLanguages");
        QTest::addColumn<QString>("message");
        // The no-cue message is a fixed text, a newline and the file's name.
        const QString none = QStringLiteral("文件中没有可识别的字幕。\nopened.srt");
        const QString refused = unknownEncodingMessage(QStringLiteral("opened.srt"));
        // Every noise byte is (i * 7919 + 13) % 251 + 1, so each lies in 1..251 and none is zero.
        // That file ends in the no-cue message, unlike the NUL row, which is refused with the
        // encoding message.
        QByteArray noise(4096, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251 + 1);
        // The NUL row gives its size, so the bytes after the embedded NUL stay in the array; a
        // QByteArray built from the bare literal would stop at the NUL.
        const struct
        {
            const char *name;
            QByteArray bytes;
            QString message;
        } files[] = {
            {"text without times", "just a line\nand another\n", none},
            {"empty file", QByteArray(), none},
            {"random bytes", noise, none},
            {"only unreadable times", "1\n-00:00:01,000 --> 00:00:02,000\nA\n\n", none},
            {"NUL bytes", QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\0B\n\n", 36), refused},
        };
        // Each file is tried on both roads, giving two rows per file.
        for (const auto &f : files) {
            QTest::addRow("%s, one language", f.name) << f.bytes << false << f.message;
            QTest::addRow("%s, two languages", f.name) << f.bytes << true << f.message;
        }
    }

    void filesWithoutCuesChangeNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, twoLanguages);
        QFETCH(QString, message);
        editor().recvsubfile(m_twoSrt);
        QCOMPARE(cues(editor()).size(), 3);
        QVERIFY(Global::Ismorelanguagesub);
        // 3500 lies in the second cue (3000–4000). Replacing its text pushes at least one undo
        // command.
        editor().timeline()->track()->model()->setCurTime(3500);
        editor().timeline()->track()->model()->setSegmentText(QStringLiteral("edited"));
        const int undoCount = editor().undoStack()->count();
        QVERIFY(undoCount > 0);
        // The autosave writes the edited state to the draft; those bytes are the reference for the
        // end of the test.
        editor().timeline()->track()->autosavesrtfile();
        const QByteArray draft = TestSupport::readBytes(Global::m_currentsrtfile);
        QVERIFY(draft.contains("edited"));
        QStringList texts;
        for (const SubtitleEntry *c : cues(editor()))
            texts << c->text;

        const QString path = m_dir.filePath(QStringLiteral("opened.srt"));
        TestSupport::writeBytes(path, bytes);
        QSignalSpy subfile(&editor(), &EditorForm::subfileChanged);
        QSignalSpy flag(&editor(), &EditorForm::senddoublesqlinfo);
        // Cleared so messages() holds only this open's box.
        m_prompts->asked.clear();
        if (twoLanguages)
            editor().recvsubfile(path);
        else
            editor().recvsinglesubtitle(path);

        QCOMPARE(m_prompts->messages(), QStringList{message});
        QStringList after;
        for (const SubtitleEntry *c : cues(editor()))
            after << c->text;
        QCOMPARE(after, texts);
        QCOMPARE(editor().undoStack()->count(), undoCount);
        QVERIFY(Global::Ismorelanguagesub);
        QCOMPARE(subfile.size(), 0);
        QCOMPARE(flag.size(), 0);
        // The next autosave writes what the track still holds.
        editor().timeline()->track()->autosavesrtfile();
        // The draft written now equals the earlier bytes exactly.
        QCOMPARE(TestSupport::readBytes(Global::m_currentsrtfile), draft);
        QFile::remove(path);
    }

    // A cue of megabytes opens whole; the text box shows its beginning only,
    // read-only, so no edit of the part shown can replace the whole text.
    void hugeCueShowsItsBeginning()
    {
        // 2,000,000 characters in a single cue, far more than kDisplayTextChars.
        const QString huge = QString(2000000, QLatin1Char('w'));
        const QString path = m_dir.filePath(QStringLiteral("huge.srt"));
        TestSupport::writeBytes(path, "1\n00:00:01,000 --> 00:00:02,000\nshort\n\n2\n00:00:03,000 --> 00:00:04,000\n"
                                          + huge.toUtf8() + "\n\n");
        editor().recvsinglesubtitle(path);
        QCOMPARE(cues(editor()).size(), 2);
        QCOMPARE(cues(editor()).at(1)->text, huge);
        QTextEdit *box = editor().textBox();

        // 3500 selects the huge cue, and processEvents lets the box update before it is read.
        editor().timeline()->track()->model()->setCurTime(3500);
        QCoreApplication::processEvents();
        QCOMPARE(box->toPlainText(), huge.left(kDisplayTextChars));
        // The box is read-only while it shows a truncated cue, and no command was pushed for the
        // display.
        QVERIFY(box->isReadOnly());
        QCOMPARE(cues(editor()).at(1)->text, huge);
        QCOMPARE(editor().undoStack()->count(), 0);

        editor().timeline()->track()->model()->setCurTime(1500);
        QCoreApplication::processEvents();
        QCOMPARE(box->toPlainText(), QStringLiteral("short"));
        // Selecting the short cue makes the box editable again while the huge cue stays whole.
        QVERIFY(!box->isReadOnly());
        QCOMPARE(cues(editor()).at(1)->text, huge);
        QFile::remove(path);
    }

    void fileDialogsOfTheMenus_data()
    {
        // road 0 is recvopensubtitle and road 1 is recvdopensubtitle; each gets its own dialog
        // title and filter.
        QTest::addColumn<int>("road");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::newRow("one language") << 0 << "打开字幕文件" << "单语字幕(*.srt);;双语字幕(*.srt)";
        QTest::newRow("two languages") << 1 << "选择导入双语字幕文件" << "SRT(*.srt)";
    }

    void fileDialogsOfTheMenus()
    {
        QFETCH(int, road);
        ScriptedPrompts &prompts = *m_prompts;
        editor().recvsubfile(m_twoSrt);
        const QList<SubtitleEntry *> before = cues(editor());
        editor().inputAutoForm()->show();
        // An empty answer cancels the file dialog.
        prompts.files.enqueue(QString());
        if (road == 0)
            editor().recvopensubtitle();
        else
            editor().recvdopensubtitle();
        // This test runs before the import test further down records Global::lastSubtitlePath, so
        // no chosen folder exists yet.
        QCOMPARE(prompts.asked.size(), 1);
        QTEST(prompts.asked.at(0).title, "title");
        QTEST(prompts.asked.at(0).filter, "filter");
        // The Desktop until a file was chosen.
        QCOMPARE(prompts.asked.at(0).text, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        // Cancelling still closes the inputAutoForm prompt, keeps the cues and never shows the
        // subtitle dialog.
        QVERIFY(!editor().inputAutoForm()->isVisible());
        QCOMPARE(cues(editor()), before);
        QVERIFY(!editor().subtitleDialog()->isVisible());
    }

    void twoLanguageImportThroughTheCheck()
    {
        ScriptedPrompts &prompts = *m_prompts;
        QSignalSpy subfile(&editor(), &EditorForm::subfileChanged);
        QSignalSpy flag(&editor(), &EditorForm::senddoublesqlinfo);
        // The editor starts in one-language mode, and the spies are cleared so they count only the
        // import.
        editor().recvsinglesubtitle(m_oneSrt);
        subfile.clear();
        flag.clear();
        prompts.files.enqueue(m_twoSrt);
        SubtitleDialog *dialog = editor().subtitleDialog();
        // The click runs inside the subtitle dialog's modal loop once it starts and ends the
        // check.
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_3"))->click();
        });
        editor().recvdopensubtitle();

        // The chosen file's folder is kept as the last subtitle folder.
        QCOMPARE(Global::lastSubtitlePath, m_dir.path());
        QCOMPARE(dialog->loadedPath(), m_twoSrt);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(subfile.size(), 1);
        // Here subfileChanged carries the draft's path, not the chosen file's path as
        // recvsubfile's road does.
        QCOMPARE(subfile.at(0).at(0).toString(), Global::m_currentsrtfile);
        QCOMPARE(flag.size(), 1);
        QCOMPARE(flag.at(0).at(0).toInt(), 1);
        QVERIFY(Global::Ismorelanguagesub);
        QCOMPARE(cues(editor()).size(), 3);
        // The second cue holds both of its lines, joined by a newline.
        QCOMPARE(cues(editor()).at(1)->text, QStringLiteral("bye\n再见"));
    }

    // With no draft the check sends an empty path; the editor then keeps
    // its cues, its language mode and the draft's subtitle link.
    void twoLanguageImportWithoutDraftKeepsTheCues()
    {
        ScriptedPrompts &prompts = *m_prompts;
        editor().recvsinglesubtitle(m_oneSrt);
        const int before = cues(editor()).size();
        QVERIFY(before > 0);
        // With no draft path, the check passes on an empty path.
        Global::m_currentsrtfile.clear();
        QSignalSpy subfile(&editor(), &EditorForm::subfileChanged);
        QSignalSpy flag(&editor(), &EditorForm::senddoublesqlinfo);
        prompts.files.enqueue(m_twoSrt);
        SubtitleDialog *dialog = editor().subtitleDialog();
        QTimer::singleShot(0, dialog, [dialog] {
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_3"))->click();
        });
        editor().recvdopensubtitle();

        QVERIFY(!dialog->isVisible());
        QCOMPARE(cues(editor()).size(), before);
        QCOMPARE(subfile.size(), 0);
        QCOMPARE(flag.size(), 0);
        // The one-language mode from the load above remains.
        QVERIFY(!Global::Ismorelanguagesub);
    }

    void generateSubtitlesWithADuration()
    {
        ScriptedPrompts &prompts = *m_prompts;
        // The 2-second clip sets a duration, so recvautosub opens the recognition window without a
        // message.
        QVERIFY(editor().preview_video(m_clip));
        editor().recvautosub();
        QCOMPARE(prompts.messages().size(), 0);
        QVERIFY(editor().shibieForm()->isVisible());
        QCOMPARE(editor().shibieForm()->videoPath(), m_clip);
        QCOMPARE(editor().shibieForm()->durationSeconds(), 2);
        // The extraction is awaited for up to 20 s, and the mp3 file may appear slightly later,
        // hence the retrying check.
        QVERIFY(editor().shibieForm()->extraction()->waitForFinished(20000));
        QTRY_VERIFY(QFile::exists(editor().shibieForm()->mp3Path()));
        QCOMPARE(prompts.messages().size(), 0);
        editor().shibieForm()->hide();
    }

    void closeReturnsToTheHome_data()
    {
        QTest::addColumn<bool>("forExit");
        QTest::newRow("back to the home window") << false;
        QTest::newRow("program exit") << true;
    }

    void closeReturnsToTheHome()
    {
        QFETCH(bool, forExit);
        editor().show();
        // The project opens the one-language file with the clip in mode 0, giving two cues.
        editor().openProject(m_oneSrt, m_clip, 0);
        QCOMPARE(cues(editor()).size(), 2);
        editor().player()->videoSurface()->setOverlayText(QStringLiteral("first"));
        // 1500 selects the first cue, so the typed text replaces its text and pushes a command.
        editor().timeline()->track()->model()->setCurTime(1500);
        editor().textBox()->setPlainText(QStringLiteral("typed"));
        QVERIFY(editor().undoStack()->count() > 0);
        QSignalSpy back(&editor(), &EditorForm::sendmainsignals);
        QSignalSpy exitSpy(&editor(), &EditorForm::sendmainsignals2);

        if (forExit)
            editor().recvclose2();
        else
            editor().recvclose();

        // Each road emits only its own signal, once.
        QCOMPARE(back.size(), forExit ? 0 : 1);
        QCOMPARE(exitSpy.size(), forExit ? 1 : 0);
        // Both roads empty the cues, the undo stack, the box and the player's path, and hide the
        // overlay.
        QVERIFY(cues(editor()).isEmpty());
        QCOMPARE(editor().undoStack()->count(), 0);
        QVERIFY(editor().textBox()->toPlainText().isEmpty());
        QVERIFY(editor().player()->videoPath.isEmpty());
        QVERIFY(!editor().player()->videoSurface()->overlayWindow()->isVisible());
        // Only the road back to the home window is checked for an emptied overlay text.
        if (!forExit)
            QVERIFY(editor().player()->videoSurface()->currentOverlayText().isEmpty());
        // The edit made before closing was saved into the draft's file.
        QList<SubtitleEntry *> saved;
        // The draft path here is the one init set; the typed edit was written there before the
        // cues were cleared.
        Form::loadSrtFile(Global::m_currentsrtfile, QByteArray(), &saved);
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0)->text, QStringLiteral("typed"));
        qDeleteAll(saved);
        editor().hide();
    }
};

CAPLUME_TEST_MAIN(TestEditorOpen)
#include "tst_editoropen.moc"
