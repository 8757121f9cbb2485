// Templates as a user takes them on a real X display: the home window gets
// the catalogue and its pictures from the template server, a draft opens,
// the style panel's grid shows the thumbnails, a click applies a one-picture
// template and the overlay draws its border; a login brings the user's own
// templates behind the link item, which opens the template page; the
// refresh fetches them again; leaving the editor stores the recent template.
#include "tests/support/fakehttpserver.h"
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QBuffer>
#include <QPushButton>
#include <QScrollBar>

#include "core/global.h"
#include "core/sqlitedbaoperator.h"
#include "editor/editorform.h"
#include "editor/form.h"
#include "editor/timelineform.h"
#include "editor/topeditorform.h"
#include "home/firstform.h"
#include "widgets/inputautoform.h"
#include "platform/vlccommon.h"
#include "platform/vlcmediaplayer.h"
#include "player/mywidgetvideo.h"
#include "player/videouiform.h"
#include "player/videtopform.h"
#include "style/buttonsstyleform.h"
#include "style/labeltypeform.h"
#include "style/listmobanform.h"
#include "style/mobanitem.h"
#include "style/mobanitemform.h"
#include "style/righteditorform.h"
#include "style/righteditorstyleform.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using TestSupport::child;
using TestSupport::sendMouse;

namespace {

// Encodes an image of w by h pixels, filled with one colour, as PNG bytes in memory, so the fake
// server can hand it out as a picture.
QByteArray png(int w, int h, const QColor &colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Builds one catalogue entry whose picture addresses point back at the fake server under /p/. For
// example, stem "f" gives base + "/p/f-top.png" and base + "/p/f-thum.png", and the test routes
// the first of these to a green picture.
QByteArray item(const QString &base, const QByteArray &name, int typenum, const QByteArray &stem)
{
    const QByteArray b = base.toUtf8();
    return "<item><name>" + name + "</name><typenum>" + QByteArray::number(typenum)
        + "</typenum><frameNum>1</frameNum><width>1920</width><height>120</height><starty>20</starty>"
          "<subwidth>1600</subwidth><subheight>80</subheight><top>" + b + "/p/" + stem + "-top.png</top><thum>"
        + b + "/p/" + stem + "-thum.png</thum><fontcolorred>255</fontcolorred><fontcolorgreen>255</fontcolorgreen>"
          "<fontcolorblue>255</fontcolorblue></item>";
}

// Wraps entries in the root and datalist envelope, with xmlversion 1, that the home window reads
// as a catalogue.
QByteArray list(const QByteArray &items)
{
    return "<root><xmlversion>1</xmlversion><datalist>" + items + "</datalist></root>";
}

// Returns the first thumbnail in the grid's pool that is visible inside the grid, has an item, and
// passes the predicate, or nullptr if none does. The visibility check skips pooled thumbnails that
// are hidden and not laid out at the moment.
MobanItemForm *shown(ListMobanForm *grid, const std::function<bool(const mobanitem *)> &which)
{
    for (MobanItemForm *thumb : grid->pool()) {
        if (thumb->isVisibleTo(grid) && thumb->item() && which(thumb->item()))
            return thumb;
    }
    return nullptr;
}

// Counts the rows that hold at least one strongly green, opaque pixel. Only every fourth column is
// sampled, and a row counts once at its first hit. Only the "frame" template's top picture is
// green, so a nonzero result means the overlay has drawn that border.
int greenRows(const QImage &picture)
{
    int rows = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); x += 4) {
            const QRgb p = picture.pixel(x, y);
            if (qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60 && qAlpha(p) > 200) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

} // namespace

class TestMobanRoad : public QObject
{
    Q_OBJECT

private slots:
    // Runs the whole road in one function, because each step relies on the windows, globals and
    // server state left by the step before it.
    void templatesFromServerToOverlay()
    {
        // Dummy video and audio outputs let VLC play the clip without real devices on the X
        // display.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        FakeHttpServer server;
        LocalTemplates local(&server);
        // The public catalogue holds one item, "frame", of type 0; the user's own list, fetched
        // later, holds "own", of type 99.
        server.route("/kelotemplate/listinfo.xml",
                     FakeHttpServer::text(200, list(item(server.url(), "frame", 0, "f")), "text/xml"));
        server.route("/kelotemplate/customerlistinfo.php",
                     FakeHttpServer::text(200, list(item(server.url(), "own", 99, "o")), "text/xml"));
        // Only the frame's top picture is green. Every other address, including all thumbnails,
        // falls to the default, a gray 156 by 56 picture, so green on the overlay can only come
        // from applying "frame".
        server.route("/p/f-top.png", FakeHttpServer::text(200, png(1920, 120, Qt::green), "image/png"));
        server.setDefault(FakeHttpServer::text(200, png(156, 56, Qt::gray), "image/png"));
        // Catches the https addresses the application tries to open, so the link item's page is
        // recorded instead of reaching a browser.
        UrlCatcher catcher(QStringLiteral("https")); // the template page of the maker site

        MediaFixture media;
        const QString clip = media.video(QStringLiteral("模板 clip.mp4"), 6.0, 640, 360, 25, true);
        QVERIFY2(!clip.isEmpty(), qPrintable(media.lastError()));
        ScriptedPrompts prompts;
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        // The catalogue is fetched asynchronously after the window shows. The test waits for its
        // single record and then for both of that record's pictures to land on disk with a nonzero
        // size.
        QTRY_COMPARE_WITH_TIMEOUT(Global::m_listinfo.size(), 1, 5000);
        // top_loc is the local file the top picture was saved to; the applied style and the stored
        // record must both name this path.
        const QString top = Global::m_listinfo.first()->top_loc;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(top).size() > 0 && QFileInfo(Global::m_listinfo.first()->thum_loc).size() > 0,
                                 5000);

