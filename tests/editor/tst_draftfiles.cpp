// A draft's own files on a disk that fills and with a link or a folder in
// their place: the autosave, the thumbnail, the open road, leaving the
// editor and the subtitle exports.
#include "tests/support/testsupport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "platform/vlccommon.h"
#include "player/videouiform.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "widgets/savedialog.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

namespace {

const QByteArray kDraft = "1\r\n00:00:01,000 --> 00:00:02,000\r\nfirst\r\n\r\n"
                          "2\r\n00:00:03,000 --> 00:00:04,500\r\nsecond\r\n\r\n";

QList<SubtitleEntry *> &cues(EditorForm &editor)
{
    return *editor.timeline()->track()->model()->list();
}

QList<SubtitleEntry *> manyCues(int count)
{
    QList<SubtitleEntry *> list;
    for (int i = 0; i < count; ++i)
        list.append(TestSupport::cue(i * 1000, i * 1000 + 800, QStringLiteral("第%1句").arg(i)));
    return list;
}

QString titleState(EditorForm &editor)
{
    return TestSupport::child<QLabel>(editor.topBar(), "label_2")->text();
}

// What stands at the path, without following a link.
QString standing(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("link to ") + info.symLinkTarget();
    if (info.isDir())
        return QStringLiteral("folder");
    return info.exists() ? QStringLiteral("file") : QStringLiteral("nothing");
}

} // namespace

