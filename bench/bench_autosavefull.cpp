// The draft's autosave when its folder fills, beside the same autosave with
// room, on the editor's own road (the write made on leaving and on every
// road that replaces the cues).
//   bench_autosavefull <source.srt> <cues> <folder> <rounds>
// Opens the file in the editor as a draft kept in <folder>, then alternates
// an autosave on a full folder (writes past half the draft's size fail, as
// a disk that fills does) and one with room. Prints
//   <failed ms> <written ms> <verified: 1|0> <reason>
// medians of the rounds; verified when every failed autosave kept the old
// draft byte for byte, left nothing beside it and was reported (title bar
// each time, and the notice with the cause once per failure after a
// success, which takes the notice away), and every other one wrote all the
// cues.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "core/global.h"
#include "core/prompts.h"
#include "core/srtreader.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"

namespace {

class Answers : public Prompts::Handler
{
public:
    QStringList messages;

    QMessageBox::StandardButton message(QWidget *, Prompts::Kind, const QString &, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        messages << text;
        return QMessageBox::Ok;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override
    {
        return {};
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QColor color(const QColor &initial, QWidget *, const QString &) override { return initial; }
    void notice(QWidget *, const QString &, const QString &text, const QString &) override { messages << text; }
};

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// The cues of the file as the program reads it again.
int cuesIn(const QString &path)
{
    QList<SubtitleEntry *> list;
    const SrtReadResult read = readSrtFile(path, &list);
    const int count = read.opened ? list.size() : -1;
    qDeleteAll(list);
    return count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_autosavefull <source.srt> <cues> <folder> <rounds>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int cues = std::atoi(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const int rounds = std::max(1, std::atoi(argv[4]));
    Global::m_scale = 1.0;
    Answers answers;
    Prompts::setHandler(&answers);
    const QString draft = QDir(folder).filePath(QStringLiteral("20260101000000.srt"));
    Global::m_currentsrtfile = draft;

    EditorForm editor;
    Form *track = editor.timeline()->track();
    QString told;
    QObject::connect(track, &Form::sendautosave, [&told](const QString &text) { told = text; });
    // Taking the file writes the draft.
    editor.timeline()->track()->setsubtitlefile(source);
    const qint64 size = QFileInfo(draft).size();
    QString reason;
    if (cuesIn(draft) != cues)
        reason = QStringLiteral("the draft does not hold every cue");

    rlimit room;
    getrlimit(RLIMIT_FSIZE, &room);
    rlimit full = room;
    full.rlim_cur = rlim_t(size / 2);
    std::signal(SIGXFSZ, SIG_IGN);

    std::vector<double> failedMs, writtenMs;
    for (int r = 0; r < rounds && reason.isEmpty(); ++r) {
        const QByteArray before = digestOf(draft);
        QElapsedTimer timer;
        setrlimit(RLIMIT_FSIZE, &full);
        timer.start();
        track->autosavesrtfile();
        failedMs.push_back(timer.nsecsElapsed() / 1e6);
        setrlimit(RLIMIT_FSIZE, &room);
        if (!told.endsWith(QStringLiteral(" 自动保存失败")))
            reason = QStringLiteral("the failure was not in the title bar");
        else if (digestOf(draft) != before)
            reason = QStringLiteral("the old draft changed");
        else if (QDir(folder).entryList(QDir::Files | QDir::Hidden).size() != 1)
            reason = QStringLiteral("something was left beside the draft");
        if (!reason.isEmpty())
            break;

        timer.start();
        track->autosavesrtfile();
        writtenMs.push_back(timer.nsecsElapsed() / 1e6);
        if (!told.endsWith(QStringLiteral(" 自动保存成功")) || cuesIn(draft) != cues)
            reason = QStringLiteral("the autosave with room did not write every cue");
    }
    const auto toldTheCause = [](const QString &message) { return message.contains(QStringLiteral("磁盘空间不足")); };
    if (reason.isEmpty()
        && (answers.messages.size() != int(failedMs.size())
            || !std::all_of(answers.messages.cbegin(), answers.messages.cend(), toldTheCause)))
        reason = QStringLiteral("the notice with the cause was not shown once for each failure");
    Prompts::setHandler(nullptr);
    if (!reason.isEmpty()) {
        std::printf("0 0 0 %s\n", qPrintable(reason));
        return 1;
    }
    std::printf("%.1f %.1f 1 -\n", median(failedMs), median(writtenMs));
    return 0;
}