        EditorForm *editor = home.editor();
        // Opening the clip shows the editor together with its input prompt. The prompt is closed
        // so that the clicks below reach the track.
        home.recvopenvideo(clip);
        QTRY_VERIFY(editor->isVisible());
        QTRY_VERIFY(editor->inputAutoForm()->isVisible());
        editor->inputAutoForm()->close();
        const QString srt = media.folder() + QStringLiteral("/双语.srt");
        // One cue from 0 to 5 seconds with a Chinese and an English line, in CRLF line endings;
        // the overlay must join the two lines with "\n".
        TestSupport::writeBytes(srt, "1\r\n00:00:00,000 --> 00:00:05,000\r\n你好世界\r\nHello world\r\n\r\n");
        editor->recvsubfile(srt);
        RightEditorForm *panel = editor->stylePanel();
        videtopform *overlay = editor->player()->videoSurface()->overlayWindow();
        Form *track = editor->timeline()->track();
        // Press and release on the track at one fifth of its width, at height 85. The test then
        // expects the player to be paused and the overlay to show the cue's text.
        const QPoint band(track->width() / 5, 85);
        sendMouse(track, QEvent::MouseButtonPress, band, track->mapToGlobal(band));
        sendMouse(track, QEvent::MouseButtonRelease, band, track->mapToGlobal(band));
        QTRY_VERIFY(editor->player()->mediaPlayer()->state() == Vlc::Paused);
        QTRY_COMPARE(overlay->text(), QStringLiteral("你好世界\nHello world"));
        // No template has been applied yet, so the overlay must hold no green rows.
        QCOMPARE(greenRows(overlay->image()), 0);

        auto *section = child<ButtonsstyleForm>(panel->styleForm(), "widget_buttons");
        ListMobanForm *grid = section->grid();
        grid->showAllTypes(0);
        MobanItemForm *frame = shown(grid, [](const mobanitem *r) { return r->name == QLatin1String("frame"); });
        QVERIFY(frame);
        // Set before the click, so that applying the template also records it as the recent
        // template, which is checked just below.
        Global::m_recentSlotFlag = true;
        QTest::mouseClick(child<QPushButton>(frame, "pushButton"), Qt::LeftButton);
        QCOMPARE(Global::m_config_StyleParam.nametitle, QStringLiteral("frame"));
        QCOMPARE(Global::m_config_StyleParam.frameNum, 1);
        QCOMPARE(Global::m_config_StyleParam.backimgfile1, top);
        QCOMPARE(Global::m_recent_StyleParam1.nametitle, QStringLiteral("frame"));
        // The overlay repaints asynchronously, so the green border is awaited rather than checked
        // at once.
        QTRY_VERIFY(greenRows(overlay->image()) > 0);

