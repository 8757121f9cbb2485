#include "tests/support/testsupport.h"

#include <QTextEdit>

#include <functional>

#include "core/global.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/waveformstrips.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "style/righteditorform.h"
#include "style/righteditorstyleform.h"
#include "style/sliderstyleform.h"
#include "tests/support/globalguard.h"
#include "tests/support/mediafixture.h"
#include "tests/support/paintcounter.h"

using TestSupport::child;
using TestSupport::cue;

// The editor draws a style change once per loop turn, however many
// announcements the panel makes.
class TestStyleEditor : public QObject
{
    Q_OBJECT

private:
    MediaFixture m_media;

    // Waits until the track has been left alone for a while: the player
    // reports its paused time late on a busy machine.
    static void settle(PaintCounter &counter)
    {
        for (int i = 0; i < 20; ++i) {
            counter.paints = 0;
            QTest::qWait(150);
            if (counter.paints == 0)
                return;
        }
    }
    QString m_clip;

private slots:
    void initTestCase()
    {
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        m_clip = m_media.video(QStringLiteral("style clip.mp4"), 3.0, 320, 240, 25, false);
        QVERIFY2(!m_clip.isEmpty(), qPrintable(m_media.lastError()));
    }

    void oneRedrawPerTurn()
    {
        GlobalGuard guard(Global::m_config_StyleParam, Global::m_currentSubIndex);
        EditorForm editor;
        editor.showNormalLayout();
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.player()->slot_openFile2(m_clip);
        VlcMediaPlayer *vlc = editor.player()->mediaPlayer();
        QVERIFY(QTest::qWaitFor([&] { return vlc->state() == Vlc::Paused; }, 5000));
        // Only style changes move the track here: the player's late time
        // reports would repaint its play head in between.
        QObject::disconnect(editor.player(), &VideouiForm::frameChanged, &editor, nullptr);
        Form *track = editor.timeline()->track();
        // The sound strips repaint the track when they are done: let them end.
        QVERIFY(QTest::qWaitFor([track] { return !track->strips()->isRunning(); }, 10000));
        track->model()->replaceCues({cue(0, 2500, QStringLiteral("上一行\nsecond line"))});
        track->model()->setCurTime(1000);
        Global::m_config_StyleParam.track2.outlineswitch = true;
        Global::m_config_StyleParam.track2.font.setPixelSize(60);
        videtopform *overlay = editor.player()->videoSurface()->overlayWindow();
        PaintCounter counter;
        track->installEventFilter(&counter);
        QTest::qWait(200);

        // An arrow step announces twice, a track switch refreshes every
        // section: one render and one track paint each. A busy machine may
        // repaint the track for its own reasons, so a step is tried again
        // when it saw a stray paint; the render count is exact every time.
        RightEditorStyleForm *panel = editor.stylePanel()->styleForm();
        auto *size = child<SliderStyleForm>(child<QWidget>(panel, "widget_font"), "widget_fontsize");
        int track2 = 2;
        const QList<std::function<void()>> steps{
            [size] { size->slot_up(); },
            [&] {
                if (track2 == 2)
                    editor.stylePanel()->recvselecttrack2();
                else
                    editor.stylePanel()->recvselecttrack1();
                track2 = 3 - track2;
            }};
        for (const auto &step : steps) {
            int paints = -1;
            for (int attempt = 0; attempt < 3 && paints != 1; ++attempt) {
                settle(counter);
                const int renders = overlay->renderCount();
                counter.paints = 0;
                step();
                QCOMPARE(overlay->renderCount(), renders);
                QTRY_COMPARE(overlay->renderCount(), renders + 1);
                QTRY_VERIFY(counter.paints >= 1);
                QTest::qWait(100);
                QCOMPARE(overlay->renderCount(), renders + 1);
                paints = counter.paints;
            }
            QCOMPARE(paints, 1);
        }
        QVERIFY(!overlay->image().isNull());

        // The text box follows at once, before the redraw.
        editor.textBox()->blockSignals(true);
        editor.textBox()->setPlainText(QStringLiteral("stale"));
        editor.textBox()->blockSignals(false);
        emit editor.stylePanel()->sendstylechange();
        QCOMPARE(editor.textBox()->toPlainText(), QStringLiteral("上一行\nsecond line"));

        editor.player()->slot_stop();
    }
};

CAPLUME_TEST_MAIN(TestStyleEditor)
#include "tst_styleeditor.moc"
