/*
 * Tests SqliteDBAOperator on a fresh database file for each test. init deletes the file, opens the
 * store, creates the drafts, style and two template tables, and loads each table's model. cleanup
 * closes the store and drops the default connection so the next init can open it again. The
 * helpers query the file through their own QSqlQuery, so stored values are checked apart from the
 * store's reads. scrambled sets every stored style field to a value no default has, and afterStore
 * turns it into what a read must return, which lets one comparison cover whole StyleParam round
 * trips.
 */
#include "tests/support/testsupport.h"

#include "core/sqlitedbaoperator.h"
#include "core/styleparam.h"

#include <QSqlQuery>
#include <QSqlTableModel>

#include <memory>

namespace {

// Track 1's columns of the style table, as stored: name, type, default.
const char *const kTrackColumns[][3] = {
    {"fontname", "text", "'微软雅黑'"}, {"fontbold", "int", "'0'"}, {"fontita", "int", "'0'"},
    {"fontunder", "int", "'0'"}, {"fontred", "int", "'0'"}, {"fontgreen", "int", "'0'"},
    {"fontblue", "int", "'0'"}, {"fontalpha", "int", "'255'"}, {"fontsize", "int", "'40'"},
    {"outlineswitch", "int", "'0'"}, {"outlinered", "int", "'0'"}, {"outlinegreen", "int", "'0'"},
    {"outlineblue", "int", "'0'"}, {"outlinealpha", "int", "'255'"}, {"outlinesize", "int", "'6'"},
    {"borderswitch", "int", "'0'"}, {"borderred", "int", "'0'"}, {"bordergreen", "int", "'0'"},
    {"borderblue", "int", "'0'"}, {"borderalpha", "int", "'255'"}, {"m_location_hanggao", "int", "'10'"},
    {"m_location", "int", "'1'"}, {"bordersubflag", "int", "'0'"}, {"yinyingswitch", "int", "'0'"},
    {"yinyingcolorred", "int", "'0'"}, {"yinyingcolorgreen", "int", "'0'"}, {"yinyingcolorblue", "int", "'0'"},
    {"yinyingcoloralpha", "int", "'205'"}, {"yinyingblurnum", "int", "'85'"}, {"yinyingdistance", "int", "'5'"},
    {"yinyingangle", "int", "'45'"}, {"baoliu1", "int", ""}, {"baoliu2", "text", ""},
};

QStringList tableInfo(const QString &table)
{
    QStringList rows;
    QSqlQuery query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (query.next())
        rows << QStringLiteral("%1 %2 %3").arg(query.value(1).toString(), query.value(2).toString().toLower(),
                                               query.value(4).toString());
    return rows;
}

// Starts with the filename key and then track 1's 33 columns. Tracks 2 to 5 drop the four baoliu
// and m_location columns and take a "_n" suffix, giving 29 each: 1 + 33 + 4 * 29 = 150.
QStringList expectedStyleColumns()
{
    QStringList rows{QStringLiteral("filename text ")};
    for (int track = 1; track <= 5; ++track) {
        for (const auto &c : kTrackColumns) {
            QString name = QString::fromUtf8(c[0]);
            if (track > 1) {
                if (name.startsWith(QLatin1String("baoliu")) || name.startsWith(QLatin1String("m_location")))
                    continue;
                name += QStringLiteral("_%1").arg(track);
            }
            rows << QStringLiteral("%1 %2 %3").arg(name, QString::fromUtf8(c[1]), QString::fromUtf8(c[2]));
        }
    }
    return rows;
}

// Returns -1 when the query fails, so a broken query never passes for zero rows.
int rowsWithKey(const QString &table, const QString &key)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("select count(*) from %1 where filename = ?").arg(table));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

QVariant storedValue(const QString &table, const QString &column, const QString &key)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("select %1 from %2 where filename = ? order by rowid").arg(column, table));
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0) : QVariant(QStringLiteral("<none>"));
}