        // A login: the id goes out, and the next layout shows the link item
        // and then the user's own template under "自定义".
        Global::m_openid = QStringLiteral("me");
        // With an openid set, this call fetches the user's own templates. The catalogue grows to
        // three records: frame, the link item and "own".
        home.recvuserphoto();
        QTRY_VERIFY_WITH_TIMEOUT(Global::m_listinfo.size() == 3, 5000);
        bool posted = false;
        // The user list must be requested by a POST whose body is exactly "openid=me".
        for (const auto &r : server.requests())
            posted |= r.method == "POST" && r.body == "openid=me";
        QVERIFY(posted);
        // Positions are checked in the grid's own geometry units, so the expectations hold at any
        // window scale.
        const MobanGridGeometry g = grid->geometry(); // the window's own scale
        QCOMPARE(grid->captionLabel(5)->y(), 5 * g.captionHeight + g.rowHeight);
        // The link item is not shown yet; it only appears after the panel's refresh lays the grid
        // out again.
        QVERIFY(!shown(grid, [](const mobanitem *r) { return r->isLink(); }));
        // The panel's refresh lays the grid out again; the content now
        // overflows, so the wheel scrolls it by whole steps.
        section->setPresetIcons();
        // One wheel notch down (a delta of -120), sent straight to the grid.
        QWheelEvent wheel(QPointF(10, 10), QPointF(grid->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid, &wheel);
        // The content is six captions and two thumbnail rows high. The test requires the overflow
        // past the grid's height to be under one notch, so one notch must scroll exactly to the
        // maximum.
        const int overflow = 6 * g.captionHeight + 2 * g.rowHeight - grid->height();
        QVERIFY(overflow > 0 && overflow < 120);
        QCOMPARE(grid->scrollBar()->maximum(), overflow);
        QCOMPARE(grid->scrollBar()->value(), overflow);
        QVERIFY(!grid->captionLabel(0)->isVisibleTo(grid));
        QVERIFY(grid->captionLabel(5)->isVisibleTo(grid));
        MobanItemForm *link = shown(grid, [](const mobanitem *r) { return r->isLink(); });
        MobanItemForm *own = shown(grid, [](const mobanitem *r) { return r->name == QLatin1String("own"); });
        QVERIFY(link && own);
        // The link item is laid out to the left of the user's own template.
        QVERIFY(link->x() < own->x());
        // Clicking the link opens the template page, with the openid at its end, and does not
        // apply a template: the applied name stays "frame".
        QTest::mouseClick(child<QPushButton>(link, "pushButton"), Qt::LeftButton);
        QCOMPARE(catcher.opened.size(), 1);
        QVERIFY(catcher.opened.first().toString().endsWith(QStringLiteral("openid=me")));
        QCOMPARE(Global::m_config_StyleParam.nametitle, QStringLiteral("frame"));

        // The refresh asks again.
        int posts = 0;
        // Counts every POST made so far, so that the refresh can be shown to add exactly one more.
        for (const auto &r : server.requests())
            posts += r.method == "POST" ? 1 : 0;
        QVERIFY(grid->refreshButton()->isVisibleTo(grid));
        QTest::mouseClick(grid->refreshButton(), Qt::LeftButton);
        int after = 0;
        for (const auto &r : server.requests())
            after += r.method == "POST" && r.body == "openid=me" ? 1 : 0;
        // The refresh sends exactly one additional request with the openid.
        QCOMPARE(after, posts + 1);
        // The refresh button is enabled again once the request has been made.
        QVERIFY(grid->refreshButton()->isEnabled());

        // Leaving the editor stores the recent template's header under "001".
        QTest::mouseClick(child<QPushButton>(editor->topBar(), "pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(home.isVisible());
        StyleParam stored;
        // Reads back the recent-template record stored under the key "001" when the editor closed.
        home.store()->readGeneralmobanrecord(&stored, QStringLiteral("001"));
        QCOMPARE(stored.nametitle, QStringLiteral("frame"));
        QCOMPARE(stored.backimgfile1, top);
        QCOMPARE(stored.frameNum, 1);
    }
};

CAPLUME_TEST_MAIN(TestMobanRoad)
#include "tst_mobanroad_x11.moc"
