// Times one mouse-move step of a move-all drag over a large cue list, from
// the move event reaching the track until the track has been repainted, and
// the release that moves every cue: from the release event until the events
// it posted (a repaint among them, when it asks for one) have been handled,
// with the undo command it records.
//   bench_moveall <cues> <steps>
// Each step must report the dragged cue at its new times and repaint the
// track with the block there; the release must leave every cue moved, the
// block drawn there and one command on the undo stack that puts every cue
// back, or the program fails. Prints "<median step ms> <release ms>".
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QUndoStack>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/global.h"
#include "core/subtitleentry.h"
#include "editor/form.h"
#include "editor/timelinegeometry.h"
#include "editor/trackmodel.h"
#include "editor/timelinescale.h"

namespace {

void send(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Counts the paint events of the track.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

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
    const int firstStart = 10000;
    // One 800 ms cue per second.
    const int duration = cues * 1000 + 20000;

    // The track sized as the timeline frame sizes it; Qt caps a widget's
    // width at QWIDGETSIZE_MAX, and the track maps times to that width.
    QScrollArea area;
    area.resize(1200, 200);
    auto *form = new Form;
    const TimelineScale::Scale scale = TimelineScale::forDuration(duration, 1200);
    form->setpixelpersecond(scale.pixelPerSecond);
    form->setFixedSize(scale.width, 160);
    area.setWidget(form);
    QUndoStack undo;
    form->setundostack(&undo);
    form->setduration(duration);
    QList<SubtitleEntry *> list;
    list.reserve(cues);
    for (int i = 0; i < cues; ++i) {
        auto *c = new SubtitleEntry;
        c->setStart(firstStart + i * 1000);
        c->setEnd(firstStart + i * 1000 + 800);
        list.append(c);
    }
    form->model()->replaceCues(list);
    // The play cursor out of the blocks' way.
    form->setcurtime(0);
    area.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    form->installEventFilter(&counter);
    QString reported;
    QObject::connect(form, &Form::sendsegtime, [&reported](const QString &start, const QString &) {
        reported = start;
    });

    // Press on the body of the first cue, 400 ms into it.
    const int width = form->width();
    const QPoint origin(TimelineGeometry::xOf(firstStart + 400, width, duration), 40);
    const QList<SubtitleEntry *> &shown = *form->model()->list();
    send(form, QEvent::MouseButtonPress, origin, Qt::LeftButton, Qt::LeftButton);
    if (form->model()->selIndex() != 0) {
        std::fprintf(stderr, "the press at x %d did not take the first cue\n", origin.x());
        return 1;
    }
    QCoreApplication::processEvents();

    std::vector<double> times;
    times.reserve(size_t(steps));
    QElapsedTimer timer;
    for (int i = 0; i < steps; ++i) {
        // Right by 10 px, then back to the press point.
        const QPoint pos = origin + QPoint(i % 2 ? 0 : 10, 0);
        const int expected = firstStart + (i % 2 ? 0 : TimelineGeometry::timeAt(10, width, duration));
        const int paintsBefore = counter.paints;
        timer.start();
        send(form, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (expected == firstStart && i % 2 == 0) {
            std::fprintf(stderr, "a step of 10 px is no time on this track\n");
            return 1;
        }
        if (reported != TimelineGeometry::mstotext(expected)) {
            std::fprintf(stderr, "step %d: the cue is reported at %s, expected %s\n", i + 1, qPrintable(reported),
                         qPrintable(TimelineGeometry::mstotext(expected)));
            return 1;
        }
        if (counter.paints == paintsBefore) {
            std::fprintf(stderr, "step %d: the track was not repainted\n", i + 1);
            return 1;
        }
        // The block is drawn where the cue now is: its white frame on its
        // left edge, the track's background just before it.
        if (i < 4) {
            const int left = TimelineGeometry::xOf(expected, width, duration);
            const QImage picture = form->grab(QRect(left - 4, 0, 8, 64)).toImage();
            if (qRed(picture.pixel(4, 44)) < 200 || qRed(picture.pixel(1, 44)) > 100) {
                std::fprintf(stderr, "step %d: no block drawn at x %d\n", i + 1, left);
                return 1;
            }
        }
    }
    // The release leaves every cue moved by the last position's shift.
    const int shift = TimelineGeometry::timeAt(10, width, duration);
    send(form, QEvent::MouseMove, origin + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    const int commandsBefore = undo.count();
    timer.start();
    send(form, QEvent::MouseButtonRelease, origin + QPoint(10, 0), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    const double release = timer.nsecsElapsed() / 1e6;
    // The track shows the first block where the release left it.
    const int left = TimelineGeometry::xOf(firstStart + shift, width, duration);
    const QImage picture = form->grab(QRect(left - 4, 0, 8, 64)).toImage();
    if (qRed(picture.pixel(4, 44)) < 200 || qRed(picture.pixel(1, 44)) > 100) {
        std::fprintf(stderr, "after the release no block is drawn at x %d\n", left);
        return 1;
    }
    if (undo.count() != commandsBefore + 1) {
        std::fprintf(stderr, "the release recorded %d undo commands\n", undo.count() - commandsBefore);
        return 1;
    }
    for (int i = 0; i < cues; ++i) {
        if (shown.at(i)->start != firstStart + i * 1000 + shift || shown.at(i)->end != firstStart + i * 1000 + 800 + shift) {
            std::fprintf(stderr, "cue %d is at %d after the release\n", i + 1, shown.at(i)->start);
            return 1;
        }
    }
    undo.undo();
    for (int i = 0; i < cues; ++i) {
        if (shown.at(i)->start != firstStart + i * 1000 || shown.at(i)->end != firstStart + i * 1000 + 800) {
            std::fprintf(stderr, "cue %d is at %d after the undo\n", i + 1, shown.at(i)->start);
            return 1;
        }
    }

    std::nth_element(times.begin(), times.begin() + long(times.size() / 2), times.end());
    std::printf("%.4f %.4f\n", times[times.size() / 2], release);
    return 0;
}