// Every stored field of a style set to a value that no default has.
StyleParam scrambled()
{
    StyleParam s;
    s.mobantype = 9;
    s.nametitle = QString::fromUtf8("模板 'one'");
    s.itemversion = QStringLiteral("2.1");
    s.backimgfile1 = QStringLiteral("/a/1.png");
    s.backimgfileB = QStringLiteral("/a/b.png");
    s.backimgfileC = QStringLiteral("/a/c.png");
    s.backimgfileD = QStringLiteral("/a/d.png");
    s.backimgfileE = QStringLiteral("/a/e.png");
    s.frameNum = 3;
    s.IsZoom = true;
    s.width = 640;
    s.height = 120;
    s.subwidth = 500;
    s.subheight = 80;
    s.startx = 70;
    s.starty = 20;
    s.baoliutext1 = QStringLiteral("/a/thumb.png");
    for (int n = 1; n <= 5; ++n) {
        TrackStyle &t = s.track(n);
        QFont font(QStringLiteral("Serif"));
        font.setPixelSize(20 + n);
        font.setWeight(QFont::Bold);
        font.setItalic(n % 2 == 0);
        font.setUnderline(n % 2 == 1);
        t.font = font;
        t.fontcolor = QColor(n, 11, 12, 100 + n);
        t.fontalpha = 1; // differs from the colour's alpha on purpose
        t.outlineswitch = true;
        t.outlinecolor = QColor(13, n, 14, 110 + n);
        t.outlinealpha = 2;
        t.outlinesize = 8 + n;
        t.borderswitch = true;
        t.bordercolor = QColor(15, 16, n, 120 + n);
        t.borderalpha = 3;
        t.m_bordersubflag = n % 2 == 1;
        t.m_borderscreenflag = true;
        t.yinyingswitch = true;
        t.yinyingcolor = QColor(17, 18, 19, 130 + n);
        t.yinyingcoloralpha = 4;
        t.yinyingblurnum = 30 + n;
        t.yinyingdistance = 7 + n;
        t.yinyingangle = 90 + n;
    }
    s.track1.m_location = 3;
    // A fractional line height shows that the store keeps only whole numbers here.
    s.track1.m_location_hanggao = 33.75f;
    return s;
}

// What a style looks like after it went through the store.
StyleParam afterStore(StyleParam s, int mobantype)
{
    s.mobantype = mobantype;
    for (int n = 1; n <= 5; ++n) {
        TrackStyle &t = s.track(n);
        t.fontalpha = t.fontcolor.alpha();
        t.outlinealpha = t.outlinecolor.alpha();
        t.borderalpha = t.bordercolor.alpha();
        t.yinyingcoloralpha = t.yinyingcolor.alpha();
        t.m_borderscreenflag = !t.m_bordersubflag;
    }
    // 33.75 reads back as 33, since the column type is int.
    s.track1.m_location_hanggao = 33.0f;
    return s;
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void schema();
    void newKeyReadsDefaults();
    void readThatLeavesMissingRows();
    void styleRoundTrip();
    void fontWeight_data();
    void fontWeight();
    void severalRowsUseTheFirst();
    void keyWithQuotes();
    void historyRewriteInTransaction();
    void twoStoresKeepEachOthersRows_data();
    void twoStoresKeepEachOthersRows();
    void newDraftRowsAllOrNone_data();
    void newDraftRowsAllOrNone();

private:
    // Made fresh by init for each test and released by cleanup.
    std::unique_ptr<SqliteDBAOperator> m_store;
};

void TestStore::init()
{
    // Deletes the file so each test starts with empty tables. The path is fixed, which the file
    // name check below relies on.
    QFile::remove(SqliteDBAOperator::databasePath());
    m_store.reset(new SqliteDBAOperator);
    QVERIFY(m_store->openDb());
    QVERIFY(QFileInfo::exists(SqliteDBAOperator::databasePath()));
    QCOMPARE(QFileInfo(SqliteDBAOperator::databasePath()).fileName(), QStringLiteral("tarn.db"));
    QVERIFY(m_store->createhistorytable());
    QVERIFY(m_store->createstyletable());
    QVERIFY(m_store->createmobantable());
    QVERIFY(m_store->createGeneralmobantable());
    // Loads each table's model. historyModel and the header reads work on these.
    m_store->selecthistorytable();
    m_store->selectstyletable();
    m_store->selectmobantable();
    m_store->selectGeneralmobantable();
}

