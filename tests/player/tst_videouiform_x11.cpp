#include <QSignalSpy>

#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/testsupport.h"

// The binding of libVLC's picture to the surface's X window.
class TestVideouiFormX11 : public QObject
{
    Q_OBJECT

private slots:
    void fullScreenKeepsThePictureBound()
    {
        MediaFixture media;
        const QString clip = media.video(QStringLiteral("clip.mp4"), 4.0, 320, 240, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(media.lastError()));
        // A real video output; only the sound goes nowhere.
        VlcCommon::setExtraArgs({QStringLiteral("--aout=adummy")});

        QWidget editor;
        editor.resize(800, 600);
        auto *player = new VideouiForm(&editor);
        player->setGeometry(0, 0, 700, 500);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        MyWidgetVideo *surface = player->videoSurface();
        VlcMediaPlayer *vlc = player->mediaPlayer();
        QVERIFY(surface->winId() != 0);
        QCOMPARE(vlc->xWindow(), surface->winId());

        QSignalSpy maxWindow(player, &VideouiForm::sendmaxwindow);
        QSignalSpy vout(vlc, &VlcMediaPlayer::vout);
        player->slot_openFile2(clip);
        QCOMPARE(vlc->state(), Vlc::Paused);
        player->slot_play();
        QTRY_COMPARE_WITH_TIMEOUT(vlc->state(), Vlc::Playing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!vout.isEmpty() && vout.last().at(0).toInt() > 0, 5000);

        for (bool full : {true, false}) {
            player->slot_showmax();
            QCOMPARE(player->isFullScreenMode(), full);
            QCOMPARE(surface->isFullScreenMode(), full);
            QCOMPARE(player->isFullScreen(), full);
            QTRY_VERIFY(player->isVisible());
            QCOMPARE(vlc->xWindow(), surface->winId());
            QCOMPARE(surface->boundWindow(), surface->winId());
            QCOMPARE(maxWindow.count(), full ? 0 : 1);
            // Still playing into a window after the change.
            const int before = vlc->time();
            QTRY_VERIFY_WITH_TIMEOUT(vlc->time() > before, 3000);
            QCOMPARE(vlc->state(), Vlc::Playing);
        }
        QCOMPARE(maxWindow.first().at(0).toBool(), false);
        // A recreated native window is handed over again and the running
        // video output moves into it.
        const WId old = surface->winId();
        vout.clear();
        surface->windowHandle()->destroy();
        const WId recreated = surface->winId();
        QVERIFY(recreated != old);
        QCOMPARE(vlc->xWindow(), recreated);
        QTRY_VERIFY_WITH_TIMEOUT(!vout.isEmpty() && vout.last().at(0).toInt() > 0, 3000);
        QCOMPARE(vlc->state(), Vlc::Playing);

        QVERIFY(!player->isWindow());
        player->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestVideouiFormX11)
#include "tst_videouiform_x11.moc"
