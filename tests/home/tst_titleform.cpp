// The home title bar: menu entries, their look at each scale, the version,
// the user guide, the account dialog and the avatar.
#include "tests/support/testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

#include "core/appconfig.h"
#include "core/global.h"
#include "widgets/qmenubutton.h"
#include "widgets/pushbutton.h"
#include "home/titleform.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/urlcatcher.h"

namespace {

QAction *entry(QMenu *menu, const QString &text)
{
    // Matches the exact text, which in these menus starts with a space. Returns null when nothing
    // matches, and the tests call trigger on the result without checking it.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QByteArray png(const QColor &color)
{
    // A 40 by 40 single-colour PNG that the fake server serves as the avatar.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestTitleForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesEmitTheirSignals()
    {
        TitleForm title;
        QMenu *menu = title.menu();
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        // The order and the leading space of each text are part of the comparison.
        QCOMPARE(texts, QStringList({" 语言", " 帮助", " 关于产品", " 使用教程", " 双语字幕翻译", " 双语字幕合成"}));

        QSignalSpy help(&title, &TitleForm::sendhelp);
        QSignalSpy about(&title, &TitleForm::senddisplayAbout);
        QSignalSpy fanyi(&title, &TitleForm::sendfanyi);
        QSignalSpy hecheng(&title, &TitleForm::sendhecheng);
        entry(menu, QStringLiteral(" 帮助"))->trigger();
        entry(menu, QStringLiteral(" 关于产品"))->trigger();
        entry(menu, QStringLiteral(" 双语字幕翻译"))->trigger();
        entry(menu, QStringLiteral(" 双语字幕合成"))->trigger();
        QCOMPARE(help.count(), 1);
        QCOMPARE(about.count(), 1);
        QCOMPARE(fanyi.count(), 1);
        QCOMPARE(hecheng.count(), 1);

        // The language entries are there and do nothing.
        QMenu *language = title.languageMenu();
        QCOMPARE(language->actions().size(), 2);
        UrlCatcher urls(QStringLiteral("https"));
        entry(language, QStringLiteral(" 中文"))->trigger();
        entry(language, QStringLiteral(" English"))->trigger();
        // Triggering either language entry must emit none of the four signals, so the total stays
        // at 4, and must open no https link.
        QCOMPARE(help.count() + about.count() + fanyi.count() + hecheng.count(), 4);
        QVERIFY(urls.opened.isEmpty());
    }

    void userGuideOpensTheProductSitesPage()
    {
        UrlCatcher urls(QStringLiteral("https"));
        TitleForm title;
        entry(title.menu(), QStringLiteral(" 使用教程"))->trigger();
        QCOMPARE(urls.opened.size(), 1);
        // The guide address is the configured product site plus a fixed path, so it follows any
        // change to productSite.
        QCOMPARE(urls.opened.first().toString(),
                 AppConfig::current().productSite + QStringLiteral("/tutorial/kelo-user-guide/"));
    }

    void menuLookByScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("itemRule");
        // Item height and width are 24*scale and 124*scale, truncated; for example, 1.3 gives 31.2
        // and 161.2, so 31 and 161.
        QTest::newRow("1.0") << 1.0f << "rightarrow100.png" << "{height:24px;width:124px;border-radius:3px;color";
        QTest::newRow("1.25") << 1.25f << "rightarrow125.png" << "{height:30px;width:155px;border-radius:3px;color";
        // Scale 1.3 uses the arrow picture without a suffix, unlike the other three scales.
        QTest::newRow("1.3") << 1.3f << "rightarrow.png" << "{height:31px;width:161px;border-radius:3px;color";
        QTest::newRow("1.75") << 1.75f << "rightarrow175.png" << "{height:42px;width:217px;border-radius:3px;color";
    }

    void menuLookByScale()
    {
        QFETCH(float, scale);
        QFETCH(QString, arrow);
        QFETCH(QString, itemRule);
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = scale;
        TitleForm title;
        const QString sheet = title.menu()->styleSheet();
        // Both menus must carry the identical style sheet.
        QCOMPARE(title.languageMenu()->styleSheet(), sheet);
        QVERIFY(sheet.endsWith(QStringLiteral("QMenu::right-arrow{image: url(:/editor/subtitle/img/%1);}").arg(arrow)));
        QVERIFY2(sheet.contains(itemRule), qPrintable(sheet));
        QVERIFY(!sheet.contains(QStringLiteral("padding-right")));
        // Padding is int(6*scale), which is 6, 7, 7 and 10 for the four rows.
        QVERIFY(sheet.contains(QStringLiteral("padding:%1 %1 %1 %1;").arg(int(6 * scale))));
        QVERIFY(QFile::exists(QStringLiteral(":/editor/subtitle/img/") + arrow));
        // The login button is an int(28*scale) square: 28, 35, 36 and 49.
        QCOMPARE(title.findChild<QWidget *>(QStringLiteral("pushButton_login"))->size(),
                 QSize(int(28 * scale), int(28 * scale)));
    }

    void versionAndPictures()
    {
        TitleForm title;
        auto *version = TestSupport::child<QPushButton>(title, "pushButton_version");
        QCOMPARE(version->text(), QStringLiteral("3.5.38"));
        auto *menuButton = TestSupport::child<QMenuButton>(title, "pushButton");
        // The text ends with two spaces, and these are compared exactly.
        QCOMPARE(menuButton->text(), QStringLiteral("菜单  "));
        for (const char *picture : {"tubiao", "caidanbottom", "jiantou", "versionbottom", "login"})
            QVERIFY2(QFile::exists(QStringLiteral(":/first/svg/%1.png").arg(QLatin1String(picture))), picture);
        // The icon label must hold a loaded picture, not just name one.
        QVERIFY(!TestSupport::child<QLabel>(title, "label_tubiao")->pixmap(Qt::ReturnByValue).isNull());
    }

    void arrowOpensTheMenuUnderTheMenuButton()
    {
        TitleForm title;
        title.show();
        auto *menuButton = TestSupport::child<QMenuButton>(title, "pushButton");
        QPoint opened(-1, -1);
        // The zero-delay timer runs the next time events are processed; if the click opens the
        // menu in its own loop, that happens while the menu is shown. (-2,-2) means the menu was
        // not visible then; (-1,-1) means the timer never ran before the check.
        QTimer::singleShot(0, &title, [&] {
            opened = title.menu()->isVisible() ? title.menu()->pos() : QPoint(-2, -2);
            title.menu()->close();
        });
        TestSupport::child<QPushButton>(title, "pushButton_2")->click();
        // The expected spot is the menu button's bottom-left corner moved 5 pixels down, in screen
        // coordinates.
        QCOMPARE(opened, menuButton->mapToGlobal(QPoint(0, menuButton->height() + 5)));
    }

    void loginButtonWithoutAccountDialogDoesNothing()
    {
        TitleForm title;
        // Passes if the click returns without crashing when no account dialog has been set.
        TestSupport::child<PushButton>(title, "pushButton_login")->click();
    }

    void avatarFromTheAccountSite_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("shown");
        QTest::newRow("picture") << 200 << true;
        QTest::newRow("404") << 404 << false;
    }

