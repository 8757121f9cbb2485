// Times one mouse-move step of a move-all drag over a large cue list: the
// event reaches the track, every cue is shifted and a repaint is requested.
// Prints the median step time in milliseconds.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"

namespace {

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::m_scale = 1.0;
    Global::m_allMoveMode = true;
    Global::Ismorelanguagesub = false;

    const int cues = argc > 1 ? atoi(argv[1]) : 10000;
    const int steps = argc > 2 ? atoi(argv[2]) : 400;
    // One 800 ms cue per second, 50 pixels per second as the frame sets it.
    const int duration = cues * 1000 + 20000;

    QScrollArea area;
    area.resize(1200, 200);
    auto *form = new Form;
    form->setFixedSize(duration / 20, 160);
    area.setWidget(form);
    form->setduration(duration);
    QList<SubtitleEntry *> list;
    for (int i = 0; i < cues; ++i) {
        auto *c = new SubtitleEntry;
        c->setStart(10000 + i * 1000);
        c->setEnd(10000 + i * 1000 + 800);
        list.append(c);
    }
    form->model()->replaceCues(list);
    area.show();
    QCoreApplication::processEvents();

    // Press on the body of the first cue (10.4 s = x 520).
    const QPoint origin(520, 40);
    send(form, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
    std::vector<double> times;
    times.reserve(size_t(steps));
    QElapsedTimer timer;
    for (int i = 0; i < steps; ++i) {
        const QPoint pos = origin + QPoint(i % 2 ? 0 : 10, 0);
        timer.start();
        send(form, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
        times.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    send(form, QEvent::MouseButtonRelease, origin, Qt::LeftButton, Qt::NoButton);

    if (form->model()->list()->first()->start != 10000) {
        std::fprintf(stderr, "the drag did not come back to its start\n");
        return 1;
    }
    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    std::printf("%.4f\n", times[times.size() / 2]);
    return 0;
}
