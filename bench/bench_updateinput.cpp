// How soon the home window takes the user's input while the update hosts
// never answer. From the home window's construction on, a mouse move is
// queued through the platform layer every few ms (as the display server's
// events arrive) for the given time; each is timed from queueing to its
// arrival at the window. The update check starts during that time and, the
// hosts being silent, still waits for them when it ends.
//   bench_updateinput <base address of the silent hosts> <milliseconds>
// Prints "<longest ms> <delivered> <queued> <still checking: 0|1>".
#include <QApplication>
#include <QElapsedTimer>
#include <QQueue>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cstdio>
#include <memory>

#include "core/appconfig.h"
#include "core/global.h"
#include "account/upgradedialog.h"
#include "home/firstform.h"

namespace {

// Times each mouse move from its queueing to its arrival at a window.
class Arrivals : public QObject
{
public:
    QElapsedTimer clock;
    QQueue<qint64> queuedAt;
    qint64 longest = 0;
    int delivered = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove && watched->isWindowType() && !queuedAt.isEmpty()) {
            longest = qMax(longest, clock.elapsed() - queuedAt.dequeue());
            ++delivered;
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_updateinput <base address> <milliseconds>\n");
        return 2;
    }
    Global::m_scale = 1.0f;
    const QString base = QString::fromLocal8Bit(argv[1]);
    const int span = QByteArray(argv[2]).toInt();
    AppConfig config = AppConfig::current();
    config.makerSite = base + QStringLiteral("/a");
    config.productSite = base + QStringLiteral("/p");
    config.makerSecondSite = base + QStringLiteral("/b");
    AppConfig::set(config);

    Arrivals arrivals;
    app.installEventFilter(&arrivals);
    arrivals.clock.start();
    auto home = std::make_unique<FirstForm>();
    home->show();
    int queued = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        QWindow *window = home->windowHandle();
        if (!window || !window->isExposed())
            return;
        const QPointF at(20 + queued % 40, 20 + queued % 30);
        arrivals.queuedAt.enqueue(arrivals.clock.elapsed());
        ++queued;
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, at, window->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
    });
    mover.start(5);
    while (arrivals.clock.elapsed() < span)
        app.processEvents(QEventLoop::AllEvents, 5);
    mover.stop();
    const bool checking = home->upgradeDialog()->checking();
    // What is still queued gets a moment to arrive.
    QElapsedTimer drain;
    drain.start();
    while (arrivals.delivered < queued && drain.elapsed() < 2000)
        app.processEvents(QEventLoop::AllEvents, 5);
    std::printf("%lld %d %d %d\n", arrivals.longest, arrivals.delivered, queued, checking ? 1 : 0);
    std::fflush(stdout);
    home.reset();
    return 0;
}