void TestStore::cleanup()
{
    m_store->closeDb();
    m_store.reset();
    // Runs after the store is released, so the default connection is no longer in use when it is
    // dropped.
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

void TestStore::schema()
{
    QVERIFY(m_store->existhistorytable());
    QVERIFY(m_store->existstyletable());
    QVERIFY(m_store->existmobantable());
    QVERIFY(m_store->existGeneralmobantable());
    // A second create fails on the existing table and changes nothing.
    QVERIFY(!m_store->createstyletable());

    const QStringList header{
        "filename text ''", "nametitle text ''", "itemversion text ''", "width int '0'", "height int '0'",
        "IsZoom int '0'", "frameNum int '0'", "startx int '0'", "starty int '0'", "subwidth int '0'",
        "subheight int '0'", "backimgfile1 text ", "backimgfileB text ", "backimgfileC text ",
        "backimgfileD text ", "backimgfileE text ", "baoliuint1 int '0'", "baoliuint2 int '0'",
        "baoliutext1 text ", "baoliutext2 text "};
    QCOMPARE(tableInfo(QStringLiteral("mobantalbe")), header);
    QCOMPARE(tableInfo(QStringLiteral("Generalmobantalbe")), header);
    QCOMPARE(tableInfo(QStringLiteral("historytalbev3")),
             QStringList({"filename text ", "videoname text ", "id int ", "revideoname text ", "subtitlename text ",
                          "Isdoublelanguage int "}));

    const QStringList style = tableInfo(QStringLiteral("sytletable4"));
    QCOMPARE(style, expectedStyleColumns());
    // 150 = filename + 33 for track 1 + 4 * 29. Index 34 is the first column after track 1, and
    // each further track starts 29 later.
    QCOMPARE(style.size(), 150);
    QVERIFY(style.at(34).startsWith(QLatin1String("fontname_2 ")));
    QVERIFY(style.at(34 + 29 * 3).startsWith(QLatin1String("fontname_5 ")));
    QVERIFY(style.last().startsWith(QLatin1String("yinyingangle_5 ")));
}

void TestStore::newKeyReadsDefaults()
{
    StyleParam style = scrambled();
    // An unseen key adds one row with the column defaults and overwrites every scrambled track
    // field with them.
    m_store->readstylerecord(&style, QStringLiteral("20240101120000"));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), QStringLiteral("20240101120000")), 1);
    for (int n = 1; n <= 5; ++n) {
        const TrackStyle &t = style.track(n);
        QCOMPARE(t.font.family(), QString::fromUtf8("微软雅黑"));
        QCOMPARE(t.font.pixelSize(), 40);
        QCOMPARE(t.font.weight(), int(QFont::Normal));
        QVERIFY(!t.font.italic() && !t.font.underline());
        // Black text in every track, also in track 1.
        QCOMPARE(t.fontcolor, QColor(0, 0, 0, 255));
        QCOMPARE(t.fontalpha, 255);
        QCOMPARE(t.outlinecolor, QColor(0, 0, 0, 255));
        QCOMPARE(t.outlinesize, 6);
        QCOMPARE(t.bordercolor, QColor(0, 0, 0, 255));
        QCOMPARE(t.borderalpha, 255);
        QCOMPARE(t.yinyingcolor, QColor(0, 0, 0, 205));
        QCOMPARE(t.yinyingcoloralpha, 205);
        QCOMPARE(t.yinyingblurnum, 85);
        QCOMPARE(t.yinyingdistance, 5);
        QCOMPARE(t.yinyingangle, 45);
        QVERIFY(!t.outlineswitch && !t.borderswitch && !t.yinyingswitch);
        QVERIFY(!t.m_bordersubflag);
        // The screen flag is the opposite of the sub flag, whose default is 0.
        QVERIFY(t.m_borderscreenflag);
    }
    QCOMPARE(style.track1.m_location, 1);
    // The line height default of '10' comes back as 10.
    QCOMPARE(style.track1.m_location_hanggao, 10.0f);

    // A header under a new key reads the column defaults; mobantype stays.
    m_store->readmobanrecord(&style, QStringLiteral("20240101120000"));
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), QStringLiteral("20240101120000")), 1);
    QCOMPARE(style.mobantype, 9);
    QVERIFY(style.nametitle.isEmpty() && style.backimgfile1.isEmpty() && style.baoliutext1.isEmpty());
    QVERIFY(!style.IsZoom);
    // Five numeric header fields must all be 0, so they add up to 0.
    QCOMPARE(style.width + style.height + style.frameNum + style.startx + style.subheight, 0);

    // Reading again adds no second row.
    m_store->readstylerecord(&style, QStringLiteral("20240101120000"));
    m_store->readmobanrecord(&style, QStringLiteral("20240101120000"));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), QStringLiteral("20240101120000")), 1);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), QStringLiteral("20240101120000")), 1);
}

