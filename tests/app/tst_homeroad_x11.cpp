// The home window's whole road on a real X display, with the account site
// and the update hosts on a local fake server: drafts made in an earlier
// run come back with their thumbnails; one is renamed from its menu, another
// opened from its thumbnail, edited and left; the strip shows the refreshed
// thumbnail and names; one draft is batch-deleted; a restart finds the same
// strip.
#include "tests/support/localtemplates.h"
#include "tests/support/testsupport.h"

#include "tests/home/drafttiles.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/appconfig.h"
#include "core/global.h"
#include "editor/editorform.h"
#include "widgets/qmenubutton.h"
#include "editor/topeditorform.h"
#include "home/bottomlist.h"
#include "home/bottomlistform.h"
#include "home/bottomsegform.h"
#include "home/firstform.h"
#include "home/historyrecord.h"
#include "widgets/inputautoform.h"
#include "widgets/inputvideoform.h"
#include "home/midform.h"
#include "home/piliangguanliform.h"
#include "home/thumbnailloader.h"
#include "platform/vlccommon.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/mediafixture.h"
#include "tests/support/scriptedprompts.h"

using namespace DraftTiles;

namespace {

// One cue from 200 to 1200 ms with CR LF line ends, imported into the second draft.
const QByteArray kSrt = "1\r\n00:00:00,200 --> 00:00:01,200\r\nhello road\r\n\r\n";

// Waits until either import prompt is shown, then closes both, so the editor is left with no
// prompt open.
void closePrompts(FirstForm &home)
{
    QTRY_VERIFY(home.editor()->inputAutoForm()->isVisible() || home.editor()->inputVideoForm()->isVisible());
    home.editor()->inputAutoForm()->close();
    home.editor()->inputVideoForm()->close();
}

// Leaves through the editor top bar's close button and waits for the home window to return.
void leaveEditor(FirstForm &home)
{
    QTest::mouseClick(TestSupport::child<QPushButton>(home.editor()->topBar(), "pushButton_close"), Qt::LeftButton);
    QTRY_VERIFY(home.isVisible());
    QVERIFY(!home.editor()->isVisible());
}

// Waits up to 15 seconds for the thumbnail loader to finish all pending jobs. Returns false on
// timeout or if any draft's tile still has a null thumbnail.
bool allPictures(FirstForm &home)
{
    ThumbnailLoader *loader = home.draftsStrip()->loader();
    if (!QTest::qWaitFor([loader] { return loader->pendingCount() == 0; }, 15000))
        return false;
    for (const historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->tile->thumbnail().isNull())
            return false;
    }
    return true;
}

// Tile texts in history-list order, so comparisons check the order as well as the names.
QStringList shownNames()
{
    QStringList names;
    for (const historyrecord *record : qAsConst(Global::m_historylist))
        names << record->tile->displayText();
    return names;
}

} // namespace

class TestHomeRoad : public QObject
{
    Q_OBJECT
    LocalTemplates m_localTemplates; // the home window's template requests stay local

private:
    QTemporaryDir m_dir;
    MediaFixture m_media;
    FakeHttpServer m_server;
    // Configuration as it was before the test; cleanupTestCase puts it back.
    AppConfig m_saved;
    // Created only after the configuration points at the fake server, and released before the
    // configuration is restored.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    QStringList m_strip; // the names shown before the restart

private Q_SLOTS:
    void initTestCase()
    {
        // Dummy video and audio outputs let playback run without real devices.
        VlcCommon::setExtraArgs({QStringLiteral("--vout=vdummy"), QStringLiteral("--aout=adummy")});
        QVERIFY(m_server.isListening());
        // The login page answers with an empty HTML body.
        m_server.route("/programapi/applogin/", FakeHttpServer::text(200, "<html><body></body></html>", "text/html"));
        m_saved = AppConfig::current();
        AppConfig config = m_saved;
        config.accountSite = m_server.url();
        config.makerSite = m_server.url();
        config.makerSecondSite = m_server.url();
        config.productSite = m_server.url();
        config.templateServer = m_server.url();
        AppConfig::set(config);
        // Setup order matters here: the configuration is set first, and the scripted prompts come
        // after it.
        m_prompts = std::make_unique<ScriptedPrompts>();
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse: the prompts go first, then the saved configuration returns.
        m_prompts.reset();
        AppConfig::set(m_saved);
    }

