/*
 * Tests the template lists: the XML list parser, how a record is applied to a StyleParam and its
 * five tracks, the preset styles, border geometry limits, and the catalogue, user-list and picture
 * fetches, run against a local fake HTTP server. Each test begins in init, which saves the touched
 * globals in a GlobalGuard. It also points the template folder at a fresh temporary directory,
 * deletes the cached list copies, sets TemplateRules::limits() to {600, 600} and empties
 * MobanList. cleanup empties the list again, flushes deferred deletions and then restores the
 * globals. The helpers in the anonymous namespace build list XML and PNG bodies, so each test
 * states its server replies inline. Fetching tests run the catalogue through a MobanInfo object
 * and the user list through CustomMobanThread, then settle posted events before checking
 * Global::m_listinfo.
 */
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QBuffer>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>

#include <limits>

#include "core/global.h"
#include "style/custommobanthread.h"
#include "style/mobaninfo.h"
#include "style/mobanitem.h"
#include "style/mobanthread.h"
#include "style/templaterules.h"
#include "player/subtitlerenderer.h"

using TemplateRules::ListJob;

namespace {

// Encodes a w×h image of one colour as PNG bytes, 4×3 red by default; tests compare files on disk
// with a fresh call using the same arguments.
QByteArray png(int w = 4, int h = 3, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// "<tag>value</tag>" pairs of one item.
QByteArray item(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    // Values go in unescaped, so a value holding markup changes the document; repeated tags are
    // kept in order, which the "repeated tag, last wins" row needs.
    QByteArray out = "<item>";
    for (const auto &f : fields)
        out += "<" + f.first + ">" + f.second + "</" + f.first + ">";
    return out + "</item>";
}

QByteArray list(const QList<QByteArray> &items)
{
    // The header always carries xmlversion 3 and softversion 1.2, which parserStartValuesAndPaths
    // and userListBodyAndOrder check.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><xmlversion>3</xmlversion>"
                     "<softversion>1.2</softversion><datalist>";
    for (const QByteArray &i : items)
        out += i;
    return out + "</datalist></root>";
}

QByteArray framed(const QByteArray &name, int typenum, const QString &base, const QByteArray &top,
                  const QByteArray &thum, int mustbe = 0)
{
    // Builds a frameNum 1 record whose top and thum addresses are base + "/p/" + file, e.g. top
    // "top1.png" gives base + "/p/top1.png"; a mustbe of 1 makes its pictures fetched even when
    // already on disk.
    return item({{"name", name},
                 {"typenum", QByteArray::number(typenum)},
                 {"frameNum", "1"},
                 {"mustbe", QByteArray::number(mustbe)},
                 {"top", base.toUtf8() + "/p/" + top},
                 {"thum", base.toUtf8() + "/p/" + thum}});
}

QStringList names(const QList<mobanitem *> &records)
{
    // Names in list order, so a comparison also checks the order of Global::m_listinfo.
    QStringList out;
    for (const mobanitem *r : records)
        out << r->name;
    return out;
}

mobanitem *record(const QString &name, int typenum, int frameNum = 0)
{
    // Returned as a raw pointer; tests either hand it to MobanList or hold it in a unique_ptr.
    auto *r = new mobanitem;
    r->name = name;
    r->typenum = typenum;
    r->frameNum = frameNum;
    return r;
}

void settle()
{
    // Delivers queued events first, then DeferredDelete events, which the plain call does not
    // deliver outside an event loop; without the second call, objects released with deleteLater
    // would stay alive and the QPointer check in catalogueReplacesTheUsersStrayRecords would fail.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT

private:
    // Temporary root holding the template folder; removed with the fixture.
    QTemporaryDir m_dir;
    // Holds the globals' values from before each test and puts them back when reset in cleanup.
    std::unique_ptr<GlobalGuard> m_guard;
    QString m_cacheFolder;

    // Trailing slash kept, since localPath appends "//" and a file name to whatever folder it
    // gets.
    QString folder() const { return m_dir.path() + QStringLiteral("/moban/"); }
    // The cache folder lies outside m_dir, so init must delete these files itself.
    QString cache(const char *name) const { return templateCacheFolder() + QLatin1Char('/') + QLatin1String(name); }

    // Runs the catalogue thread to its end, serving it meanwhile.
    static void runCatalogue()
    {
        MobanInfo info;
        // QTRY processes events while it polls, so queued signals from the thread are delivered
        // during the wait instead of after it.
        QTRY_VERIFY_WITH_TIMEOUT(info.thread()->isFinished(), 10000);
        settle();
    }

    static void runUserThread(CustomMobanThread &thread)
    {
        // startFetch is what starts the work; waiting on isFinished without it would only time
        // out.
        thread.startFetch();
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 10000);
        settle();
    }

private slots:
    void init()
    {
        // Built before any global is changed, so what it saves is the state from before the test.
        m_guard = std::make_unique<GlobalGuard>(
            Global::appDataPathMoban, Global::mobanlistUrl, Global::customermobanUrl, Global::mobanloginUrl,
            Global::m_openid, Global::m_config_StyleParam, Global::m_recent_StyleParam1,
            Global::m_recent_StyleParam2, Global::m_recentSlotFlag, Global::m_currentSubIndex,
            TemplateRules::limits());
        // A fresh folder means no picture left by an earlier test counts as already fetched;
        // catalogueArrivesWithItsPictures depends on seeing every picture requested.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QFile::remove(cache("moban.xml"));
        QFile::remove(cache("customermoban.xml"));
        // Every local picture path the parser builds now lies inside the temporary directory.
        Global::appDataPathMoban = folder();
        TemplateRules::limits() = {600, 600};
        // Global::m_listinfo starts empty, so expected name lists hold only what the test added.
        MobanList::clear();
    }

    void cleanup()
    {
        // Records are released and their deferred deletions run before the guard restores the
        // globals.
        MobanList::clear();
        settle();
        m_guard.reset();
    }

    // ---- the parser ----

    void parserFields_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Each expected entry is name|typenum|width|frameNum.
        QTest::addColumn<QStringList>("expected"); // name|typenum|width|frameNum per record
        QTest::newRow("plain") << list({item({{"name", "a"}, {"typenum", "1"}, {"width", "640"}, {"frameNum", "2"}})})
                               << QStringList{"a|1|640|2"};
        // The parser drops no category; typenum 7 comes through as read.
        QTest::newRow("category 7 kept") << list({item({{"name", "s"}, {"typenum", "7"}})}) << QStringList{"s|7|0|0"};
        // A width that is not a number reads as 0.
        QTest::newRow("abc is 0") << list({item({{"name", "x"}, {"width", "abc"}})}) << QStringList{"x|0|0|0"};
        // Both name and width take the value of their last tag.
        QTest::newRow("repeated tag, last wins")
            << list({item({{"name", "one"}, {"name", "two"}, {"width", "1"}, {"width", "2"}})})
            << QStringList{"two|0|2|0"};
        // Items are gathered from every datalist in document order; other elements between them
        // are ignored.
        QTest::newRow("several datalists")
            << QByteArray("<r><datalist>" + item({{"name", "a"}}) + "</datalist><other/><datalist>"
                          + item({{"name", "b"}}) + "</datalist></r>")
            << QStringList{"a|0|0|0", "b|0|0|0"};
        // Comments, text, processing instructions and child elements other than item inside a
        // datalist are skipped.
        QTest::newRow("non-element nodes and other children")
            << QByteArray("<r><!-- c --><datalist>text<x/>" + item({{"name", "a"}}) + "<?pi x?></datalist></r>")
            << QStringList{"a|0|0|0"};
        // An item with no fields gives an empty name and zero numbers.
        QTest::newRow("empty item keeps the start values") << list({"<item/>"}) << QStringList{"|0|0|0"};
        // Tag names are case sensitive, so Name and WIDTH are not read.
        QTest::newRow("case matters") << list({item({{"Name", "a"}, {"WIDTH", "5"}})}) << QStringList{"|0|0|0"};
    }

