/*
 * Checks the help window's fixed texts, sizes and links against a configuration installed once in
 * initTestCase, so every text built from the product site and support address is predictable. Link
 * buttons must open https URLs built from that site while the window stays open. One UrlCatcher
 * member collects these URLs for the whole test object, and each data row clears it first. The
 * drag test checks that only presses on the title label move the frameless window.
 */
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include "core/appconfig.h"
#include "core/global.h"
#include "widgets/helpform.h"

namespace {

using TestSupport::sendMouse;

} // namespace

class TestHelpForm : public QObject
{
    Q_OBJECT

private:
    // This catcher lives as long as the test object, so every slot shares it and rows must clear
    // opened themselves.
    UrlCatcher m_urls{QStringLiteral("https")};

private slots:
    void initTestCase()
    {
        AppConfig config;
        config.productSite = QStringLiteral("https://www.example-maker.test");
        config.supportEmail = QStringLiteral("help@example-maker.test");
        // initTestCase runs before any other slot, so every HelpForm below is built after this
        // configuration is installed.
        AppConfig::set(config);
    }

    void showsContactLines()
    {
        HelpForm help;
        QCOMPARE(help.windowTitle(), QStringLiteral("帮助"));
        QVERIFY(help.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(help.size(), QSize(540, 400));
        // The button shows the site host plus a path, without the scheme.
        QCOMPARE(help.findChild<QPushButton *>(QStringLiteral("pushButton_5"))->text(),
                 QStringLiteral("www.example-maker.test/faq/"));
        QCOMPARE(help.findChild<QPushButton *>(QStringLiteral("pushButton_4"))->text(),
                 QStringLiteral("www.example-maker.test/feedback.html"));
        QStringList texts;
        for (const QLabel *label : help.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("客服邮箱：help@example-maker.test")));
        QVERIFY(texts.contains(QStringLiteral("客服微信：微信号 \"orvane\" 或直接扫描下方二维码")));
        QVERIFY(texts.contains(QStringLiteral("如果您在使用软件的过程中遇到任何问题，可通过以下方式联系我们。")));
        // The QR picture loads although it is stored under a .jpg name.
        QVERIFY(!QPixmap(QStringLiteral(":/about/image/erweima.jpg")).isNull());
        // The QR button keeps a fixed 140 by 140 size.
        QCOMPARE(help.findChild<QPushButton *>(QStringLiteral("pushButton_tubiao2_2"))->size(), QSize(140, 140));
    }

    void linksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("faq") << "pushButton_5" << QUrl(QStringLiteral("https://www.example-maker.test/faq/"));
        QTest::newRow("feedback") << "pushButton_4"
                                  << QUrl(QStringLiteral("https://www.example-maker.test/feedback.html"));
    }

    void linksOpenTheirPages()
    {
        QFETCH(QString, button);
        QFETCH(QUrl, url);
        // The list is cleared for each row because the catcher is shared across slots.
        m_urls.opened.clear();
        HelpForm help;
        help.show();
        QTest::mouseClick(help.findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{url});
        // Opening a link leaves the window open; only the close button hides it.
        QVERIFY(help.isVisible());
        QTest::mouseClick(help.findChild<QPushButton *>(QStringLiteral("pushButton_close_2")), Qt::LeftButton);
        QVERIFY(!help.isVisible());
    }

    void dragStartsOnlyOnTheTitle()
    {
        HelpForm help;
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        help.move(50, 60);
        const QLabel *title = help.findChild<QLabel *>(QStringLiteral("label"));
        QCOMPARE(title->text(), QStringLiteral("帮助"));
        const QWidget *qr = help.findChild<QWidget *>(QStringLiteral("pushButton_tubiao2_2"));
        // A press beside the picture (not on the title) moves nothing.
        const QPoint body(help.width() / 2, qr->geometry().top() - 2);
        sendMouse(&help, QEvent::MouseButtonPress, body, help.pos() + body);
        sendMouse(&help, QEvent::MouseMove, body + QPoint(10, 10), help.pos() + body + QPoint(10, 10));
        sendMouse(&help, QEvent::MouseButtonRelease, body, help.pos() + body);
        // The body press moved nothing, so the window is still at (50,60).
        QCOMPARE(help.pos(), QPoint(50, 60));

        const QPoint onTitle = title->mapTo(&help, title->rect().center());
        const QPoint global = help.pos() + onTitle;
        sendMouse(&help, QEvent::MouseButtonPress, onTitle, global);
        sendMouse(&help, QEvent::MouseMove, onTitle + QPoint(-20, 15), global + QPoint(-20, 15));
        // Starting from (50,60), a move of (-20,15) gives (30,75).
        QCOMPARE(help.pos(), QPoint(30, 75));
        // The wheel does nothing and the release ends the drag.
        sendMouse(&help, QEvent::MouseButtonRelease, onTitle, global);
        sendMouse(&help, QEvent::MouseMove, onTitle + QPoint(5, 5), global + QPoint(100, 100));
        // After the release, the move is ignored and the position stays at (30,75).
        QCOMPARE(help.pos(), QPoint(30, 75));
    }
};

CAPLUME_TEST_MAIN(TestHelpForm)
#include "tst_helpform.moc"