    void wholeRoad()
    {
        // An earlier run: three clips imported, each left again.
        QStringList clips;
        // Three one-second clips of different sizes; the first name mixes Chinese and a space.
        clips << m_media.video(QStringLiteral("第一 clip.mp4"), 1.0, 320, 240)
              << m_media.video(QStringLiteral("second.mp4"), 1.0, 480, 270)
              << m_media.video(QStringLiteral("third.mp4"), 1.0, 200, 200);
        // An empty path means the media fixture failed, and its error is printed.
        for (const QString &clip : qAsConst(clips))
            QVERIFY2(!clip.isEmpty(), qPrintable(m_media.lastError()));
        QStringList drafts;
        {
            // This window lives only in the inner scope. The second FirstForm therefore starts as
            // a new run would and reads the drafts from storage.
            FirstForm home;
            home.show();
            QVERIFY(QTest::qWaitForWindowExposed(&home));
            for (const QString &clip : qAsConst(clips)) {
                // Emitting the signal feeds the clip the same way a drop on the panel would.
                emit home.importPanel()->senddragfile(clip);
                // The draft name is taken right after the import, before the editor is left.
                drafts << Global::m_currentdraftname;
                QTRY_VERIFY(QFile::exists(Global::m_currentimgfile));
                closePrompts(home);
                leaveEditor(home);
            }
        }
        QCOMPARE(drafts.size(), 3);

        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        home.activateWindow();
        // The window must be active for the rename field below to get focus.
        QVERIFY(QTest::qWaitForWindowActive(&home));
        QCOMPARE(Global::m_historylist.size(), 3);
        QVERIFY(allPictures(home));
        // Tiles show the three drafts in import order under their own names.
        QCOMPARE(shownNames(), drafts);

        // Rename the first with its menu and Return.
        menuEntry(tile(0), QStringLiteral(" 重命名"))->trigger();
        auto *edit = tile(0)->findChild<QLineEdit *>();
        QTRY_VERIFY(edit->hasFocus());
        // Selecting all first means the typed name replaces the old one.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("road trip"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(tile(0)->displayText(), QStringLiteral("road trip"));

        // The second draft's thumbnail is stale; opening it from its
        // thumbnail rewrites it from the video.
        const QString thumb = Global::appDataPath + "//" + drafts.at(1) + ".png";
        // A solid magenta picture, so the centre-pixel check below can tell whether it was
        // rewritten.
        QImage stale(320, 180, QImage::Format_RGB32);
        stale.fill(Qt::magenta);
        QVERIFY(stale.save(thumb, "PNG"));
        QFile touched(thumb);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // The stale picture's modification time is moved one minute into the past.
        QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        touched.close();
        // Clicks the upper middle of the tile, on its thumbnail, to open the draft.
        QTest::mouseClick(tile(1), Qt::LeftButton, {}, QPoint(tile(1)->width() / 2, tile(1)->height() / 3));
        QTRY_VERIFY(home.editor()->isVisible());
        QVERIFY(!home.isVisible());
        QCOMPARE(Global::m_currentdraftname, drafts.at(1));
        closePrompts(home);
        // The edit: a subtitle file imported into the draft.
        const QString srt = m_dir.filePath(QStringLiteral("road.srt"));
        TestSupport::writeBytes(srt, kSrt);
        // Imports the subtitle file into the open draft; this is the edit.
        home.editor()->recvsinglesubtitle(srt);
        leaveEditor(home);
        QVERIFY(allPictures(home));
        const QImage refreshed = tile(1)->thumbnail().toImage();
        // A centre pixel that is no longer magenta proves the thumbnail was regenerated.
        QVERIFY(refreshed.pixelColor(refreshed.width() / 2, refreshed.height() / 2) != QColor(Qt::magenta));
        QCOMPARE(shownNames(), QStringList({QStringLiteral("road trip"), drafts.at(1), drafts.at(2)}));
        QCOMPARE(Global::m_historylist.at(1)->subtitlename, srt);

        // Batch-delete the third.
        QTest::mouseClick(TestSupport::child<QPushButton>(home, "pushButton_piliang"), Qt::LeftButton);
        QTest::mouseClick(TestSupport::child<QCheckBox>(tile(2), "checkBox"), Qt::LeftButton);
        QVERIFY(tile(2)->isChecked());
        QTest::mouseClick(TestSupport::child<QPushButton>(home.batchBar(), "pushButton_del"), Qt::LeftButton);
        // The history list shrinks at once, while the tile row updates later, hence the QTRY wait.
        QCOMPARE(Global::m_historylist.size(), 2);
        QTRY_COMPARE(home.draftsStrip()->tileRow()->tiles().size(), 2);
        QVERIFY(!QFile::exists(Global::appDataPath + "//" + drafts.at(2) + ".png"));
        // Kept for restartFindsTheSameStrip, which runs after this slot and checks against it.
        m_strip = shownNames();

        // Restart: the same strip.
        QTest::mouseClick(TestSupport::child<QPushButton>(home, "pushButton_close"), Qt::LeftButton);
        QTRY_VERIFY(!home.isVisible());
    }

    // Depends on wholeRoad having run before it in the same process: a new window must show two
    // drafts in the same order.
    void restartFindsTheSameStrip()
    {
        FirstForm home;
        home.show();
        QVERIFY(QTest::qWaitForWindowExposed(&home));
        QCOMPARE(Global::m_historylist.size(), 2);
        QCOMPARE(shownNames(), m_strip);
        QCOMPARE(shownNames().first(), QStringLiteral("road trip"));
        QVERIFY(allPictures(home));
        QVERIFY(!Global::m_historylist.at(1)->subtitlename.isEmpty());
        QCOMPARE(home.draftsStrip()->tileRow()->tiles().size(), 2);
    }
};

CAPLUME_TEST_MAIN(TestHomeRoad)
#include "tst_homeroad_x11.moc"
