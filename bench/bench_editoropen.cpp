// Opens a large SRT in the editor the way a user does: the home window's
// "+" button, the file dialog answered with the file, until the editor is
// shown and idle. Every cue is then checked in the track's model.
//   bench_editoropen <file.srt> <cues> [<step ms>]
// The file's cue i (from 0) runs from i * step ms for 5/6 of the step (600
// and 500 ms unless named; a step of 60 fits 1.4 million cues in a day) and
// holds the two lines that bench/editoropen.sh writes.
// Prints "<seconds> <peak growth in MB>"; exits 1 when a cue is missing or
// wrong.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "bench/benchhome.h"
#include "core/global.h"
#include "core/prompts.h"
#include "core/subtitleentry.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "home/firstform.h"
#include "home/midform.h"
#include "platform/vlccommon.h"

namespace {

// Answers the open dialog with the file and every box with its default.
class Answers : public Prompts::Handler
{
public:
    explicit Answers(const QString &file) : m_file(file) {}
    QMessageBox::StandardButton message(QWidget *, Prompts::Kind, const QString &, const QString &text,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        return QMessageBox::Ok;
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return m_file; }
    QStringList openFileNames(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override
    {
        return QString();
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return QString(); }
    QColor color(const QColor &, QWidget *, const QString &) override { return QColor(); }
    void notice(QWidget *, const QString &, const QString &text, const QString &) override
    {
        std::fprintf(stderr, "notice: %s\n", qPrintable(text));
    }

private:
    QString m_file;
};

// kB of one line of /proc/self/status.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new peak at the present size.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Runs the event loop until nothing is left to do.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents();
    }
}

bool cuesAsWritten(const QList<SubtitleEntry *> &cues, int expected, int step)
{
    if (cues.size() != expected) {
        std::fprintf(stderr, "%d of %d cues in the editor\n", int(cues.size()), expected);
        return false;
    }
    for (int i = 0; i < expected; ++i) {
        const SubtitleEntry *c = cues.at(i);
        const QString text = QStringLiteral("第%1句字幕，这是一段用来测试的中文文本内容\nLine %1 of the benchmark, plain Latin text here")
                                 .arg(i + 1);
        if (c->start != i * step || c->end != i * step + step * 5 / 6 || c->text != text) {
            std::fprintf(stderr, "cue %d differs: %d %d %s\n", i + 1, c->start, c->end, qPrintable(c->text));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_editoropen <file.srt> <cues> [<step ms>]\n");
        return 2;
    }
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::useHome(home);
    QApplication app(argc, argv);
    bench::nameApplication();
    VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});

    const QString file = QString::fromLocal8Bit(argv[1]);
    const int expected = atoi(argv[2]);
    const int step = argc > 3 ? atoi(argv[3]) : 600;
    Answers answers(file);
    Prompts::setHandler(&answers);

    FirstForm first;
    first.show();
    settle();
    auto *open = first.importPanel()->findChild<QPushButton *>(QStringLiteral("pushButton_mid_open"));
    if (!open) {
        std::fprintf(stderr, "no import button\n");
        return 1;
    }

    const long before = statusKb("VmRSS");
    if (before < 0 || !resetPeak()) {
        std::fprintf(stderr, "cannot read the memory figures\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    open->click();
    settle();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long peak = statusKb("VmHWM");

    EditorForm *editor = first.editor();
    if (!editor->isVisible()) {
        std::fprintf(stderr, "the editor is not shown\n");
        return 1;
    }
    if (!cuesAsWritten(*editor->timeline()->track()->model()->list(), expected, step))
        return 1;
    std::printf("%.3f %.1f\n", seconds, (peak - before) / 1024.0);
    std::fflush(stdout);
    Prompts::setHandler(nullptr);
    return 0;
}
