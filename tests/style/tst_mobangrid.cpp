/*
 * Checks the moban grid at scale 1 in three layers. The first is MobanGridGeometry's layout
 * arithmetic over a vector of typenums, a scroll value and a height. The second is the
 * ListMobanForm widget built over the shared MobanList catalogue, which Global::m_listinfo
 * exposes. The third is the ButtonsstyleForm section and MobanDialog, which turn a chosen record
 * into the global style. Each test starts and ends with an empty catalogue, and the globals the
 * tests write are held by a GlobalGuard for the span of each test.
 */
#include "tests/support/globalguard.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

#include "core/global.h"
#include "style/buttonsstyleform.h"
#include "style/labeltypeform.h"
#include "style/listmobanform.h"
#include "style/mobandialog.h"
#include "style/mobangridgeometry.h"
#include "style/mobanitem.h"
#include "style/mobanitemform.h"

namespace {

// Lets data rows be written as brace lists while the QTest column type stays QVector<int>.
QVector<int> codes(const QList<int> &list)
{
    return QVector<int>(list.begin(), list.end());
}

// Builds one heap record per typenum and names each by its position in the input. The caller hands
// the list to the catalogue or deletes what it keeps.
QList<mobanitem *> records(const QVector<int> &typenums)
{
    QList<mobanitem *> out;
    for (int i = 0; i < typenums.size(); ++i) {
        auto *r = new mobanitem;
        r->typenum = typenums.at(i);
        r->name = QString::number(i);
        out.append(r);
    }
    return out;
}

} // namespace

// The grid's arithmetic at scale 1 (caption 40, row 68, column 168), the
// grid widget over the shared list, and the presets section around it.
class TestMobanGrid : public QObject
{
    Q_OBJECT

private:
    // Lives from init to cleanup, so each test gets its own guard.
    std::unique_ptr<GlobalGuard> m_guard;

private slots:
    void init()
    {
        // Hands the guard every global these tests write, from the style to the recent slots and
        // the track index.
        m_guard = std::make_unique<GlobalGuard>(Global::m_config_StyleParam, Global::m_recent_StyleParam1,
                                                Global::m_recent_StyleParam2, Global::m_recentSlotFlag,
                                                Global::m_currentSubIndex);
        // Empties the catalogue so no record from an earlier test is laid out.
        MobanList::clear();
    }

    void cleanup()
    {
        MobanList::clear();
        // Pending deleteLater calls, such as item widgets dropped by a replaced catalogue, run
        // here so none spills into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_guard.reset();
    }