    void avatarFromTheAccountSite()
    {
        QFETCH(int, status);
        QFETCH(bool, shown);
        GlobalGuard guard(Global::m_userphoto);
        FakeHttpServer server;
        // The server answers with the PNG and the row's status, so the 404 reply still carries
        // picture bytes.
        server.route("/face.png", FakeHttpServer::text(status, png(Qt::green), "image/png"));
        TitleForm title;
        auto *login = TestSupport::child<PushButton>(title, "pushButton_login");

        // Before m_userphoto names the server's address, asking for the photo sends nothing to it.
        title.recvuserphoto();
        QVERIFY(server.requests().isEmpty());

        Global::m_userphoto = server.url(QStringLiteral("/face.png"));
        title.recvuserphoto();
        // The checks right after the call require the fetch to have finished by the time
        // recvuserphoto returns.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(!login->photo().isNull(), shown);
        if (shown)
            QCOMPARE(login->photo().size(), QSize(28, 28));
        // The login.png border image stays in the style sheet whether or not a photo was set.
        QVERIFY(login->styleSheet().contains(QStringLiteral(":/first/svg/login.png")));

        title.recvlogout();
        QVERIFY(login->photo().isNull());
        // Logging out clears the photo and resets the style sheet to exactly the default login
        // image rule.
        QCOMPARE(login->styleSheet(), QStringLiteral("QPushButton{border-image: url(:/first/svg/login.png);"
                                                     "color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    }
};

CAPLUME_TEST_MAIN(TestTitleForm)
#include "tst_titleform.moc"