class TestDraftFiles : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;
    QString m_clip;
    std::unique_ptr<EditorForm> m_editor;
    std::unique_ptr<ScriptedPrompts> m_prompts;

    EditorForm &editor() { return *m_editor; }

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_clip = m_media.video(QStringLiteral("clip.mp4"), 1.0, 320, 240, 25, false);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_editor = std::make_unique<EditorForm>();
    }

    void cleanupTestCase()
    {
        m_editor.reset();
        m_prompts.reset();
    }

    void init()
    {
        m_prompts->asked.clear();
        m_prompts->buttons.clear();
    }

    // The folder fills after the draft was written: the draft stays byte for
    // byte, the title bar says so each time, a notice with the cause once, and
    // leaving asks whether to leave anyway.
    void fullDiskAutosave()
    {
        QTemporaryDir dir;
        const QString draft = dir.filePath(QStringLiteral("20260101000000.srt"));
        TestSupport::writeBytes(draft, kDraft);
        Global::m_currentsrtfile = draft;
        editor().openProject(draft, QString(), 0);
        QCOMPARE(cues(editor()).size(), 2);
        // Opening wrote the draft in the program's own form.
        const QByteArray kept = TestSupport::readBytes(draft);
        editor().timeline()->track()->model()->replaceCues(manyCues(400));
        {
            FileSizeLimit limit(kept.size() + 100);
            editor().timeline()->autosavesrtfile();
            QVERIFY2(titleState(editor()).endsWith(QStringLiteral(" 自动保存失败")), qPrintable(titleState(editor())));
            editor().timeline()->autosavesrtfile();
            QCOMPARE(TestSupport::readBytes(draft), kept);

            // Stay, then a question each time leaving is tried, no new box.
            QSignalSpy back(&editor(), &EditorForm::sendmainsignals);
            m_prompts->buttons.enqueue(QMessageBox::No);
            editor().recvclose();
            QCOMPARE(back.size(), 0);
            QCOMPARE(cues(editor()).size(), 400);
            QCOMPARE(TestSupport::readBytes(draft), kept);
        }
        const QStringList told = m_prompts->messages();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).startsWith(QStringLiteral("草稿自动保存失败：磁盘空间不足")), qPrintable(told.at(0)));
        QCOMPARE(m_prompts->asked.at(1).what, QStringLiteral("question"));

        // Room again: the autosave succeeds and leaving asks nothing.
        QSignalSpy back(&editor(), &EditorForm::sendmainsignals);
        editor().recvclose();
        QCOMPARE(back.size(), 1);
        QCOMPARE(m_prompts->messages().size(), 2);
        QCOMPARE(TestSupport::srtTexts(draft).size(), 400);
    }

    // A link or a folder in place of the draft's subtitle file or thumbnail
    // is never written through nor read: the autosave fails with the cause,
    // the thumbnail keeps what stands there, and opening the draft says so.
    void linksAndFolders_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("kind");
        for (const char *suffix : {"srt", "png"}) {
            for (const char *kind : {"link to a file", "link to nothing", "folder"})
                QTest::addRow("%s, %s", suffix, kind) << QString::fromLatin1(suffix) << QString::fromLatin1(kind);
        }
        // The road does write a thumbnail where nothing stands.
        QTest::newRow("png, nothing") << "png" << "nothing";
    }

    void linksAndFolders()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("20260101000000."));
        const QString srt = name + QStringLiteral("srt");
        const QString png = name + QStringLiteral("png");
        const QString own = name + suffix;
        // Someone else's file, which a link makes look like the draft's.
        const QString victim = dir.filePath(QStringLiteral("victim"));
        const QByteArray victimBytes = suffix == QLatin1String("srt") ? kDraft : QByteArray("not a picture");
        TestSupport::writeBytes(victim, victimBytes);
        if (kind == QLatin1String("link to a file"))
            QVERIFY(QFile::link(victim, own));
        else if (kind == QLatin1String("link to nothing"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), own));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(own));
        if (suffix == QLatin1String("png"))
            TestSupport::writeBytes(srt, kDraft);
        const QString before = standing(own);
        Global::m_currentsrtfile = srt;
        Global::m_currentimgfile = png;

        editor().openProject(srt, suffix == QLatin1String("png") ? m_clip : QString(), 0);
        if (suffix == QLatin1String("srt")) {
            // Opening: told, and nothing read through the link.
            QCOMPARE(m_prompts->messages().size(), 1);
            QVERIFY2(m_prompts->messages().first().startsWith(QStringLiteral("草稿的字幕文件无法读取：")),
                     qPrintable(m_prompts->messages().first()));
            QCOMPARE(cues(editor()).size(), 0);
            // The autosave refuses it with the cause.
            editor().timeline()->track()->model()->replaceCues(manyCues(3));
            editor().timeline()->autosavesrtfile();
            QVERIFY2(titleState(editor()).endsWith(QStringLiteral(" 自动保存失败")), qPrintable(titleState(editor())));
            const QString cause = kind == QLatin1String("folder") ? QStringLiteral("文件夹") : QStringLiteral("符号链接");
            QVERIFY2(m_prompts->messages().join(QLatin1Char('|')).contains(cause),
                     qPrintable(m_prompts->messages().join(QLatin1Char('|'))));
        } else {
            // The thumbnail of the opened video was not written there.
            QCOMPARE(cues(editor()).size(), 2);
        }
        QCOMPARE(standing(own), kind == QLatin1String("nothing") ? QStringLiteral("file") : before);
        QCOMPARE(TestSupport::readBytes(victim), victimBytes);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
        editor().timeline()->clearsubtitle();
    }

    // A failed save shows in the title bar whatever the draft before left
    // it at: a draft made from a video alone puts the autosave state away,
    // and the next draft's subtitle file is a link, so it opens no cues and
    // only the autosaves of what the user adds fail.
    void failedSaveShowsInTheTitleBar()
    {
        QTemporaryDir dir;
        Global::m_currentsrtfile = dir.filePath(QStringLiteral("20260101000001.srt"));
        Global::m_currentimgfile = dir.filePath(QStringLiteral("20260101000001.png"));
        editor().openFile(m_clip);
        editor().inputAutoForm()->close();
        const QString victim = dir.filePath(QStringLiteral("victim.srt"));
        TestSupport::writeBytes(victim, kDraft);
        const QString srt = dir.filePath(QStringLiteral("20260101000000.srt"));
        QVERIFY(QFile::link(victim, srt));
        Global::m_currentsrtfile = srt;
        Global::m_currentimgfile = dir.filePath(QStringLiteral("20260101000000.png"));
        editor().openProject(srt, QString(), 0);
        editor().inputVideoForm()->close();
        editor().timeline()->track()->model()->replaceCues(manyCues(3));
        for (int i = 0; i < 2; ++i)
            editor().timeline()->autosavesrtfile();
        auto *label = TestSupport::child<QLabel>(editor().topBar(), "label_2");
        auto *mark = TestSupport::child<QPushButton>(editor().topBar(), "pushButton_duihao");
        QVERIFY2(label->text().endsWith(QStringLiteral(" 自动保存失败")), qPrintable(label->text()));
        QVERIFY(!label->isHidden());
        QVERIFY(!mark->isHidden());
        QVERIFY2(mark->styleSheet().contains(QStringLiteral("/chahao.png")), qPrintable(mark->styleSheet()));
        QCOMPARE(TestSupport::readBytes(victim), kDraft);
        editor().timeline()->clearsubtitle();
    }

    // A draft whose subtitle file is refused (a link, a folder) is still a
    // draft with subtitles: opening it with its video does not ask whether
    // to start recognising the video, as a new import does. A draft made
    // from the video alone still asks.
    void refusedDraftFileAsksNoImportQuestion_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asks");
        QTest::newRow("link to a file") << "link to a file" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("no subtitle file yet") << "nothing" << true;
    }

    void refusedDraftFileAsksNoImportQuestion()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asks);
        QTemporaryDir dir;
        const QString srt = dir.filePath(QStringLiteral("20260101000000.srt"));
        const QString other = dir.filePath(QStringLiteral("other.srt"));
        TestSupport::writeBytes(other, kDraft);
        if (kind == QLatin1String("link to a file"))
            QVERIFY(QFile::link(other, srt));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(srt));
        Global::m_currentsrtfile = srt;
        Global::m_currentimgfile = dir.filePath(QStringLiteral("20260101000000.png"));
        editor().inputAutoForm()->close();
        editor().inputVideoForm()->close();

        editor().openProject(srt, m_clip, 0);
        QCOMPARE(editor().inputAutoForm()->isVisible(), asks);
        QVERIFY(!editor().inputVideoForm()->isVisible());
        editor().inputAutoForm()->close();
        editor().timeline()->clearsubtitle();
    }

    // An export onto a full disk: "保存失败" with the cause, nothing under
    // the chosen name.
    void exportOntoFullDisk_data()
    {
        QTest::addColumn<bool>("srt");
        QTest::newRow("srt") << true;
        QTest::newRow("txt") << false;
    }

    void exportOntoFullDisk()
    {
        QFETCH(bool, srt);
        QTemporaryDir dir;
        const QString target = dir.filePath(srt ? QStringLiteral("out.srt") : QStringLiteral("out.txt"));
        Form form;
        form.model()->replaceCues(manyCues(400));
        m_prompts->files.enqueue(target);
        TestSupport::closeNextModal();
        {
            FileSizeLimit limit(1024);
            srt ? form.save_srt_file() : form.save_txt_file();
        }
        const QString label = form.saveDialog()->labelText();
        QVERIFY2(label.startsWith(QStringLiteral("保存失败")) && label.contains(QStringLiteral("磁盘空间不足")),
                 qPrintable(label));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

CAPLUME_TEST_MAIN(TestDraftFiles)
#include "tst_draftfiles.moc"