    // Six empty captions of 40 stack to 240. Heights 320 and 240 fit without a bar, while 100
    // needs one with maximum 240-100=140.
    void emptyListStacksTheCaptions_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<int>("maximum");
        QTest::newRow("tall") << 320 << false << 0;
        QTest::newRow("exactly six") << 240 << false << 0;
        QTest::newRow("low") << 100 << true << 140;
    }

    void emptyListStacksTheCaptions()
    {
        QFETCH(int, height);
        QFETCH(bool, scrollBar);
        QFETCH(int, maximum);
        const auto l = MobanGridGeometry().layout({}, 0, height);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(l.captions[i].visible);
            QCOMPARE(l.captions[i].y, 40 * i);
        }
        QCOMPARE(l.scrollBarVisible, scrollBar);
        QCOMPARE(l.scrollMaximum, maximum);
    }

    void placesAndCaptions_data()
    {
        QTest::addColumn<QVector<int>>("typenums");
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("places");   // "record:x,y"
        QTest::addColumn<QList<int>>("captionYs"); // -1 hidden
        // Records 0 and 1 share the row at 40, in columns at x 0 and 168, and record 2 opens the
        // next row at 108. Caption 1 follows at 40+2*68=176, and each later empty caption adds 40.
        QTest::newRow("three in 0 fill two rows")
            << codes({0, 0, 0}) << 0 << 1000 << QStringList{"0:0,40", "1:168,40", "2:0,108"}
            << QList<int>{0, 176, 216, 256, 296, 336};
        // Typenum 1 puts record 2 under caption 1 at 40, pushing caption 2 to 40+40+68=148.
        // Typenum 99 lands below caption 5 at 268+40=308, and typenum 7 gets no place.
        QTest::newRow("other category and 7 are never shown")
            << codes({7, 99, 1}) << 0 << 1000 << QStringList{"2:0,80", "1:0,308"}
            << QList<int>{0, 40, 148, 188, 228, 268};
        // The content boundaries here are 0, 40, 108, 176, 216 and 284. At 176 caption 1 is at the
        // top, and caption 0 with both its rows lies above and is hidden.
        QTest::newRow("scrolled to a caption") << codes({0, 0, 0, 1}) << 176 << 1000 << QStringList{"3:0,40"}
                                               << QList<int>{-1, 0, 108, 148, 188, 228};
        // 177 is past a boundary, so the view starts at the next one, 216. Record 3 moves to y 0,
        // caption 1 is cut and hidden, and caption 2 sits at 284-216=68.
        QTest::newRow("one pixel further") << codes({0, 0, 0, 1}) << 177 << 1000 << QStringList{"3:0,0"}
                                           << QList<int>{-1, -1, 68, 108, 148, 188};
        // Six records would fill rows at 40, 108 and 176, with caption 1 at 244. With a height of
        // 100, only records 0 to 2 get places, and captions 1 to 5 stay hidden.
        QTest::newRow("stops below the bottom")
            << codes({0, 0, 0, 0, 0, 0}) << 0 << 100 << QStringList{"0:0,40", "1:168,40", "2:0,108"}
            << QList<int>{0, -1, -1, -1, -1, -1};
    }

    void placesAndCaptions()
    {
        QFETCH(QVector<int>, typenums);
        QFETCH(int, scroll);
        QFETCH(int, height);
        QFETCH(QStringList, places);
        QFETCH(QList<int>, captionYs);
        const auto l = MobanGridGeometry().layout(typenums, scroll, height);
        QStringList got;
        // Writes each place in the same "record:x,y" form as the data column.
        for (const auto &p : l.places)
            got << QStringLiteral("%1:%2,%3").arg(p.record).arg(p.x).arg(p.y);
        QCOMPARE(got, places);
        QList<int> ys;
        for (const auto &c : l.captions)
            ys << (c.visible ? c.y : -1);
        QCOMPARE(ys, captionYs);
    }

    void captionPositions()
    {
        const MobanGridGeometry g;
        const QVector<int> five = codes({0, 0, 0, 0, 0});
        QCOMPARE(g.captionPosition(five, 0), 0);
        // Five records in two columns take three rows: 40+3*68=244.
        QCOMPARE(g.captionPosition(five, 1), 40 + 3 * 68);
        // This is caption 0 and its row, caption 1 and its row, then captions 2 to 4. The
        // typenum-99 record sits under caption 5 and does not move its top.
        QCOMPARE(g.captionPosition(codes({0, 0, 1, 99}), 5), 40 + 68 + 40 + 68 + 40 * 3);
        // The name must match exactly: a leading blank gives -1.
        QCOMPARE(MobanGridGeometry::categoryOf(QStringLiteral("自定义")), 5);
        QCOMPARE(MobanGridGeometry::categoryOf(QStringLiteral(" 自定义")), -1);
    }

    void scrollMaximumNeverNegative()
    {
        // Records gone since the grid was scrolled down.
        const auto l = MobanGridGeometry().layout({}, 200, 300);
        QVERIFY(l.scrollMaximum >= 0);
    }

    void gridShowsAndSendsThePositionAtClick()
    {
        MobanList::replaceCatalogue(records(codes({0, 1, 0})));
        ListMobanForm grid;
        grid.resize(348, 320);
        grid.showAllTypes(0);
        QVERIFY(grid.captionLabel(0)->isVisibleTo(&grid));
        QCOMPARE(grid.captionLabel(0)->text(), QStringLiteral("简约"));
        QVERIFY(grid.refreshButton()->isVisibleTo(&grid));
        // The refresh button sits 100 px in and 9 px below the top of the last caption.
        QCOMPARE(grid.refreshButton()->pos(), QPoint(100, grid.captionLabel(5)->y() + 9));
        // The catalogue shows through Global::m_listinfo, with each record's index set to its
        // position.
        QCOMPARE(Global::m_listinfo.at(2)->index, 2);
        MobanItemForm *second = nullptr;
        // Searches the pool for the visible item showing the third record. That record is the
        // second typenum-0 one, so it takes the right column at (168, 40).
        for (MobanItemForm *item : grid.pool()) {
            if (item->isVisibleTo(&grid) && item->item() == Global::m_listinfo.at(2))
                second = item;
        }
        QVERIFY(second);
        QCOMPARE(second->pos(), QPoint(168, 40));
        QSignalSpy sent(&grid, &ListMobanForm::sendindex);

        // A hand-over between the layout and the click: the record moved.
        QList<mobanitem *> next = records(codes({4}));
        // The old records follow a new first one, each shifted back by one.
        next.append(MobanList::catalogue());
        Global::m_listinfo = next; // the same records behind a new one
        TestSupport::child<QPushButton>(second, "pushButton")->click();
        QCOMPARE(sent.size(), 1);
        // The index sent is the record's position at the click, 3, not the 2 it had when laid out.
        QCOMPARE(sent.takeFirst().at(0).toInt(), 3);
        // The new record is not in the catalogue, so the test deletes it itself.
        delete next.first();

        // A record that went sends nothing.
        MobanList::replaceCatalogue(records(codes({1})));
        // Flushing deferred deletions makes the dropped record's removal complete before the
        // click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestSupport::child<QPushButton>(second, "pushButton")->click();
        QCOMPARE(sent.size(), 0);
    }

    void poolIsReusedAndScrollingMovesWholeRows()
    {
        // Ten typenum-0 records make five rows and two typenum-1 records make one, so the content
        // is six captions and six rows.
        MobanList::replaceCatalogue(records(codes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1})));
        ListMobanForm grid;
        grid.resize(348, 200);
        grid.showAllTypes(0);
        const int pool = grid.pool().size();
        QVERIFY(grid.scrollBar()->isVisibleTo(&grid));
        // 40*6+68*6-200=448.
        QCOMPARE(grid.scrollBar()->maximum(), 40 * 6 + 68 * 6 - 200);
        // At 108, caption 0 (0 to 40) and the first row (40 to 108) are both above the view.
        grid.scrollBar()->setValue(108);
        QVERIFY(!grid.captionLabel(0)->isVisibleTo(&grid));
        // Scrolling reuses the pool's item widgets rather than adding new ones.
        QCOMPARE(grid.pool().size(), pool);
        // One wheel notch downwards, a delta of -120.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&grid, &wheel);
        // From 108 the notch moves 120 px, to 228.
        QCOMPARE(grid.scrollBar()->value(), 228);
        grid.showType(QStringLiteral("风景"));
        // The named category scrolls to caption 1, past caption 0 and its five rows.
        QCOMPARE(grid.scrollBar()->value(), 40 + 5 * 68);
    }

    void sectionAppliesPresetsAndTemplates()
    {
        // The preset is written into the track that m_currentSubIndex selects, here track 1.
        Global::m_currentSubIndex = 1;
        auto *a = new mobanitem;
        a->name = QStringLiteral("A");
        a->frameNum = 1;
        a->top_loc = QStringLiteral("/t///a.png");
        MobanList::replaceCatalogue({a});
        ButtonsstyleForm section;
        QSignalSpy changed(&section, &ButtonsstyleForm::sendstylechange);
        // Applying record 0 copies its top_loc into backimgfile1 and announces once.
        section.recvindex(0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Global::m_config_StyleParam.backimgfile1, QStringLiteral("/t///a.png"));
        // Index 5 has no record, so nothing is announced.
        section.recvindex(5);
        QCOMPARE(changed.size(), 1);
        // The ninth style button announces, clears frameNum and turns on track 1's box.
        TestSupport::child<QPushButton>(&section, "pushButton_style9")->click();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(Global::m_config_StyleParam.frameNum, 0);
        QVERIFY(Global::m_config_StyleParam.track1.borderswitch);

        // The category box: blanks removed, the grid scrolls to the caption.
        auto *box = TestSupport::child<QComboBox>(&section, "comboBox");
        QCOMPARE(box->count(), 6);
        QCOMPARE(box->itemText(5), QStringLiteral("         自定义"));
        QCOMPARE(box->itemText(0), QStringLiteral("          简约"));
        section.grid()->resize(348, 100);
        section.setPresetIcons();
        // The text overload, which the auto-connected slot takes.
        QVERIFY(QMetaObject::invokeMethod(box, "activated", Q_ARG(QString, box->itemText(5))));
        // Caption 5 sits after five captions and the single record's row, at 40*5+68. A 100 px
        // grid may cap that at the bar's maximum.
        QCOMPARE(section.grid()->scrollBar()->value(), qMin(section.grid()->scrollBar()->maximum(), 40 * 5 + 68));
        QVERIFY(section.grid()->captionLabel(5)->isVisibleTo(section.grid()));
        // The box's sheet names the jiantou3.png arrow.
        QVERIFY(box->styleSheet().contains(QStringLiteral("jiantou3.png")));
    }

    void dialogAppliesThroughTheSameRoad()
    {
        auto *a = new mobanitem;
        a->name = QStringLiteral("D");
        MobanList::replaceCatalogue({a});
        MobanDialog dialog;
        // The refresh builds the dialog's grid over the catalogue, so caption 5 shows.
        dialog.refreshList();
        QVERIFY(dialog.list()->captionLabel(5)->isVisibleTo(dialog.list()));
        QSignalSpy changed(&dialog, &MobanDialog::sendstylechange);
        // Emitting the grid's signal directly takes the same path as a click on record 0.
        emit dialog.list()->sendindex(0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Global::m_config_StyleParam.nametitle, QStringLiteral("D"));
        // The applied record's name reaches both the current style and the first recent slot.
        QCOMPARE(Global::m_recent_StyleParam1.nametitle, QStringLiteral("D"));
    }
};

CAPLUME_TEST_MAIN(TestMobanGrid)
#include "tst_mobangrid.moc"
