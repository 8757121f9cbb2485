// What the program holds while the editor plays a video and once the user is
// back home, the way a user gets there: the home window, the import panel's
// open with the file, the editor playing it to the end and again (the space
// key's play), the editor's close back home.
//   bench_playermemory <clip> <plays>
// Prints one line per step, "rss <step> <kB> anon <kB> heap <kB in use>
// free <kB free in the heap> arenas <n>": resident and anonymous memory
// (/proc/self/status), glibc's heap (mallinfo2) and its arenas (malloc_info).
// The steps: "home" (a fresh home window), "open" (the editor with the video
// paused at its start), "play<k>" (after the k-th play to the end, followed
// by "pictures <k> <painted>"), "back" (home again, the player's media put
// away), "settled" (a second later) and "trimmed" (after malloc_trim: what
// the heap still had to give back). Then "peak <kB>" (VmHWM).
// Exits 1 when a play does not reach the end or paints nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/benchhome.h"
#include "bench/procstatus.h"
#include "core/global.h"
#include "editor/editorform.h"
#include "home/firstform.h"
#include "home/midform.h"
#include "platform/processheap.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until `done` answers true, or for `ms` at most.
template<typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        wait(20);
    }
    return true;
}

// The heap's arenas, from malloc_info's report: each thread that ever
// allocated may have one, and each keeps the pages freed into it.
int arenas()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++count;
    std::free(text);
    return count;
}

void report(const char *step)
{
    const struct mallinfo2 info = mallinfo2();
    std::printf("rss %s %ld anon %ld heap %zu free %zu arenas %d\n", step, statusKb("VmRSS:"),
                statusKb("RssAnon:"), (info.uordblks + info.hblkhd) / 1024, info.fordblks / 1024,
                arenas());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program's main does.
    ProcessHeap::bound();
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_playermemory <clip> <plays>\n");
        return 2;
    }
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    bench::nameApplication();
    VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});

    const QString clip = QString::fromLocal8Bit(argv[1]);
    const int plays = std::atoi(argv[2]);

    FirstForm first;
    first.show();
    wait(1000);
    report("home");

    emit first.importPanel()->sendopenvideo(clip);
    EditorForm *editor = first.editor();
    VideouiForm *player = editor->player();
    VlcMediaPlayer *vlc = player->mediaPlayer();
    if (!waitFor([&] { return editor->isVisible() && !vlc->frames()->current().isNull(); }, 20000)) {
        std::fprintf(stderr, "the editor shows no picture\n");
        return 1;
    }
    wait(1000);
    report("open");

    int painted = 0;
    QObject::connect(player->videoSurface(), &VlcWidgetVideo::picturePainted, [&] { ++painted; });
    bool ended = false;
    QObject::connect(vlc, &VlcMediaPlayer::end, [&] { ended = true; });
    for (int k = 1; k <= plays; ++k) {
        ended = false;
        painted = 0;
        player->slot_play();
        if (!waitFor([&] { return ended; }, 120000)) {
            std::fprintf(stderr, "play %d did not reach the end\n", k);
            return 1;
        }
        wait(500);
        const QByteArray step = "play" + QByteArray::number(k);
        report(step.constData());
        std::printf("pictures %d %d\n", k, painted);
        if (painted == 0) {
            std::fprintf(stderr, "play %d painted nothing\n", k);
            return 1;
        }
    }

    editor->recvclose();
    if (!waitFor([&] { return first.isVisible() && !editor->isVisible(); }, 10000)) {
        std::fprintf(stderr, "the editor did not close\n");
        return 1;
    }
    wait(200);
    report("back");
    wait(1000);
    report("settled");
    malloc_trim(0);
    report("trimmed");
    std::printf("peak %ld\n", statusKb("VmHWM:"));
    return 0;
}
