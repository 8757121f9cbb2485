// The style column as a user takes it on a real X display: a two-language
// draft paused on a cue, track 2 chosen on the timeline, outline, colour,
// width, apply-to-all, position and box set through the panel's controls;
// the overlay picture shows each change and the draft keeps the style.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "widgets/tipdialog.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "style/colorbuttonform.h"
#include "style/righteditorform.h"
#include "style/righteditorstyleform.h"
#include "style/spinstyleform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;
using TestSupport::sendMouse;

namespace {

// Drives the style panel end to end and checks both the global style values and the overlay
// picture after each step. The one slot opens a generated clip from the home window, loads a
// two-line subtitle, picks track 2 with a click on the timeline, then clicks the outline, colour,
// width, apply-to-all, position and box controls. rowsWith scans the overlay image for rows
// holding a colour, and bands counts how many separate runs those rows form, one per drawn text
// line. Leaving the editor must store the style, which is read back through the home window's
// store and compared track by track.
bool near(QRgb p, const QColor &c, int alpha, int tolerance = 24)
{
    // Red, green, blue and alpha must each lie within tolerance of the target, and alpha comes
    // from the argument rather than the QColor: near(p, Qt::black, 191, 6) accepts alpha 185 to
    // 197.
    return qAbs(qRed(p) - c.red()) <= tolerance && qAbs(qGreen(p) - c.green()) <= tolerance
           && qAbs(qBlue(p) - c.blue()) <= tolerance && qAbs(qAlpha(p) - alpha) <= tolerance;
}

// The rows holding pixels of the colour, top to bottom.
QVector<int> rowsWith(const QImage &picture, const QColor &color, int alpha, int tolerance = 24)
{
    QVector<int> rows;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // The scan stops at the first matching pixel, so each row is listed once and the list
            // stays ascending.
            if (near(picture.pixel(x, y), color, alpha, tolerance)) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

// Separate runs of rows, one per text line.
int bands(const QVector<int> &rows)
{
    int count = 0;
    for (int i = 0; i < rows.size(); ++i)
        count += (i == 0 || rows[i] != rows[i - 1] + 1) ? 1 : 0;
    return count;
}

} // namespace

class TestStyleFlows : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private slots:
    void styleADraftThroughThePanel()
    {
        // Dummy video and audio outputs are set before FirstForm and its player are created later
        // in this slot.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        MediaFixture media;
        // The file name holds Chinese characters and a space; media.video returns an empty path on
        // failure, with the reason in lastError.
        const QString clip = media.video(QStringLiteral("样式 clip.mp4"), 6.0, 640, 360, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(media.lastError()));
        ScriptedPrompts prompts;
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        EditorForm *editor = home.editor();

        home.recvopenvideo(clip);
        QTRY_VERIFY(editor->isVisible());
        QTRY_VERIFY(editor->inputAutoForm()->isVisible());
        // Opening a video shows the input-auto form; it is closed so the editor's own controls can
        // be driven.
        editor->inputAutoForm()->close();
        // Captured while this draft is current, so its stored style can be read back after the
        // editor is closed.
        const QString draft = Global::m_currentdraftname;
        const QString srt = media.folder() + QStringLiteral("/双语.srt");
        TestSupport::writeBytes(srt, "1\r\n00:00:00,000 --> 00:00:05,000\r\n你好世界\r\nHello world\r\n\r\n");
        editor->recvsubfile(srt);
        QVERIFY(Global::Ismorelanguagesub);
        RightEditorForm *panel = editor->stylePanel();
        QVERIFY(panel->trackControlsShown());
        videtopform *overlay = editor->player()->videoSurface()->overlayWindow();

        // Track 2 chosen on the second band of the timeline, which also
        // pauses the player on the cue.
        Form *track = editor->timeline()->track();
        const QPoint band(track->width() / 5, 85);
        // Press and release go to the same point, so the track receives a click rather than a
        // drag.
        sendMouse(track, QEvent::MouseButtonPress, band, track->mapToGlobal(band));
        sendMouse(track, QEvent::MouseButtonRelease, band, track->mapToGlobal(band));
        QCOMPARE(panel->currentIndex(), 2);
        QCOMPARE(Global::m_currentSubIndex, 2);
        VlcMediaPlayer *vlc = editor->player()->mediaPlayer();
        // The pause is reported by the player asynchronously, so the state is polled.
        QTRY_VERIFY(vlc->state() == Vlc::Paused);
        // Both cue lines are shown together, joined by a line break.
        QTRY_COMPARE(overlay->text(), QStringLiteral("你好世界\nHello world"));

        RightEditorStyleForm *form = panel->styleForm();
        QTest::mouseClick(child<QCheckBox>(form, "checkBox_outline"), Qt::LeftButton);
        // Track 2 is current, so the outline box writes into track2's settings.
        QVERIFY(Global::m_config_StyleParam.track2.outlineswitch);
        const QColor blue(0, 110, 255);
        // The colour prompt raised by the colour button takes this queued colour instead of
        // asking.
        prompts.colors.enqueue(blue);
        QWidget *outline = child<QWidget>(form, "widget_outline");
        QTest::mouseClick(child<QPushButton>(child<ColorButtonForm>(outline, "widget_color"), "pushButton"),
                          Qt::LeftButton);
        QWidget *width = child<QWidget>(outline, "widget_width");
        // One click of the width spinner's button brings the outline size to 7.
        QTest::mouseClick(child<QPushButton>(child<SpinStyleForm>(width, "widget"), "pushButton"), Qt::LeftButton);
        QCOMPARE(Global::m_config_StyleParam.track2.outlinesize, 7);

        int asked = 0;
        TestSupport::answerTipLater(form->tipDialog(), QStringLiteral("ok"), &asked);
        QTest::mouseClick(child<QCheckBox>(form, "checkBox_moreSet"), Qt::LeftButton);
        QCOMPARE(asked, 1);
        // After apply-to-all, track1 carries track 2's outline colour at full alpha.
        QCOMPARE(Global::m_config_StyleParam.track1.outlinecolor, QColor(0, 110, 255, 255));
        QTest::mouseClick(child<QPushButton>(child<QWidget>(form, "widget_location"), "pushButton_3"), Qt::LeftButton);
        QVERIFY(!panel->isApplyToAllChecked());

        // Both lines outlined in blue, near the top of the picture.
        const auto outlinedNearTop = [&] {
            const QVector<int> rows = rowsWith(overlay->image(), blue, 255);
            // The last blue row must lie above 40 percent of the height, e.g. above row 160 in a
            // 400-pixel picture.
            return !rows.isEmpty() && rows.last() < overlay->image().height() * 4 / 10;
        };
        QTRY_VERIFY(outlinedNearTop());
        const QImage outlined = overlay->image();
        const QVector<int> blueRows = rowsWith(outlined, blue, 255);
        // Opaque black text is matched with a looser tolerance of 40; two bands mean the two lines
        // are drawn apart.
        const QVector<int> textRows = rowsWith(outlined, Qt::black, 255, 40);
        QCOMPARE(bands(textRows), 2);
        int outlinedLines = 0;
        for (int i = 0; i < textRows.size(); ++i) {
            const bool lineStart = i == 0 || textRows[i] != textRows[i - 1] + 1;
            // A line counts as outlined when its first black row, or the row just above, also
            // holds blue.
            if (lineStart && (blueRows.contains(textRows[i]) || blueRows.contains(textRows[i] - 1)))
                ++outlinedLines;
        }
        QCOMPARE(outlinedLines, 2);

        // The box behind the text: black at 191 across the picture width.
        QTest::mouseClick(child<QCheckBox>(form, "checkBox_border"), Qt::LeftButton);
        QVERIFY(Global::m_config_StyleParam.track2.borderswitch);
        // Black at alpha 191 with tolerance 6 tells the semi-transparent box apart from opaque
        // text.
        QTRY_VERIFY(!rowsWith(overlay->image(), Qt::black, 191, 6).isEmpty());
        const QImage shown = overlay->image();
        const QVector<int> boxRows = rowsWith(shown, Qt::black, 191, 6);
        QVERIFY(boxRows.first() < shown.height() * 4 / 10);
        // Pixels two columns in from each edge, one row into the box, show it spans the picture
        // width.
        QVERIFY(near(shown.pixel(2, boxRows.first() + 1), Qt::black, 191, 6));
        QVERIFY(near(shown.pixel(shown.width() - 3, boxRows.first() + 1), Qt::black, 191, 6));

        // Leaving the editor stores the draft's style.
        QTest::mouseClick(child<QPushButton>(editor->topBar(), "pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(home.isVisible());
        StyleParam stored;
        home.store()->readstylerecord(&stored, draft);
        // The outline was set while apply-to-all held, so all five tracks have it; the box came
        // after it was cleared, so only track2 has one.
        for (int n = 1; n <= 5; ++n) {
            QVERIFY(stored.track(n).outlineswitch);
            QCOMPARE(stored.track(n).outlinecolor, QColor(0, 110, 255, 255));
            QCOMPARE(stored.track(n).outlinesize, 7);
        }
        QVERIFY(stored.track2.borderswitch);
        QVERIFY(!stored.track1.borderswitch);
        QCOMPARE(stored.track2.bordercolor, QColor(0, 0, 0, 191));
        QCOMPARE(stored.track1.m_location, 3);
        QCOMPARE(stored.track1.m_location_hanggao, 90.0f);
    }
};

CAPLUME_TEST_MAIN(TestStyleFlows)
#include "tst_styleflows_x11.moc"
