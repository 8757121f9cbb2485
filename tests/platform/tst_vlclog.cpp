/*
 * Checks VlcLogFilter, which decides from a message key and a time whether a libVLC line is
 * written, and VlcLog::write, which sends libVLC messages through such a filter to Qt's debug
 * output. filter() feeds "key@ms" steps and compares each admit() answer with the row.
 * manyMessages() fills the filter with 20000 keys. writesThroughTheFilter() captures the debug
 * output by installing a temporary message handler around the writes.
 */
#include "platform/vlclog.h"
#include "tests/support/testsupport.h"

namespace {
// Holds only the debug lines that start with the libVLC prefix. Other output goes on to the
// handler that was installed before.
QStringList g_debugLines;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg && text.startsWith(QLatin1String("==========libvlc")))
        g_debugLines.append(text);
    else if (g_previous)
        g_previous(type, context, text);
}
} // namespace

// Which of libVLC's messages reach the debug output.
class TestVlcLog : public QObject
{
    Q_OBJECT

private slots:
    // "key@ms" steps, each with whether it is written.
    void filter_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("written");
        // The minute counts from the last written line: 0 and 60000 are written, 60001 is not, and
        // 120000 is written again.
        QTest::newRow("once a minute") << "a@0 a@10 a@59999 a@60000 a@60001 a@120000"
                                       << "1 0 0 1 0 1";
        QTest::newRow("distinct messages apart") << "a@0 b@5 a@6 c@7 b@8" << "1 1 0 1 0";
        // b@80000 is only 50000 after b@30000 and is dropped, while b@90000, 60000 after it, is
        // written.
        QTest::newRow("quiet messages come back") << "a@0 b@30000 a@70000 b@80000 b@90000"
                                                  << "1 1 1 0 1";
    }

    void filter()
    {
        QFETCH(QString, steps);
        QFETCH(QString, written);
        VlcLogFilter gate;
        const QStringList each = steps.split(QLatin1Char(' '));
        const QStringList want = written.split(QLatin1Char(' '));
        // The two strings must list the same number of steps, or the row fails before any checks.
        QCOMPARE(each.size(), want.size());
        for (int i = 0; i < each.size(); ++i) {
            const QStringList parts = each.at(i).split(QLatin1Char('@'));
            QCOMPARE(gate.admit(parts.at(0), parts.at(1).toLongLong()), want.at(i) == QLatin1String("1"));
        }
    }

    // Many distinct messages: the filter still answers, old ones are let go.
    void manyMessages()
    {
        VlcLogFilter gate;
        for (int i = 0; i < 20000; ++i)
            QVERIFY(gate.admit(QString::number(i), i * 10));
        // "19999" was admitted at 199990, only 10 ms earlier. "0", admitted at 0, is a minute gone
        // and is admitted again.
        QVERIFY(!gate.admit(QStringLiteral("19999"), 200000));
        QVERIFY(gate.admit(QStringLiteral("0"), 200000));
    }

    // The same message with other values is one message; each written line
    // holds the source and the whole text on one line.
    void writesThroughTheFilter()
    {
        g_previous = qInstallMessageHandler(collect);
        const char *format = "picture is too late to be displayed (missing %d ms)";
        // Two writes share a source and a format and differ only in the value, so the second is
        // filtered out. The same format from "alsa" counts as another message, which is why three
        // lines are expected.
        VlcLog::write("main", format, QStringLiteral("picture is too late to be displayed (missing 40 ms)"));
        VlcLog::write("main", format, QStringLiteral("picture is too late to be displayed (missing 90 ms)"));
        VlcLog::write("alsa", format, QStringLiteral("from elsewhere"));
        VlcLog::write("main", "other %s", QStringLiteral("other thing"));
        // The old handler is restored before the checks, so a failing check reports normally.
        qInstallMessageHandler(g_previous);
        QCOMPARE(g_debugLines.size(), 3);
        QVERIFY(g_debugLines.at(0).contains(QLatin1String("main")));
        QVERIFY(g_debugLines.at(0).endsWith(QLatin1String("(missing 40 ms)")));
        QVERIFY(g_debugLines.at(1).contains(QLatin1String("alsa")));
        QVERIFY(g_debugLines.at(2).endsWith(QLatin1String("other thing")));
    }
};

CAPLUME_TEST_MAIN(TestVlcLog)
#include "tst_vlclog.moc"