// A read that may not write (a draft another copy may hold) adds no row: a
// new key reads just what a row added then would hold, the track defaults
// and the header's, and a key with rows reads them as they are.
void TestStore::readThatLeavesMissingRows()
{
    // Leave reads an unseen key without adding its row.
    const auto leave = SqliteDBAOperator::MissingRow::Leave;
    const QString key = QStringLiteral("20240101120000");
    StyleParam left = scrambled();
    m_store->readstylerecord(&left, key, leave);
    m_store->readmobanrecord(&left, key, leave);
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), key), 0);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), key), 0);
    StyleParam added = scrambled();
    m_store->readstylerecord(&added, QStringLiteral("20240101120001"));
    m_store->readmobanrecord(&added, QStringLiteral("20240101120001"));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), QStringLiteral("20240101120001")), 1);
    // The values read without a row must equal the ones read through a freshly added default row.
    QVERIFY(left == added);
    QCOMPARE(left.track1.font.family(), QString::fromUtf8("微软雅黑"));
    QCOMPARE(left.track3.yinyingcoloralpha, 205);
    QCOMPARE(left.track1.m_location_hanggao, 10.0f);

    // The first write adds the rows.
    const StyleParam original = scrambled();
    // A copy goes to the updates, so original stays as it was for the expectation below.
    StyleParam written = original;
    QVERIFY(m_store->updatestylerecord(&written, key));
    QVERIFY(m_store->updatemobanrecord(&written, key));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), key), 1);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), key), 1);
    StyleParam read;
    m_store->readstylerecord(&read, key, leave);
    m_store->readmobanrecord(&read, key, leave);
    // read started default-constructed, and reads leave mobantype alone, so its own value goes
    // into afterStore.
    QVERIFY(read == afterStore(original, read.mobantype));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), key), 1);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), key), 1);
}

void TestStore::styleRoundTrip()
{
    StyleParam original = scrambled();
    // Style and general template rows use key "001". The header goes under "draft", apart from
    // them.
    m_store->updatestylerecord(&original, QStringLiteral("001"));
    m_store->updateGeneralmobanrecord(&original, QStringLiteral("001"));
    m_store->updatemobanrecord(&original, QStringLiteral("draft"));
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), QStringLiteral("001")), 1);
    // A true IsZoom is stored as 1.
    QCOMPARE(storedValue(QStringLiteral("Generalmobantalbe"), QStringLiteral("IsZoom"), QStringLiteral("001")).toInt(),
             1);

    // Read back through a fresh connection: the values are on disk.
    cleanup();
    m_store.reset(new SqliteDBAOperator);
    QVERIFY(m_store->openDb());
    // Only select is needed: the tables already exist in the file.
    m_store->selectstyletable();
    m_store->selectGeneralmobantable();
    m_store->selectmobantable();

    StyleParam back;
    // mobantype 4 survives the reads, so the expectation uses 4 and not the stored 9.
    back.mobantype = 4;
    m_store->readstylerecord(&back, QStringLiteral("001"));
    m_store->readGeneralmobanrecord(&back, QStringLiteral("001"));
    // Comparing single tracks first shows which track differs before the whole-object check.
    QCOMPARE(back.track1, afterStore(original, 4).track1);
    QCOMPARE(back.track5, afterStore(original, 4).track5);
    QVERIFY(back == afterStore(original, 4));

    StyleParam header;
    m_store->readmobanrecord(&header, QStringLiteral("draft"));
    QCOMPARE(header.nametitle, original.nametitle);
    QCOMPARE(header.baoliutext1, original.baoliutext1);
    QVERIFY(header.IsZoom);
    // The header read does not bring back the stored 9, so the default-constructed value stays.
    QCOMPARE(header.mobantype, 0);
}