    void parserFields()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        TemplateBatch batch;
        // parseList returns true on success and fills batch; the folder argument only shapes the
        // local paths, which this test does not check.
        QVERIFY(TemplateRules::parseList(xml, QStringLiteral("/m/"), batch));
        QStringList got;
        for (const mobanitem *r : batch.records)
            got << QStringLiteral("%1|%2|%3|%4").arg(r->name).arg(r->typenum).arg(r->width).arg(r->frameNum);
        QCOMPARE(got, expected);
    }

    void parserStartValuesAndPaths()
    {
        TemplateBatch batch;
        QVERIFY(TemplateRules::parseList(
            list({item({{"top", "https://h/a/top.png"}, {"thum", "http://h/t.png?x"}, {"left", ""}})}),
            QStringLiteral("/data/moban/"), batch));
        // The two versions come from the root's children, not from an item.
        QCOMPARE(batch.xmlversion, QStringLiteral("3"));
        QCOMPARE(batch.softversion, QStringLiteral("1.2"));
        const mobanitem *r = batch.records.first();
        QCOMPARE(r->top_loc, QStringLiteral("/data/moban///top.png"));
        QCOMPARE(r->thum_loc, QStringLiteral("/data/moban///t.png?x"));
        // An empty address and an absent one (center) both give the folder + "//" with no name.
        QCOMPARE(r->left_loc, QStringLiteral("/data/moban///"));
        QCOMPARE(r->center_loc, QStringLiteral("/data/moban///"));
        for (const QString url : {"http://h", "http://h/", "a/b/c.png", "noslash", "http://h/x/../y.png", ""})
            QCOMPARE(TemplateRules::localPath(QStringLiteral("/f/"), url), "/f///" + QFileInfo(url).fileName());
        // Start values for fields the item leaves out.
        QCOMPARE(r->fontcoloralpha, 255);
        QCOMPARE(r->outlinewidth, 6);
        QCOMPARE(r->yinyingcoloralpha, 205);
        QCOMPARE(r->yinyingmuohu, 85);
        QCOMPARE(r->yinyingjuli, 5);
        QCOMPARE(r->yinyingjiaodu, 45);
    }

    void parserRefuses_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("garbage") << QByteArray("not xml at all");
        // Cutting at 60 bytes ends inside the header, so the document is not well formed.
        QTest::newRow("cut short") << list({item({{"name", "a"}})}).left(60);
        // Well-formed XML without a datalist is refused too, as is an HTML page.
        QTest::newRow("no datalist") << QByteArray("<r><xmlversion>1</xmlversion></r>");
        QTest::newRow("html page") << QByteArray("<html><body><p>hello</p></body></html>");
    }

    void parserRefuses()
    {
        QFETCH(QByteArray, xml);
        TemplateBatch batch;
        // A refused list returns false and leaves no records behind.
        QVERIFY(!TemplateRules::parseList(xml, QStringLiteral("/m/"), batch));
        QVERIFY(batch.records.isEmpty());
    }

    // ---- applying ----

    void applyTemplateFillsHeaderAndTracks()
    {
        // Every field gets its own value, so a mix-up between two fields would show.
        mobanitem r;
        r.typenum = 3;
        r.name = QStringLiteral("n");
        r.itemversion = QStringLiteral("v2");
        r.width = 1920;
        r.height = 200;
        r.isZoom = 1;
        r.frameNum = 2;
        r.startx = 10;
        r.starty = 20;
        r.subwidth = 300;
        r.subheight = 40;
        r.top_loc = QStringLiteral("T");
        r.bottom_loc = QStringLiteral("B");
        r.left_loc = QStringLiteral("L");
        r.right_loc = QStringLiteral("R");
        r.center_loc = QStringLiteral("C");
        r.thum_loc = QStringLiteral("H");
        r.fontcolorred = 10;
        r.fontcolorgreen = 20;
        r.fontcolorblue = 30;
        r.fontcoloralpha = 300; // clamped
        r.outlineflag = 2;
        r.outlinecolorred = -5; // clamped
        r.outlinecoloralpha = 128;
        r.outlinewidth = 9;
        r.yinyingflag = 1;
        r.yinyingcolorblue = 77;
        r.yinyingcoloralpha = 99;
        r.yinyingmuohu = 3;
        r.yinyingjuli = 4;
        r.yinyingjiaodu = 90;

        StyleParam style;
        // Fields applyTemplate has no source for, set to see that it leaves them alone.
        style.track2.bordercolor = QColor(1, 2, 3);
        style.track2.borderswitch = false;
        style.track1.m_location_hanggao = 33.0f;
        const QFont font = style.track3.font;
        TemplateRules::applyTemplate(style, r);
        // Header mapping: typenum to mobantype, the five pictures to backimgfile1, B, C, D and E,
        // and thum to baoliutext1.
        QCOMPARE(style.mobantype, 3);
        QCOMPARE(style.nametitle, QStringLiteral("n"));
        QCOMPARE(style.itemversion, QStringLiteral("v2"));
        QCOMPARE(style.width, 1920);
        QCOMPARE(style.height, 200);
        QVERIFY(style.IsZoom);
        QCOMPARE(style.frameNum, 2);
        QCOMPARE(style.startx, 10);
        QCOMPARE(style.starty, 20);
        QCOMPARE(style.subwidth, 300);
        QCOMPARE(style.subheight, 40);
        QCOMPARE(style.backimgfile1, QStringLiteral("T"));
        QCOMPARE(style.backimgfileB, QStringLiteral("B"));
        QCOMPARE(style.backimgfileC, QStringLiteral("L"));
        QCOMPARE(style.backimgfileD, QStringLiteral("R"));
        QCOMPARE(style.backimgfileE, QStringLiteral("C"));
        QCOMPARE(style.baoliutext1, QStringLiteral("H"));
        // Track 1 gets its border switched on as a screen border, while track 2's explicit border
        // off and colour survive.
        QVERIFY(style.track1.borderswitch);
        QVERIFY(!style.track1.m_bordersubflag);
        QVERIFY(style.track1.m_borderscreenflag);
        QVERIFY(!style.track2.borderswitch);
        QCOMPARE(style.track2.bordercolor, QColor(1, 2, 3));
        QCOMPARE(style.track1.m_location_hanggao, 33.0f);
        QCOMPARE(style.track3.font, font);
        // Tracks 1 to 5 all get the same colours and effects from the one record.
        for (int n = 1; n <= 5; ++n) {
            const TrackStyle &t = style.track(n);
            // Alpha 300 becomes 255.
            QCOMPARE(t.fontcolor, QColor(10, 20, 30, 255));
            QCOMPARE(t.fontalpha, 255);
            // An outlineflag of 2 counts as on.
            QVERIFY(t.outlineswitch);
            // Red -5 becomes 0, and the outline colour carries outlinecoloralpha 128 as its alpha.
            QCOMPARE(t.outlinecolor, QColor(0, 0, 0, 128));
            QCOMPARE(t.outlinealpha, 128);
            QCOMPARE(t.outlinesize, 9);
            QVERIFY(t.yinyingswitch);
            // The shadow colour is built from the yinying parts with yinyingcoloralpha 99 as
            // alpha; unset parts stay 0.
            QCOMPARE(t.yinyingcolor, QColor(0, 0, 77, 99));
            QCOMPARE(t.yinyingcoloralpha, 99);
            QCOMPARE(t.yinyingblurnum, 3);
            QCOMPARE(t.yinyingdistance, 4);
            QCOMPARE(t.yinyingangle, 90);
            QVERIFY(t.fontcolor.isValid() && t.outlinecolor.isValid());
        }
    }

    // A template's numbers reach every track and the recent slot within
    // their sliders' ranges, whatever the list says.
    void templateNumbersAreBoundedOnEveryTrack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("taken");
        // Outline width is bounded to 0..100, blur and distance to 0..255, angle to 0..360 with
        // 360 itself kept.
        QTest::newRow("outline width 5000") << "outlinewidth" << 5000 << 100;
        QTest::newRow("outline width -3") << "outlinewidth" << -3 << 0;
        QTest::newRow("blur 5000") << "yinyingmuohu" << 5000 << 255;
        // INT_MAX checks that bounding does not overflow on the way.
        QTest::newRow("blur at int's end") << "yinyingmuohu" << std::numeric_limits<int>::max() << 255;
        QTest::newRow("blur -1") << "yinyingmuohu" << -1 << 0;
        QTest::newRow("distance 9999") << "yinyingjuli" << 9999 << 255;
        QTest::newRow("distance -9") << "yinyingjuli" << -9 << 0;
        QTest::newRow("angle 400") << "yinyingjiaodu" << 400 << 360;
        QTest::newRow("angle -30") << "yinyingjiaodu" << -30 << 0;
        QTest::newRow("angle 360 stays") << "yinyingjiaodu" << 360 << 360;
    }

    void templateNumbersAreBoundedOnEveryTrack()
    {
        QFETCH(QString, field);
        QFETCH(int, listed);
        QFETCH(int, taken);
        // Typenum 5 with frameNum 0, so choosing it needs no pictures.
        auto *r = record(QStringLiteral("wide"), 5);
        // Every bounded field starts at an ordinary value, so only the field under test can differ
        // from it.
        r->outlineflag = 1;
        r->yinyingflag = 1;
        r->outlinewidth = 6;
        r->yinyingmuohu = 85;
        r->yinyingjuli = 5;
        r->yinyingjiaodu = 45;
        // Pointer-to-member table picking the field named by the row.
        const QMap<QString, int mobanitem::*> fields{{"outlinewidth", &mobanitem::outlinewidth},
                                                    {"yinyingmuohu", &mobanitem::yinyingmuohu},
                                                    {"yinyingjuli", &mobanitem::yinyingjuli},
                                                    {"yinyingjiaodu", &mobanitem::yinyingjiaodu}};
        (*r).*fields.value(field) = listed;
        // The record becomes index 0 of Global::m_listinfo.
        MobanList::replaceCatalogue({r});
        // With the flag set the choice is copied into recent slot 1, so both places can be
        // checked.
        Global::m_recentSlotFlag = true;
        QVERIFY(TemplateRules::chooseTemplate(0));

        for (const StyleParam *style : {&Global::m_config_StyleParam, &Global::m_recent_StyleParam1}) {
            for (int n = 1; n <= 5; ++n) {
                const TrackStyle &t = style->track(n);
                const QList<int> numbers{t.outlinesize, t.yinyingblurnum, t.yinyingdistance, t.yinyingangle};
                const QList<int> expected{field == "outlinewidth" ? taken : 6, field == "yinyingmuohu" ? taken : 85,
                                          field == "yinyingjuli" ? taken : 5, field == "yinyingjiaodu" ? taken : 45};
                // The field under test must equal the bounded value on every track; the others
                // keep their start values.
                QCOMPARE(numbers, expected);
            }
        }
    }

    void chooseTemplateFillsRecentSlotsInTurn()
    {
        auto *a = record(QStringLiteral("A"), 0, 1);
        auto *b = record(QStringLiteral("B"), 1, 2);
        // Typenum 99 marks a user record here, in the manner of the other tests.
        auto *c = record(QStringLiteral("C"), 99, 1); // an own template
        MobanList::replaceCatalogue({a, b});
        MobanList::replaceUserRecords({c}, QString());
        MobanList::addCustomerItem();
        // Order is catalogue records, the link item addCustomerItem adds, then user records, so C
        // sits at index 3.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"A", "B", "customer", "C"}));
        Global::m_recentSlotFlag = true;
        // The flag chooses the recent slot: set means slot 1, and each choice flips it.
        QVERIFY(TemplateRules::chooseTemplate(0));
        QCOMPARE(Global::m_recent_StyleParam1.nametitle, QStringLiteral("A"));
        QVERIFY(!Global::m_recentSlotFlag);
        QVERIFY(TemplateRules::chooseTemplate(1));
        QCOMPARE(Global::m_recent_StyleParam2.nametitle, QStringLiteral("B"));
        // The slot holds a copy of the whole chosen style, not only its name.
        QCOMPARE(Global::m_recent_StyleParam2, Global::m_config_StyleParam);
        // Third choice goes back to slot 1 and leaves slot 2 as it was.
        QVERIFY(TemplateRules::chooseTemplate(3));
        QCOMPARE(Global::m_recent_StyleParam1.nametitle, QStringLiteral("C"));
        QCOMPARE(Global::m_config_StyleParam.mobantype, 99);
        QCOMPARE(Global::m_recent_StyleParam2.nametitle, QStringLiteral("B"));

        // Out of range: nothing.
        const StyleParam before = Global::m_config_StyleParam;
        // -1 and 4, one past the last index, return false and change nothing.
        QVERIFY(!TemplateRules::chooseTemplate(-1));
        QVERIFY(!TemplateRules::chooseTemplate(4));
        QCOMPARE(Global::m_config_StyleParam, before);
    }

    void linkItemOpensThePageAndKeepsTheStyle()
    {
        // catcher.opened collects the https URLs the code asks to open.
        UrlCatcher catcher(QStringLiteral("https"));
        Global::mobanloginUrl = QStringLiteral("https://maker.test/kelo/programapi/app/?action=templatelogin&openid=");
        // "+" and "&" show the id is percent-encoded before being appended: "a+b&c" becomes
        // "a%2Bb%26c".
        Global::m_openid = QStringLiteral("a+b&c");
        // The link item is the only entry, so it is index 0.
        MobanList::addCustomerItem();
        const StyleParam before = Global::m_config_StyleParam;
        const StyleParam slot1 = Global::m_recent_StyleParam1;
        Global::m_recentSlotFlag = true;
        // Choosing the link opens the page once and returns false; the style, slot 1 and the flag
        // stay untouched.
        QVERIFY(!TemplateRules::chooseTemplate(0));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://maker.test/kelo/programapi/app/?action=templatelogin&openid=a%2Bb%26c"));
        QCOMPARE(Global::m_config_StyleParam, before);
        QCOMPARE(Global::m_recent_StyleParam1, slot1);
        QVERIFY(Global::m_recentSlotFlag);
    }

    void presets_data()
    {
        QTest::addColumn<int>("number");
        // Row columns: preset number, text colour, outline switch and colour, box switch and
        // colour, and the preset's picture file.
        QTest::addColumn<QColor>("text");
        QTest::addColumn<bool>("outline");
        QTest::addColumn<QColor>("outlineColour");
        QTest::addColumn<bool>("box");
        QTest::addColumn<QColor>("boxColour");
        QTest::addColumn<QString>("picture");
        const QColor k(0, 0, 0), w(255, 255, 255);
        // Presets n give xingzhuang(n-1).png, except 9, which gives xingzhuang83.jpg.
        QTest::newRow("1") << 1 << k << false << k << false << k << "xingzhuang0.png";
        QTest::newRow("2") << 2 << w << false << k << false << k << "xingzhuang1.png";
        QTest::newRow("3") << 3 << k << true << w << false << k << "xingzhuang2.png";
        QTest::newRow("4") << 4 << QColor(255, 217, 26) << false << k << false << k << "xingzhuang3.png";
        QTest::newRow("5") << 5 << w << true << QColor(0, 110, 255) << false << k << "xingzhuang4.png";
        QTest::newRow("6") << 6 << w << true << QColor(255, 0, 0) << false << k << "xingzhuang5.png";
        QTest::newRow("7") << 7 << QColor(194, 242, 242) << true << QColor(0, 110, 255) << false << k
                           << "xingzhuang6.png";
        QTest::newRow("8") << 8 << QColor(255, 235, 238) << true << QColor(229, 57, 53) << false << k
                           << "xingzhuang7.png";
        QTest::newRow("9") << 9 << w << false << k << true << k << "xingzhuang83.jpg";
        QTest::newRow("10") << 10 << k << false << k << true << w << "xingzhuang9.png";
        QTest::newRow("11") << 11 << k << false << k << true << QColor(255, 217, 26) << "xingzhuang10.png";
        QTest::newRow("12") << 12 << w << false << k << true << QColor(0, 110, 255) << "xingzhuang11.png";
    }

    void presets()
    {
        QFETCH(int, number);
        QFETCH(QColor, text);
        QFETCH(bool, outline);
        QFETCH(QColor, outlineColour);
        QFETCH(bool, box);
        QFETCH(QColor, boxColour);
        QFETCH(QString, picture);
        QCOMPARE(TemplateRules::presetPicture(number), picture);
        // The picture must load from the editor's resources, not only be named.
        QVERIFY(!QImage(QStringLiteral(":/editor/image/right/") + picture).isNull());

        // After a template: its pictures stay, the frame mode goes to 0.
        StyleParam style;
        // A frame 1 template with a top picture applied first, so the preset can be seen to drop
        // the frame mode while keeping the picture.
        mobanitem r;
        r.frameNum = 1;
        r.top_loc = QStringLiteral("/m///top.png");
        TemplateRules::applyTemplate(style, r);
        // Track 2 values the preset should not touch (font size, m_bordersubflag) and one it
        // should reset (the shadow switch).
        style.track2.font.setPixelSize(33);
        style.track2.yinyingswitch = true;
        style.track2.m_bordersubflag = true;
        const StyleParam before = style;
        TemplateRules::applyPreset(style, 2, number);
        QCOMPARE(style.frameNum, 0);
        QCOMPARE(style.backimgfile1, QStringLiteral("/m///top.png"));
        const TrackStyle &t = style.track2;
        QCOMPARE(t.fontcolor, text);
        QCOMPARE(t.fontalpha, 255);
        QCOMPARE(t.outlineswitch, outline);
        QCOMPARE(t.outlinecolor, outlineColour);
        // Outline size is 6 for every preset, whatever the template set.
        QCOMPARE(t.outlinesize, 6);
        QCOMPARE(t.borderswitch, box);
        QCOMPARE(t.bordercolor, boxColour);
        QCOMPARE(t.borderalpha, 255);
        QVERIFY(!t.yinyingswitch);
        // The shadow is switched off but its colour still reset to black with alpha 205.
        QCOMPARE(t.yinyingcolor, QColor(0, 0, 0, 205));
        QCOMPARE(t.font.pixelSize(), 33);
        QVERIFY(t.m_bordersubflag);
        // Only the named track changes.
        QVERIFY(style.track1 == before.track1);
        QVERIFY(style.track3 == before.track3);

        // A track outside 1 to 5 changes the frame mode only.
        StyleParam other = before;
        // Track 6 is outside 1 to 5, so the style equals the old one apart from frameNum 0.
        TemplateRules::applyPreset(other, 6, number);
        StyleParam expected = before;
        expected.frameNum = 0;
        QCOMPARE(other, expected);
    }

    // A template's geometry comes from the server: a huge height or origin
    // draws no border instead of overflowing the painter's arithmetic.
    void hugeTemplateGeometryDrawsNoBorder_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("starty");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<bool>("drawn");
        // Only the ordinary row may draw; a side picture 30000 wide with frameNum 2 is refused
        // like the huge numbers.
        QTest::newRow("ordinary") << 300 << 50 << 1920 << true;
        QTest::newRow("huge height") << INT_MAX << 50 << 1920 << false;
        QTest::newRow("huge origin") << 300 << INT_MIN << 1920 << false;
        QTest::newRow("huge side picture") << 300 << 50 << 30000 << false;
    }

    void hugeTemplateGeometryDrawsNoBorder()
    {
        QFETCH(int, height);
        QFETCH(int, starty);
        QFETCH(int, pictureWidth);
        QFETCH(bool, drawn);
        const QString picture = folder() + QStringLiteral("border.png");
        // Two pixels high; only its width matters to the rows.
        QImage image(pictureWidth, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QVERIFY(image.save(picture));
        mobanitem r;
        // Frame 2 draws the left and right pictures, frame 1 the top one, so each row's picture is
        // the one that frame uses.
        r.frameNum = pictureWidth > 1920 ? 2 : 1;
        r.height = height;
        r.starty = starty;
        r.subheight = 1;
        r.top_loc = picture;
        r.left_loc = picture;
        r.right_loc = picture;
        SubtitleRenderContext ctx;
        TemplateRules::applyTemplate(ctx.style, r);
        // Set after applyTemplate, which fills ctx.style only.
        ctx.referenceWidth = 1920;
        const auto screen = SubtitleRenderer::screenBorderSteps(2000, 500, 972, 700, ctx);
        const auto boxed = SubtitleRenderer::subtitleBorderSteps(2000, 500, 972, 700, ctx);
        // Both the screen border and the subtitle border must follow the row: steps for the
        // ordinary row, none for the huge ones.
        QCOMPARE(!screen.isEmpty(), drawn);
        QCOMPARE(!boxed.isEmpty(), drawn);
    }

    // ---- the catalogue against the fake server ----

    void catalogueArrivesWithItsPictures()
    {
        FakeHttpServer server;
        const QString base = server.url();
        Global::mobanlistUrl = server.url(QStringLiteral("/kelotemplate/listinfo.xml"));
        // "one" is frame 1; "two" is frame 2, so its top no.png and bottom b.png are never asked
        // for; "zero" is frame 0 and fetches nothing; "shares" names top1.png again, which must be
        // fetched once.
        const QByteArray xml = list({framed("one", 0, base, "top1.png", "th1.png"),
                                     item({{"name", "two"}, {"typenum", "1"}, {"frameNum", "2"},
                                           {"left", base.toUtf8() + "/p/l.png"}, {"right", base.toUtf8() + "/p/r.png"},
                                           {"thum", base.toUtf8() + "/p/th2.png"}, {"top", base.toUtf8() + "/p/no.png"},
                                           {"bottom", base.toUtf8() + "/p/b.png"}}),
                                     item({{"name", "zero"}, {"frameNum", "0"}, {"thum", base.toUtf8() + "/p/z.png"}}),
                                     framed("shares", 7, base, "top1.png", "th3.png")});
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, xml, "text/xml"));
        // Every other path, that is each picture, gets the same small PNG.
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        // A user record and the link item exist before the catalogue arrives; the catalogue
        // replaces only its own part and keeps them after it.
        auto *mine = record(QStringLiteral("mine"), 99);
        MobanList::replaceUserRecords({mine}, QStringLiteral("u"));
        MobanList::addCustomerItem();

        runCatalogue();
        QCOMPARE(names(Global::m_listinfo), (QStringList{"one", "two", "zero", "shares", "customer", "mine"}));
        QByteArrayList paths;
        for (const auto &r : server.requests())
            paths << r.path;
        // The list comes first, then the pictures.
        QCOMPARE(paths.first(), QByteArray("/kelotemplate/listinfo.xml"));
        paths.removeFirst();
        // Which files (six at once, so in any order); the shared top once;
        // none for frame 0.
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths, (QByteArrayList{"/p/l.png", "/p/r.png", "/p/th1.png", "/p/th2.png", "/p/th3.png",
                                        "/p/top1.png"}));
        for (const char *name : {"top1.png", "th1.png", "l.png", "r.png", "th2.png", "th3.png"})
            QCOMPARE(TestSupport::readBytes(folder() + name), png());
        QVERIFY(!QFile::exists(folder() + "z.png"));
        // The list body is cached byte for byte.
        QCOMPARE(TestSupport::readBytes(cache("moban.xml")), xml);

        // A second start fetches only what is missing or empty, and every
        // picture of a "mustbe" record; the second parse replaces the first.
        TestSupport::writeBytes(folder() + "th1.png", QByteArray());
        QFile::remove(folder() + "l.png");
        // "again" has mustbe 1, so its r.png and th3.png are fetched though both exist; r.png,
        // also named by "two", still goes once.
        const QByteArray second = list({framed("one", 0, base, "top1.png", "th1.png"),
                                        framed("again", 0, base, "r.png", "th3.png", 1),
                                        item({{"name", "two"}, {"frameNum", "2"}, {"left", base.toUtf8() + "/p/l.png"},
                                              {"right", base.toUtf8() + "/p/r.png"}})});
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, second, "text/xml"));
        const int before = server.requests().size();
        runCatalogue();
        QCOMPARE(names(Global::m_listinfo), (QStringList{"one", "again", "two", "customer", "mine"}));
        paths.clear();
        // Starts one past the list request, leaving only picture requests.
        for (int i = before + 1; i < server.requests().size(); ++i)
            paths << server.requests().at(i).path;
        std::sort(paths.begin(), paths.end());
        QCOMPARE(paths, (QByteArrayList{"/p/l.png", "/p/r.png", "/p/th1.png", "/p/th3.png"}));
    }

    void pictureJobsFollowTheFrameMode()
    {
        std::unique_ptr<mobanitem> one(record(QStringLiteral("1"), 0, 1));
        std::unique_ptr<mobanitem> two(record(QStringLiteral("2"), 0, 2));
        std::unique_ptr<mobanitem> none(record(QStringLiteral("0"), 0, 0));
        std::unique_ptr<mobanitem> link(record(QStringLiteral("l"), 99, 99));
        for (mobanitem *r : {one.get(), two.get(), none.get(), link.get()}) {
            // Every address is non-empty, so only the frame mode and typenum decide which jobs
            // appear.
            for (QString *f : {&r->top, &r->left, &r->right, &r->thum, &r->bottom, &r->center})
                *f = r->name;
            r->top_loc = r->name + "top";
            r->left_loc = r->name + "left";
            r->right_loc = r->name + "right";
            r->thum_loc = r->name + "thum";
        }
        // mustbe turns record two's jobs into forced ones, marked "!" below.
        two->mustbe = 1;
        QStringList got;
        for (const ListJob::Picture &p : TemplateRules::pictureJobs({one.get(), two.get(), none.get(), link.get()}))
            got << p.localPath + (p.force ? "!" : "");
        // Frame 1 gives top and thum, frame 2 left, right and thum, frame 0 and the typenum 99
        // record nothing; bottom and center never come up. Jobs follow record order, then side
        // order.
        QCOMPARE(got, (QStringList{"1top", "1thum", "2left!", "2right!", "2thum!"}));
    }

    void catalogueReplacesTheUsersStrayRecords()
    {
        // Typenum 2 in the user list: not a user record by typenum.
        auto *stray = record(QStringLiteral("stray"), 2);
        auto *own = record(QStringLiteral("own"), 99);
        MobanList::replaceCatalogue({record(QStringLiteral("old"), 0)});
        MobanList::replaceUserRecords({own, stray}, QStringLiteral("u"));
        MobanList::addCustomerItem();
        // Watches whether the stray record is deleted; QPointer needs mobanitem to be a QObject.
        QPointer<mobanitem> watch = stray;
        // Replacing the catalogue also drops the stray user record and deletes it once deferred
        // deletions run; "own" stays after the link item.
        MobanList::replaceCatalogue({record(QStringLiteral("new"), 0)});
        settle();
        QCOMPARE(names(Global::m_listinfo), (QStringList{"new", "customer", "own"}));
        QVERIFY(watch.isNull());
    }

    void clientsSurviveFaults_data()
    {
        // Three clients times nine faults gives 27 rows; the pictures client is served good lists
        // and the fault hits its picture fetches.
        QTest::addColumn<int>("client"); // 0 catalogue, 1 user list, 2 pictures
        QTest::addColumn<int>("fault");
        const char *clients[] = {"catalogue", "user list", "pictures"};
        const char *faults[] = {"refused", "stall", "404", "500", "garbage", "cut then close",
                                "cut then silence", "html page", "no datalist"};
        for (int c = 0; c < 3; ++c) {
            for (int f = 0; f < 9; ++f)
                QTest::newRow(QByteArray(clients[c]) + ", " + faults[f]) << c << f;
        }
    }

    // Records, cache and good pictures stay as they were.
    void clientsSurviveFaults()
    {
        QFETCH(int, client);
        QFETCH(int, fault);
        FakeHttpServer server;
        const QString base = server.url();
        // Known state before the fault: a good picture, both cache files with marker text, and
        // records A, link and U.
        const QByteArray goodPicture = png(5, 5, Qt::blue);
        TestSupport::writeBytes(folder() + "keep.png", goodPicture);
        TestSupport::writeBytes(cache("moban.xml"), "old catalogue");
        TestSupport::writeBytes(cache("customermoban.xml"), "old user list");
        MobanList::replaceCatalogue({record(QStringLiteral("A"), 0)});
        MobanList::replaceUserRecords({record(QStringLiteral("U"), 99)}, QStringLiteral("me"));
        MobanList::addCustomerItem();
        Global::m_openid = QStringLiteral("me");

        // A valid list body, cut short by faults 5 and 6 for the list clients.
        const QByteArray good = list({framed("X", 0, base, "keep.png", "keep.png", 1)});
        FakeHttpServer::Reply reply;
        switch (fault) {
        case 1: reply.stall = true; break;
        case 2: reply = FakeHttpServer::text(404, "missing"); break;
        case 3: reply = FakeHttpServer::text(500, "oops"); break;
        case 4: reply = FakeHttpServer::text(200, "\x01\x02garbage\xff"); break;
        // Both cuts happen after 40 bytes; the flag tells the closing row from the silent one, as
        // the row names show.
        case 5: reply = FakeHttpServer::cutShort(client == 2 ? png(400, 400) : good, 40, false); break;
        case 6: reply = FakeHttpServer::cutShort(client == 2 ? png(400, 400) : good, 40, true); break;
        case 7: reply = FakeHttpServer::text(200, "<html><body>sign in</body></html>", "text/html"); break;
        case 8: reply = FakeHttpServer::text(200, "<r><xmlversion>1</xmlversion></r>", "text/xml"); break;
        default: break;
        }
        const QString refused = server.refusedUrl();
        // Fault 0 sends the list clients to an address that refuses connections; the pictures
        // client keeps working lists.
        const QString root = fault == 0 && client != 2 ? refused : base;
        Global::mobanlistUrl = root + QStringLiteral("/kelotemplate/listinfo.xml");
        Global::customermobanUrl = root + QStringLiteral("/kelotemplate/customerlistinfo.php");
        if (client == 2) {
            // Good lists naming the kept picture, whose fetch fails.
            const QString pictureBase = fault == 0 ? refused : base;
            server.route("/kelotemplate/listinfo.xml",
                         FakeHttpServer::text(200, list({framed("X", 0, pictureBase, "keep.png", "keep.png", 1)})));
            server.route("/kelotemplate/customerlistinfo.php",
                         FakeHttpServer::text(200, list({framed("Y", 99, pictureBase, "keep.png", "keep.png", 1)})));
            server.setDefault(reply);
        } else {
            server.setDefault(reply);
        }

        QElapsedTimer clock;
        clock.start();
        // The pictures client runs both threads, so the catalogue and user-list pictures are both
        // tried.
        if (client == 0 || client == 2) {
            runCatalogue();
        }
        if (client == 1 || client == 2) {
            CustomMobanThread thread;
            runUserThread(thread);
        }
        // Stalls and silences must be given up within the clients' own limits, well under the run
        // helpers' waits.
        QVERIFY2(clock.elapsed() < 8000, "a fault was waited out beyond its limits");
        // In every row the good picture keeps its bytes.
        QCOMPARE(TestSupport::readBytes(folder() + "keep.png"), goodPicture);
        if (client == 2) {
            // A picture fault does not stop the good lists from replacing A and U.
            QCOMPARE(names(Global::m_listinfo), (QStringList{"X", "customer", "Y"}));
            return;
        }
        // A list fault keeps the previous records and both cached copies.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"A", "customer", "U"}));
        QCOMPARE(TestSupport::readBytes(cache("moban.xml")), QByteArray("old catalogue"));
        QCOMPARE(TestSupport::readBytes(cache("customermoban.xml")), QByteArray("old user list"));
    }

    // The cache is only a cache: a fetched list whose copy cannot be kept
    // (a folder in the copy's place, a file in the cache folder's place) is
    // still shown, its pictures fetched, and the refusal is logged.
    void unwritableCacheStillShowsTheList_data()
    {
        QTest::addColumn<int>("client"); // 0 catalogue, 1 user list
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("catalogue, a folder in the copy's place") << 0 << false;
        QTest::newRow("catalogue, a file in the cache folder's place") << 0 << true;
        QTest::newRow("user list, a folder in the copy's place") << 1 << false;
        QTest::newRow("user list, a file in the cache folder's place") << 1 << true;
    }

    void unwritableCacheStillShowsTheList()
    {
        QFETCH(int, client);
        QFETCH(bool, folderIsAFile);
        FakeHttpServer server;
        const QString base = server.url();
        // Typenum 0 for the catalogue, 99 for the user list, matching where each client places
        // records.
        const QByteArray xml = list({framed("fresh", client == 0 ? 0 : 99, base, "t.png", "th.png")});
        server.route("/kelotemplate/listinfo.xml", FakeHttpServer::text(200, xml, "text/xml"));
        server.route("/kelotemplate/customerlistinfo.php", FakeHttpServer::text(200, xml, "text/xml"));
        server.setDefault(FakeHttpServer::text(200, png(), "image/png"));
        Global::mobanlistUrl = server.url(QStringLiteral("/kelotemplate/listinfo.xml"));
        Global::customermobanUrl = server.url(QStringLiteral("/kelotemplate/customerlistinfo.php"));
        Global::m_openid = QStringLiteral("me");

        const QString cacheFolder = templateCacheFolder();
        const QString cacheFile = cache(client == 0 ? "moban.xml" : "customermoban.xml");
        // Its destructor runs even when a QVERIFY returns early; it removes whatever sits at the
        // cache folder path and recreates an empty folder, so later tests can cache again.
        struct Restore
        {
            QString folder;
            ~Restore()
            {
                QFile::remove(folder);
                QDir(folder).removeRecursively();
                QDir().mkpath(folder);
            }
        } restore{cacheFolder};
        // Blocks the copy either with a file where the cache folder should be or with a folder at
        // the copy's own path.
        if (folderIsAFile) {
            QVERIFY(QDir(cacheFolder).removeRecursively());
            TestSupport::writeBytes(cacheFolder, "in the way");
        } else {
            QVERIFY(QDir().mkpath(cacheFile));
        }
        // QTest fails the test if this warning is not logged, so the refusal must be reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot keep the template list in ")));

        if (client == 0) {
            runCatalogue();
            QCOMPARE(names(Global::m_listinfo), QStringList{"fresh"});
        } else {
            CustomMobanThread thread;
            runUserThread(thread);
            // User records come after the link item.
            QCOMPARE(names(Global::m_listinfo), (QStringList{"customer", "fresh"}));
        }
        // The pictures are fetched even though the list copy was not kept.
        QCOMPARE(TestSupport::readBytes(folder() + "t.png"), png());
        QCOMPARE(TestSupport::readBytes(folder() + "th.png"), png());
        // The obstacle is left in place rather than replaced.
        if (folderIsAFile)
            QCOMPARE(TestSupport::readBytes(cacheFolder), QByteArray("in the way"));
        else
            QVERIFY(QFileInfo(cacheFile).isDir());
    }

    void redirectIsFollowed()
    {
        FakeHttpServer server;
        Global::mobanlistUrl = server.url(QStringLiteral("/old.xml"));
        // A 302 with a Location to /new.xml; the records must come from the second path.
        FakeHttpServer::Reply moved = FakeHttpServer::text(302, "");
        moved.headers.append({"Location", server.url(QStringLiteral("/new.xml")).toUtf8()});
        server.route("/old.xml", moved);
        server.route("/new.xml", FakeHttpServer::text(200, list({item({{"name", "moved"}})})));
        runCatalogue();
        QCOMPARE(names(Global::m_listinfo), QStringList{"moved"});
    }

    void picturesAreCheckedBeforeTheyAreWritten_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("written");
        QTest::newRow("png") << png() << "/p/a.png" << true;
        QTest::newRow("text") << QByteArray("hello") << "/p/a.png" << false;
        QTest::newRow("empty") << QByteArray() << "/p/a.png" << false;
        // Width 8193 is refused while 8192 passes, so 8192 is the largest side allowed.
        QTest::newRow("too wide") << png(8193, 1) << "/p/a.png" << false;
        QTest::newRow("largest side") << png(8192, 1) << "/p/a.png" << true;
        // An address with no file name, or ending in "..", gives no file to write.
        QTest::newRow("no file name") << png() << "/p/" << false;
        QTest::newRow("dot dot") << png() << "/p/.." << false;
    }

    void picturesAreCheckedBeforeTheyAreWritten()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, url);
        QFETCH(bool, written);
        FakeHttpServer server;
        server.setDefault(FakeHttpServer::text(200, body, "image/png"));
        const QString address = server.url(url);
        // The same path derivation the fetch threads use.
        const QString path = TemplateRules::localPath(folder(), address);
        // One job with force off.
        const TemplateRules::PictureCount count
            = TemplateRules::fetchPictures({{address, path, false}}, 2000, nullptr);
        // The count of written files and the file's presence must agree with the row.
        QCOMPARE(count.written, written ? 1 : 0);
        QCOMPARE(QFileInfo(path).isFile(), written);
    }

    void onlyHttpAddressesAreFetched()
    {
        QVERIFY(TemplateRules::fetchable(QStringLiteral("http://h/a.png")));
        // The scheme check ignores case.
        QVERIFY(TemplateRules::fetchable(QStringLiteral("HTTPS://h/a.png")));
        QVERIFY(!TemplateRules::fetchable(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!TemplateRules::fetchable(QStringLiteral("ftp://h/a.png")));
        QVERIFY(!TemplateRules::fetchable(QStringLiteral("/local/a.png")));
        // An address ending in "." has no file name, so it is refused like the other schemes.
        QVERIFY(!TemplateRules::fetchable(QStringLiteral("http://h/a/.")));
        QVERIFY(!TemplateRules::fetchable(QString()));
    }

    // ---- the user's list ----

    void userListBodyAndOrder()
    {
        FakeHttpServer server;
        Global::customermobanUrl = server.url(QStringLiteral("/kelotemplate/customerlistinfo.php"));
        // The same reply answers every request to this path.
        server.route("/kelotemplate/customerlistinfo.php",
                     FakeHttpServer::text(200, list({item({{"name", "first"}, {"typenum", "99"}}),
                                                     item({{"name", "second"}, {"typenum", "99"}})})));
        MobanList::replaceCatalogue({record(QStringLiteral("cat"), 0)});
        // An empty id still sends "openid=".
        Global::m_openid.clear();
        CustomMobanThread thread;
        // singlerun completes the fetch before returning, as the checks right after it rely on.
        thread.singlerun();
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QByteArray("POST"));
        QCOMPARE(server.requests().first().body, QByteArray("openid="));
        // One form-encoded POST carrying the id.
        QCOMPARE(server.requests().first().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Catalogue first, then the link item, then user records in the server's order.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"cat", "customer", "first", "second"}));

        Global::m_openid = QStringLiteral("a+b&c");
        runUserThread(thread);
        // The id is percent-encoded in the body: "a+b&c" becomes "a%2Bb%26c".
        QCOMPARE(server.requests().last().body, QByteArray("openid=a%2Bb%26c"));
        // A second fetch replaces the user records rather than appending them.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"cat", "customer", "first", "second"}));
        // The thread keeps the list's xmlversion.
        QCOMPARE(thread.m_xmlversion, QStringLiteral("3"));
    }

    void userRecordsFollowTheId()
    {
        FakeHttpServer server;
        Global::customermobanUrl = server.url(QStringLiteral("/u"));
        // Replies queued for /u answer later requests in turn.
        server.enqueue("/u", FakeHttpServer::text(200, list({item({{"name", "A"}, {"typenum", "99"}}),
                                                             item({{"name", "B"}, {"typenum", "99"}})})));
        Global::m_openid = QStringLiteral("one");
        CustomMobanThread thread;
        thread.singlerun();
        QCOMPARE(names(Global::m_listinfo), (QStringList{"customer", "A", "B"}));

        // A failed refresh for the same id keeps A and B.
        server.enqueue("/u", FakeHttpServer::text(500, "down"));
        thread.singlerun();
        QCOMPARE(names(Global::m_listinfo), (QStringList{"customer", "A", "B"}));

        // A failed fetch for another id drops them.
        server.enqueue("/u", FakeHttpServer::text(500, "down"));
        // Only the changed id separates this failure from the previous one.
        Global::m_openid = QStringLiteral("two");
        thread.singlerun();
        QCOMPARE(names(Global::m_listinfo), QStringList{"customer"});
    }

    void aLoginDuringAFetchIsFetchedAfterIt()
    {
        FakeHttpServer server;
        Global::customermobanUrl = server.url(QStringLiteral("/u"));
        FakeHttpServer::Reply slow = FakeHttpServer::text(200, list({item({{"name", "of one"}, {"typenum", "99"}})}));
        // The delay keeps the first fetch running while the id changes.
        slow.delayMs = 300;
        server.enqueue("/u", slow);
        server.enqueue("/u", FakeHttpServer::text(200, list({item({{"name", "of two"}, {"typenum", "99"}})})));
        Global::m_openid = QStringLiteral("one");
        CustomMobanThread thread;
        thread.startFetch();
        // The first request has arrived before the id changes, so it carries "one".
        QVERIFY(server.waitForRequests(1));
        Global::m_openid = QStringLiteral("two");
        thread.startFetch(); // running: remembered by the id
        QVERIFY(server.waitForRequests(2, 5000));
        // Waits for both the end of the thread and the second id's record, so the check below sees
        // the final state.
        QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished() && names(Global::m_listinfo).contains("of two"), 5000);
        settle();
        // Only the later id's record remains; anything the first fetch brought is replaced.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"customer", "of two"}));
        QCOMPARE(server.requests().at(1).body, QByteArray("openid=two"));
    }

    void userStrayRecordIsReplacedByTheNextFetch()
    {
        FakeHttpServer server;
        Global::customermobanUrl = server.url(QStringLiteral("/u"));
        // A typenum 3 record in the user list is still listed after the link item.
        server.route("/u", FakeHttpServer::text(200, list({item({{"name", "stray"}, {"typenum", "3"}})})));
        CustomMobanThread thread;
        thread.singlerun();
        thread.singlerun();
        // Two fetches leave one copy: each replaces the last.
        QCOMPARE(names(Global::m_listinfo), (QStringList{"customer", "stray"}));
    }

    // ---- winding down ----

    void destroyingTheHoldersStopsAStalledPicture()
    {
        FakeHttpServer server;
        // Limits raised above init's so that they do not end the stall; only destroying the holder
        // can.
        TemplateRules::limits() = {9000, 9000};
        Global::mobanlistUrl = server.url(QStringLiteral("/l"));
        server.route("/l", FakeHttpServer::text(200, list({framed("s", 0, server.url(), "stall.png", "t.png")})));
        FakeHttpServer::Reply stall;
        stall.stall = true;
        server.setDefault(stall);
        QElapsedTimer clock;
        {
            MobanInfo info;
            // The list request and the first picture request have both arrived, so a picture is
            // stalled when the block ends.
            QVERIFY(server.waitForRequests(2, 5000));
            clock.start();
        }
        // Destroying MobanInfo must stop the stalled picture fetch within a second instead of
        // waiting it out.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        settle();
    }
};

CAPLUME_TEST_MAIN(TestTemplates)
#include "tst_templates.moc"
