#include "tests/support/testsupport.h"

#include "core/global.h"
#include "player/videtopform.h"

// Xvfb runs no compositing manager: the overlay cuts its window to the
// subtitle's pixels.
class TestVidetopformX11 : public QObject
{
    Q_OBJECT

private slots:
    void maskFollowsThePicture()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        QVERIFY(!videtopform::compositorRunning());
        Global::m_config_StyleParam = StyleParam();
        Global::Isonelanguagesub = true;
        videtopform overlay;
        overlay.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        overlay.setAttribute(Qt::WA_TranslucentBackground);
        overlay.setFixedSize(640, 360);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));

        overlay.setText(QStringLiteral("字幕测试"));
        const QRegion mask = overlay.mask();
        QVERIFY(!mask.isEmpty());
        QVERIFY(!mask.contains(QPoint(2, 2)));
        const QRect box = mask.boundingRect();
        QVERIFY(box.width() < 640 && box.height() < 360);
        QVERIFY(box.center().y() > 360 / 2);

        // Nothing to show: no pixel of the window stays visible.
        overlay.setText(QString());
        QVERIFY(!overlay.mask().isEmpty());
        QVERIFY(overlay.mask().intersected(overlay.rect()).isEmpty());

        QImage frame(640, 360, QImage::Format_RGB32);
        frame.fill(Qt::darkGreen);
        overlay.setPreviewImage(frame);
        QCOMPARE(overlay.mask(), QRegion(0, 0, 640, 360));
    }
};

CAPLUME_TEST_MAIN(TestVidetopformX11)
#include "tst_videtopform_x11.moc"