void TestStore::fontWeight_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("readBack");

    // Weights up to 57 store 0 and read back as Normal (50). 63 and above store 1 and read back as
    // Bold (75), so 63 and 87 come back as 75.
    QTest::newRow("normal") << 50 << 0 << 50;
    QTest::newRow("57 is not bold") << 57 << 0 << 50;
    QTest::newRow("demibold 63") << 63 << 1 << 75;
    QTest::newRow("bold") << 75 << 1 << 75;
    QTest::newRow("black") << 87 << 1 << 75;
}

void TestStore::fontWeight()
{
    QFETCH(int, weight);
    StyleParam style;
    // Only track 3 changes, so the value lands in fontbold_3.
    style.track3.font.setWeight(weight);
    m_store->updatestylerecord(&style, QStringLiteral("w"));
    QTEST(storedValue(QStringLiteral("sytletable4"), QStringLiteral("fontbold_3"), QStringLiteral("w")).toInt(),
          "stored");
    StyleParam back;
    m_store->readstylerecord(&back, QStringLiteral("w"));
    QTEST(back.track3.font.weight(), "readBack");
}

void TestStore::severalRowsUseTheFirst()
{
    QSqlQuery query;
    // Raw inserts make two rows for one key, which the store would not make itself. The first by
    // rowid holds 21 and width 1.
    QVERIFY(query.exec(QStringLiteral("insert into sytletable4(filename, fontsize) values ('k', 21)")));
    QVERIFY(query.exec(QStringLiteral("insert into sytletable4(filename, fontsize) values ('k', 22)")));
    QVERIFY(query.exec(QStringLiteral("insert into mobantalbe(filename, width) values ('k', 1), ('k', 2)")));

    StyleParam style;
    m_store->readstylerecord(&style, QStringLiteral("k"));
    m_store->readmobanrecord(&style, QStringLiteral("k"));
    QCOMPARE(style.track1.font.pixelSize(), 21);
    QCOMPARE(style.width, 1);

    // The update lands in the first row and is read back: never lost.
    style.track1.font.setPixelSize(55);
    style.width = 99;
    m_store->updatestylerecord(&style, QStringLiteral("k"));
    m_store->updatemobanrecord(&style, QStringLiteral("k"));
    StyleParam back;
    m_store->readstylerecord(&back, QStringLiteral("k"));
    m_store->readmobanrecord(&back, QStringLiteral("k"));
    QCOMPARE(back.track1.font.pixelSize(), 55);
    QCOMPARE(back.width, 99);
    // The update neither adds nor removes rows: both duplicates remain.
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), QStringLiteral("k")), 2);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), QStringLiteral("k")), 2);

    // The header read's debug line counts the key's rows, not the table's.
    QVERIFY(query.exec(QStringLiteral("insert into Generalmobantalbe(filename) values ('k'), ('k'), ('j')")));
    m_store->selectGeneralmobantable();
    // The expected message must be registered before the call. The test fails if it is never
    // printed.
    QTest::ignoreMessage(QtDebugMsg, "modelGeneralmoban====== 2");
    m_store->readGeneralmobanrecord(&back, QStringLiteral("k"));
    QTest::ignoreMessage(QtDebugMsg, "modelGeneralmoban====== 1");
    // An unseen key logs 1.
    m_store->readGeneralmobanrecord(&back, QStringLiteral("new key"));
}

