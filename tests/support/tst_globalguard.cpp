/*
 * Checks GlobalGuard, which records the current values of the Global fields it is given and writes
 * them back when it leaves scope. Each test first sets known values, changes them under a guard,
 * and compares them once the guard's scope has closed. The cases cover several fields at once, an
 * early return from a lambda, and two nested guards on one field.
 */
#include "tests/support/testsupport.h"

#include "core/global.h"
#include "core/styleparam.h"
#include "tests/support/globalguard.h"

class TestGlobalGuard : public QObject
{
    Q_OBJECT
private slots:
    void restoresEveryFieldAtScopeEnd()
    {
        Global::m_scale = 1.0f;
        Global::m_currentsrtfile = QStringLiteral("/drafts/a.srt");
        Global::Isonelanguagesub = true;
        Global::m_config_StyleParam = StyleParam();
        // A copy is taken before the guard so the restored style can be compared with it after
        // track1's colour has changed.
        const StyleParam style = Global::m_config_StyleParam;
        // This local list only gives p_videolist a non-null address while it is guarded, and the
        // restore sets the pointer back to nullptr.
        QList<SubtitleEntry *> list;
        Global::p_videolist = nullptr;
        {
            GlobalGuard guard(Global::m_scale, Global::m_currentsrtfile, Global::Isonelanguagesub,
                              Global::m_config_StyleParam, Global::p_videolist);
            Global::m_scale = 2.5f;
            Global::m_currentsrtfile.clear();
            Global::Isonelanguagesub = false;
            Global::m_config_StyleParam.track1.fontcolor = QColor(Qt::red);
            Global::p_videolist = &list;
        }
        QCOMPARE(Global::m_scale, 1.0f);
        QCOMPARE(Global::m_currentsrtfile, QStringLiteral("/drafts/a.srt"));
        QVERIFY(Global::Isonelanguagesub);
        QVERIFY(Global::m_config_StyleParam == style);
        QVERIFY(!Global::p_videolist);
    }

    // A check that fails returns from the test function at once: the guard
    // still puts the value back, so the next test starts clean.
    void restoresOnAnEarlyReturn()
    {
        Global::m_scale = 1.0f;
        const auto check = [] {
            // The guard lives inside the lambda, so its destructor runs on whichever return is
            // taken.
            GlobalGuard guard(Global::m_scale);
            Global::m_scale = 3.0f;
            if (Global::m_scale > 2.0f)
                return false;
            Global::m_scale = 4.0f;
            return true;
        };
        QVERIFY(!check());
        QCOMPARE(Global::m_scale, 1.0f);
    }

    // A field saved twice ends as it was before the first guard.
    void nestedGuardsUnwindInOrder()
    {
        Global::m_scale = 1.0f;
        {
            GlobalGuard outer(Global::m_scale);
            Global::m_scale = 2.0f;
            {
                // The inner guard saves m_scale twice, and both copies hold 2.0, so restoring them
                // gives 2.0 whatever the order. The outer guard then brings back 1.0.
                GlobalGuard inner(Global::m_scale, Global::m_scale);
                Global::m_scale = 3.0f;
            }
            QCOMPARE(Global::m_scale, 2.0f);
        }
        QCOMPARE(Global::m_scale, 1.0f);
    }
};

CAPLUME_TEST_MAIN(TestGlobalGuard)
#include "tst_globalguard.moc"
