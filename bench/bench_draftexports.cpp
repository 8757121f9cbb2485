// The exports of a draft as the user starts them, one road per run.
//   bench_draftexports srt <source.srt> <draft.srt> <out.srt> <rounds>
//       opens the file in the editor with <draft.srt> as the draft's own
//       file (a path that cannot be written stands for a full or read-only
//       data folder), then exports SRT from the title bar's export menu to
//       <out.srt>, <rounds> times; prints the median milliseconds of one
//       export, the cues written, and whether the draft file exists
//   bench_draftexports png-stop <cues> <video> <folder>
//       the player exports XML+PNG of <cues> cues into <folder>; once a few
//       pictures are written the export box is closed; prints the
//       milliseconds from the close to the export thread's end, the cue
//       count the export took, and whether its output is gone
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/prompts.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "platform/vlccommon.h"
#include "player/saveprocess.h"
#include "player/videouiform.h"
#include "widgets/savedialog.h"

namespace {

// Answers every question: the file or folder given, Ok to every box.
class Answers : public Prompts::Handler
{
public:
    QString path;
    QStringList messages;

    QMessageBox::StandardButton message(QWidget *, Prompts::Kind, const QString &, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        messages << text;
        return QMessageBox::Ok;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return path; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {path};
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override
    {
        return path;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return path; }
    QColor color(const QColor &initial, QWidget *, const QString &) override { return initial; }
    void notice(QWidget *, const QString &, const QString &text, const QString &) override { messages << text; }
};

// Closes the next modal box (the export's result) as soon as it runs.
void closeNextModal()
{
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        else
            closeNextModal();
    });
}

int cuesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    while (!file.atEnd()) {
        if (file.readLine().contains("-->"))
            ++count;
    }
    return count;
}

int srtExport(const QString &source, const QString &draft, const QString &out, int rounds)
{
    Answers answers;
    answers.path = out;
    Prompts::setHandler(&answers);
    Global::m_currentsrtfile = draft;
    Global::m_openid = QStringLiteral("bench");
    EditorForm editor;
    editor.timeline()->track()->setsubtitlefile(source);
    std::vector<double> times;
    int written = -1;
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(out);
        closeNextModal();
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(editor.topBar(), "savesrtfile");
        times.push_back(timer.nsecsElapsed() / 1e6);
        written = cuesIn(out);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %d %d\n", times[times.size() / 2], written,
                QFileInfo::exists(draft) ? 1 : 0);
    Prompts::setHandler(nullptr);
    return written >= 0 ? 0 : 1;
}

int pngStop(int count, const QString &video, const QString &folder)
{
    Answers answers;
    answers.path = folder;
    Prompts::setHandler(&answers);
    QList<SubtitleEntry *> cues;
    for (int i = 0; i < count; ++i) {
        auto *cue = new SubtitleEntry;
        cue->starttime = QTime(0, 0).addMSecs(i * 800);
        cue->endtime = cue->starttime.addMSecs(600);
        cue->text = QStringLiteral("第%1句字幕 line %1").arg(i + 1);
        cues << cue;
    }
    Global::p_videolist = &cues;
    VideouiForm player;
    player.slot_openFile2(video);
    auto *worker = player.findChild<SaveProcess *>();
    const QString output = folder + QLatin1Char('/') + QFileInfo(video).baseName();
    QString progress;
    QElapsedTimer sinceClose;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &player, [&] {
        if (!QFileInfo::exists(output + QStringLiteral("/5.png")))
            return;
        poll.stop();
        progress = qobject_cast<SaveDialog *>(QApplication::activeModalWidget())->labelText();
        sinceClose.start();
        QApplication::activeModalWidget()->findChild<QPushButton *>(QStringLiteral("pushButton_close_2"))->click();
    });
    poll.start();
    player.exportPngSequence();
    worker->wait();
    const qint64 stopMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    // "正在保存PNG k/n": n is the number of cues the export took.
    const int taken = progress.section(QLatin1Char('/'), -1).toInt();
    std::printf("%lld %d %d\n", static_cast<long long>(stopMs), taken, QFileInfo::exists(output) ? 0 : 1);
    Global::p_videolist = nullptr;
    qDeleteAll(cues);
    Prompts::setHandler(nullptr);
    return stopMs >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Global::m_scale = 1.0f;
    VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("srt"))
        return srtExport(args.at(2), args.at(3), args.at(4), args.at(5).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("png-stop"))
        return pngStop(args.at(2).toInt(), args.at(3), args.at(4));
    std::fprintf(stderr, "usage: bench_draftexports srt <source> <draft> <out> <rounds> | "
                         "png-stop <cues> <video> <folder>\n");
    return 2;
}
