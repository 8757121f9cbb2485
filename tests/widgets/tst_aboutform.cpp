/*
 * Tests AboutForm's window: its texts from AppConfig and Global, its sizes at a scale of 1.5, the
 * update button, the site, e-mail and close buttons, and dragging the frameless window. A
 * UrlCatcher held for the test object's whole life takes every https address the form hands to
 * QDesktopServices. Clicks on links are therefore recorded instead of opening a browser, and init
 * empties that record before each test.
 */
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "core/appconfig.h"
#include "core/global.h"
#include "widgets/aboutform.h"

namespace {

using TestSupport::sendMouse;

} // namespace

class TestAboutForm : public QObject
{
    Q_OBJECT

private:
    // As a member, the handler is set before initTestCase and stays in place for every test.
    UrlCatcher m_urls{QStringLiteral("https")};

private slots:
    void initTestCase()
    {
        AppConfig config;
        config.productSite = QStringLiteral("https://www.example-maker.test/");
        config.supportEmail = QStringLiteral("help@example-maker.test");
        config.noticeLine = QStringLiteral("Example notice");
        // Installed once for all tests; the text checks below depend on these values.
        AppConfig::set(config);
    }

    void init()
    {
        m_urls.opened.clear();
    }

    void showsVersionSiteAndContact()
    {
        // The scale is 1.5 only while the form is built. The sizes below are those it took at
        // construction, and later tests build at 1.0.
        Global::m_scale = 1.5f;
        AboutForm about;
        Global::m_scale = 1.0f;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于产品"));
        QVERIFY(about.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(about.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("label_3"))->text(),
                 QStringLiteral("版本号: v ") + Global::m_version);
        // The site button shows the host without its scheme or trailing slash.
        QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("pushButton"))->text(),
                 QStringLiteral("www.example-maker.test"));
        QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("pushButton_2"))->text(),
                 QStringLiteral("help@example-maker.test"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("label_6"))->text(), QStringLiteral("Example notice"));
        QCOMPARE(about.size(), QSize(810, 552));
        QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("pushButton_tubiao2"))->size(), QSize(108, 108));
        QCOMPARE(about.findChild<QPushButton *>(QStringLiteral("pushButton_update"))->size(), QSize(240, 54));
    }

    void updateButtonHidesAndAsks()
    {
        AboutForm about;
        about.show();
        QSignalSpy spy(&about, &AboutForm::senddisplayUpgrade);
        // The owner may show the update dialog right away: the box is gone by then.
        bool hiddenWhenAsked = false;
        // The lambda records visibility at the moment the signal is emitted, not after the click
        // returns.
        connect(&about, &AboutForm::senddisplayUpgrade, this, [&] { hiddenWhenAsked = about.isHidden(); });
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("pushButton_update")), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QVERIFY(hiddenWhenAsked);
        // The update button hands no address to the desktop.
        QVERIFY(m_urls.opened.isEmpty());
    }

    void linksOpenTheSite()
    {
        AboutForm about;
        about.show();
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        // The address opened is the configured site without its trailing slash.
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example-maker.test"))});
        // The e-mail button has no action.
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
        QCOMPARE(m_urls.opened.size(), 1);
        QTest::mouseClick(about.findChild<QPushButton *>(QStringLiteral("pushButton_close")), Qt::LeftButton);
        // The close button leaves the form hidden.
        QVERIFY(!about.isVisible());
    }

    void dragStartsOnlyOnTheTitle_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title label") << "label" << true;
        QTest::newRow("product name") << "label_2" << false;
        QTest::newRow("version") << "label_3" << false;
    }

    void dragStartsOnlyOnTheTitle()
    {
        QFETCH(QString, where);
        QFETCH(bool, moves);
        AboutForm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // A known position makes the expected result after the drag 100+40, 100+25 = (140, 125).
        about.move(100, 100);
        QWidget *target = about.findChild<QWidget *>(where);
        // The centre of the child in form coordinates. The screen point is derived from the form's
        // own position.
        const QPoint local = target->mapTo(&about, target->rect().center());
        const QPoint global = about.pos() + local;
        sendMouse(&about, QEvent::MouseButtonPress, local, global);
        sendMouse(&about, QEvent::MouseMove, local + QPoint(40, 25), global + QPoint(40, 25));
        sendMouse(&about, QEvent::MouseButtonRelease, local + QPoint(40, 25), global + QPoint(40, 25));
        // Only a press on "label" moves the window by the drag offset; the other labels leave it
        // at (100, 100).
        QCOMPARE(about.pos(), moves ? QPoint(140, 125) : QPoint(100, 100));
    }
};

CAPLUME_TEST_MAIN(TestAboutForm)
#include "tst_aboutform.moc"