void TestStore::keyWithQuotes()
{
    // The key holds quotes, a semicolon and a second statement. The style table must still exist,
    // and each table must hold exactly one row with this exact key.
    const QString key = QStringLiteral("it's \"x\"; drop table sytletable4; --");
    StyleParam style = scrambled();
    m_store->updatestylerecord(&style, key);
    m_store->updatemobanrecord(&style, key);
    // Arguments are draft name, video, id, subtitle and the two-language flag.
    m_store->addhistoryrecord(key, key, 0, key, 1);
    QVERIFY(m_store->existstyletable());
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), key), 1);
    QCOMPARE(rowsWithKey(QStringLiteral("mobantalbe"), key), 1);
    QCOMPARE(rowsWithKey(QStringLiteral("historytalbev3"), key), 1);

    StyleParam back;
    m_store->readstylerecord(&back, key);
    m_store->readmobanrecord(&back, key);
    // track2 is compared after the same store conversion as any other style.
    QCOMPARE(back.track2, afterStore(style, 0).track2);
    QCOMPARE(back.nametitle, style.nametitle);
    QCOMPARE(rowsWithKey(QStringLiteral("sytletable4"), key), 1);
}

void TestStore::historyRewriteInTransaction()
{
    // The model pointer is kept across the rewrite, and its row counts follow each call.
    QSqlTableModel *model = m_store->historyModel();
    m_store->addhistoryrecord(QStringLiteral("d1"), QStringLiteral("/v/1.mp4"), 77, QString(), 0);
    m_store->addhistoryrecord(QStringLiteral("d2"), QString(), 77, QStringLiteral("/s/2.srt"), 1);
    m_store->addhistoryrecord(QStringLiteral("d3"), QStringLiteral("/v/3.mp4"), 77, QStringLiteral("/s/3.srt"), 0);
    m_store->addhistoryrecord(QStringLiteral("d4"), QStringLiteral("/v/4.mp4"), 77, QString(), 0);
    QCOMPARE(model->rowCount(), 4);

    // Delete d2, as the drafts code does: delete all, add the rest again.
    QVERIFY(m_store->beginTransaction());
    m_store->deleteallhistoryrecord();
    // Inside the transaction the model already shows the table empty.
    QCOMPARE(model->rowCount(), 0);
    m_store->addhistoryrecord(QStringLiteral("d1"), QStringLiteral("/v/1.mp4"), 5, QString(), 0);
    m_store->addhistoryrecord(QStringLiteral("d3"), QStringLiteral("/v/3.mp4"), 5, QStringLiteral("/s/3.srt"), 0);
    m_store->addhistoryrecord(QStringLiteral("d4"), QStringLiteral("/v/4.mp4"), 5, QString(), 1);
    QVERIFY(m_store->commitTransaction());

    // The first argument is the row's position: 1 is d3 after the rewrite, 2 is d4.
    m_store->updatehistoryrecord(1, 4, QStringLiteral("/s/new.srt"), 0);
    m_store->updatehistoryrecord(2, 5, QString(), 0);

    QSqlQuery query(QStringLiteral("select filename, videoname, id, revideoname, subtitlename, Isdoublelanguage "
                                   "from historytalbev3 order by rowid"));
    QStringList rows;
    while (query.next()) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << (query.isNull(c) ? QStringLiteral("NULL") : query.value(c).toString());
        rows << cells.join(QLatin1Char('|'));
    }
    // The stored ids are the row positions 0, 1 and 2, not the 5 passed. revideoname repeats the
    // draft name. Empty subtitles are NULL. The update set d4's flag to 0.
    QCOMPARE(rows, QStringList({"d1|/v/1.mp4|0|d1|NULL|0", "d3|/v/3.mp4|1|d3|/s/new.srt|0", "d4|/v/4.mp4|2|d4|NULL|0"}));
    QCOMPARE(model->rowCount(), 3);
    // Column 3 is revideoname, which for the second row is d3.
    QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("d3"));
}

namespace {

// Gives "filename|id|videoname" per row in rowid order. ifnull shows a NULL video as the text
// NULL.
QStringList historyRows()
{
    QSqlQuery query(QStringLiteral("select filename, id, ifnull(videoname, 'NULL') from historytalbev3 "
                                   "order by rowid"));
    QStringList rows;
    while (query.next())
        rows << QStringLiteral("%1|%2|%3").arg(query.value(0).toString(), query.value(1).toString(),
                                               query.value(2).toString());
    return rows;
}

} // namespace

