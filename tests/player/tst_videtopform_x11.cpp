#include "tests/support/testsupport.h"

#include <QScreen>
#include <QWindow>

#include "core/global.h"
#include "player/videtopform.h"

namespace {

// The overlay as the player shows it: a frameless translucent window.
bool shown(videtopform &overlay)
{
    overlay.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    overlay.setAttribute(Qt::WA_TranslucentBackground);
    overlay.setFixedSize(640, 360);
    overlay.show();
    return QTest::qWaitForWindowExposed(&overlay);
}

// The screen where the overlay is, as the user sees it.
QImage seen(videtopform &overlay)
{
    const QPoint at = overlay.mapToGlobal(QPoint(0, 0));
    return overlay.screen()->grabWindow(0, at.x(), at.y(), overlay.width(), overlay.height()).toImage();
}

} // namespace

// Xvfb runs no compositing manager: the overlay cuts its window to the
// subtitle's pixels.
class TestVidetopformX11 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        Global::m_config_StyleParam = StyleParam();
        Global::Isonelanguagesub = true;
    }

    void maskFollowsThePicture()
    {
        QVERIFY(!videtopform::compositorRunning());
        videtopform overlay;
        QVERIFY(shown(overlay));

        overlay.setText(QStringLiteral("字幕测试"));
        const QRegion mask = overlay.windowHandle()->mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(!mask.contains(QPoint(2, 2)));
        const QRect box = mask.boundingRect();
        QVERIFY(box.width() < 640 && box.height() < 360);
        QVERIFY(box.center().y() > 360 / 2);

        // Nothing to show: no pixel of the window stays visible.
        overlay.setText(QString());
        QVERIFY(!overlay.windowHandle()->mask().isEmpty());
        QVERIFY(overlay.windowHandle()->mask().intersected(overlay.rect()).isEmpty());

        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        overlay.setPreviewImage(frame);
        QCOMPARE(overlay.windowHandle()->mask(), QRegion(0, 0, 640, 360));
    }

    // The mask is cut again only where the picture changed: after cues of
    // other sizes and places it is the mask of the whole picture.
    void maskFollowsEveryChange()
    {
        videtopform overlay;
        QVERIFY(shown(overlay));
        const QVector<QPair<QString, float>> cues = {{QStringLiteral("一条很长很长的字幕，几乎占满一整行"), 10.0f},
                                                     {QStringLiteral("短"), 10.0f},
                                                     {QStringLiteral("拖到上面\n两行"), 60.0f},
                                                     {QStringLiteral("再拖一点"), 62.0f}};
        for (const auto &cue : cues) {
            Global::m_config_StyleParam.track1.m_location_hanggao = cue.second;
            overlay.setText(cue.first);
            // Runs of visible pixels, row by row.
            QVector<QRect> runs;
            const QImage &picture = overlay.image();
            for (int y = 0; y < picture.height(); ++y) {
                int x = 0;
                while (x < picture.width()) {
                    while (x < picture.width() && qAlpha(picture.pixel(x, y)) < 32)
                        ++x;
                    const int start = x;
                    while (x < picture.width() && qAlpha(picture.pixel(x, y)) >= 32)
                        ++x;
                    if (x > start)
                        runs.append(QRect(start, y, x - start, 1));
                }
            }
            QVERIFY(!runs.isEmpty());
            QRegion expected;
            expected.setRects(runs.constData(), runs.size());
            QVERIFY(overlay.windowHandle()->mask().xored(expected).isEmpty());
        }
        Global::m_config_StyleParam = StyleParam();
    }

    // What the screen shows: the cue's pixels alone, whatever the window
    // showed before (a preview picture, nothing, another cue).
    void screenShowsTheCueAlone()
    {
        videtopform overlay;
        QVERIFY(shown(overlay));
        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(QColor(0, 200, 0));
        overlay.setPreviewImage(frame);
        QTRY_VERIFY(seen(overlay).pixelColor(320, 40) == QColor(0, 200, 0));
        for (const QString &cue : {QStringLiteral("预览之后的字幕"), QStringLiteral("第二条")}) {
            overlay.setText(cue);
            int green = 0;
            int bright = 0;
            // Once the paint has reached the screen.
            const auto settled = [&] {
                const QImage screen = seen(overlay);
                green = bright = 0;
                for (int y = 0; y < screen.height(); ++y)
                    for (int x = 0; x < screen.width(); ++x) {
                        const QColor colour = screen.pixelColor(x, y);
                        green += colour.green() > 150 && colour.red() < 60;
                        bright += qGray(colour.rgb()) > 200;
                    }
                return green == 0 && bright > 100;
            };
            QTRY_VERIFY2(settled(), qPrintable(QStringLiteral("%1: %2 pixels of the preview, %3 text pixels")
                                                   .arg(cue).arg(green).arg(bright)));
        }
    }

    // Clearing right after a cue or a preview leaves no pixel of the
    // window visible: the old cue's mask would show black boxes.
    void clearingClearsTheMask_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::newRow("after a cue") << false;
        QTest::newRow("after a preview") << true;
    }

    void clearingClearsTheMask()
    {
        QFETCH(bool, preview);
        videtopform overlay;
        QVERIFY(shown(overlay));
        if (preview) {
            QImage frame(640, 360, QImage::Format_RGB32);
            frame.fill(Qt::darkGreen);
            overlay.setPreviewImage(frame);
        } else {
            overlay.setText(QStringLiteral("清除前的字幕"));
        }
        QVERIFY(!overlay.windowHandle()->mask().intersected(overlay.rect()).isEmpty());

        overlay.clearImage();
        QVERIFY(!overlay.windowHandle()->mask().isEmpty());
        QVERIFY2(overlay.windowHandle()->mask().intersected(overlay.rect()).isEmpty(),
                 qPrintable(QStringLiteral("mask still covers %1 rectangles").arg(overlay.windowHandle()->mask().rectCount())));

        // The next cue is cut afresh.
        overlay.setText(QStringLiteral("下一条"));
        QVERIFY(!overlay.windowHandle()->mask().intersected(overlay.rect()).isEmpty());
        QVERIFY(!overlay.windowHandle()->mask().contains(QPoint(2, 2)));
    }
};

CAPLUME_TEST_MAIN(TestVidetopformX11)
#include "tst_videtopform_x11.moc"