// Two running copies, each with its own store on the one file: what one
// writes to the drafts table keeps the rows the other added after it read.
void TestStore::twoStoresKeepEachOthersRows_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("expected");
    // Removing d1 renumbers the rest: d2 becomes 0 and the other copy's row becomes 1.
    QTest::newRow("remove a draft") << "remove" << QStringList({"d2|0|/v/2.mp4", "theirs|1|/v/t.mp4"});
    // With the write refused, all three rows keep their ids.
    QTest::newRow("removal refused") << "refused" << QStringList({"d1|0|NULL", "d2|1|/v/2.mp4", "theirs|2|/v/t.mp4"});
}

void TestStore::twoStoresKeepEachOthersRows()
{
    QFETCH(QString, step);
    QFETCH(QStringList, expected);
    QVERIFY(m_store->addhistoryrecord(QStringLiteral("d1"), QString(), 0, QString(), 0));
    QVERIFY(m_store->addhistoryrecord(QStringLiteral("d2"), QStringLiteral("/v/2.mp4"), 0, QString(), 0));
    {
        // A second store on its own named connection to the same file, standing for another
        // running copy.
        SqliteDBAOperator other(nullptr, QStringLiteral("other copy"));
        QVERIFY(other.openDb());
        other.selecthistorytable();
        QVERIFY(other.addhistoryrecord(QStringLiteral("theirs"), QStringLiteral("/v/t.mp4"), 0, QString(), 0));
        // The other copy sees both of our rows plus its own.
        QCOMPARE(other.historyModel()->rowCount(), 3);
        if (step == QLatin1String("refused")) {
            QSqlQuery hold(QSqlDatabase::database(QStringLiteral("other copy")));
            // BEGIN IMMEDIATE takes the file's write lock, so m_store's removal cannot write and
            // must return false. The rollback then frees the lock.
            QVERIFY(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(!m_store->removehistoryrecords({QStringLiteral("d2")}));
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        }
        // The connection is closed and the store destroyed before removeDatabase, so nothing still
        // uses "other copy".
        other.closeDb();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other copy"));

    if (step == QLatin1String("remove")) {
        // m_store loaded its model before "theirs" existed. The expected rows show the removal
        // keeps that row anyway.
        QVERIFY(m_store->removehistoryrecords({QStringLiteral("d1")}));
    }
    QCOMPARE(historyRows(), expected);
    // A store that wrote reads the table again, the other copy's row too.
    if (step != QLatin1String("refused"))
        QCOMPARE(m_store->historyModel()->rowCount(), expected.size());
}

// A new draft's drafts, style and template rows land together or not at
// all: a refusal of any one leaves none of them.
void TestStore::newDraftRowsAllOrNone_data()
{
    // Empty means no trigger. Otherwise every insert into the named table is aborted.
    QTest::addColumn<QString>("refusing");
    QTest::newRow("all written") << QString();
    QTest::newRow("drafts row refused") << "historytalbev3";
    QTest::newRow("style row refused") << "sytletable4";
    QTest::newRow("template row refused") << "mobantalbe";
}

void TestStore::newDraftRowsAllOrNone()
{
    QFETCH(QString, refusing);
    if (!refusing.isEmpty()) {
        QSqlQuery trigger;
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                 .arg(refusing)));
    }
    const QString name = QStringLiteral("20240101000000");
    // adddraftrecords reports true only when all three rows land.
    QCOMPARE(m_store->adddraftrecords(name, 1), refusing.isEmpty());
    const int expected = refusing.isEmpty() ? 1 : 0;
    // Each table holds the same count: all 1 or all 0.
    for (const char *table : {"historytalbev3", "sytletable4", "mobantalbe"})
        QCOMPARE(rowsWithKey(QLatin1String(table), name), expected);
    QCOMPARE(m_store->historyModel()->rowCount(), expected);
    if (expected)
        QCOMPARE(m_store->historyModel()->data(m_store->historyModel()->index(0, 5)).toInt(), 1);
}

CAPLUME_TEST_MAIN(TestStore)
#include "tst_store.moc"
