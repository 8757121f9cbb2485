/*
 * Exercises the editor's top title bar. It covers the declared signals and their order, the main
 * and export menus and what each entry emits, the window buttons, and the style sheets that follow
 * Global::m_scale. It also covers the login and empty-timeline gates on exports, the autosave
 * mark, the avatar fetched from a local fake HTTP server, and the log export with its file copy.
 * Menus are walked by text paths where '>' enters a submenu and brackets name a widget entry by
 * its CustomerActionForm info. ModalAnswerer answers dialogs from a timer, so code that runs them
 * modally can be driven on the same thread.
 */
#include "tests/support/testsupport.h"
#include "tests/support/urlcatcher.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QWidgetAction>

#include <functional>
#include <memory>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/startup.h"
#include "core/subtitleentry.h"
#include "widgets/qmenubutton.h"
#include "editor/topeditorform.h"
#include "widgets/customeractionform.h"
#include "account/logindialog.h"
#include "widgets/pushbutton.h"
#include "widgets/tip2dialog.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/globalguard.h"
#include "tests/support/scriptedprompts.h"

// Registers FakeHttpServer::Reply as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(FakeHttpServer::Reply)

namespace {

// The login button stylesheet expected with or without an avatar; the picture is read through
// PushButton::photo(), so this string does not change when one is shown.
const QString kLoginStyle = QStringLiteral(
    "QPushButton{border-image: url(:/editor/image/top/login.png);color:#b2b2b2;}QPushButton:focus{outline: none;}");

// Answers the modal dialogs that the title bar runs.
class ModalAnswerer : public QObject
{
public:
    // Already means a login is in place and no login dialog should run. LogsIn makes the dialog
    // report a user. StaysOut closes it with nobody logged in.
    enum class Login { Already, LogsIn, StaysOut };

    explicit ModalAnswerer(Login login)
        : m_login(login)
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::tick);
        // Timers also fire inside the nested event loop of a modal dialog, so polling every 5 ms
        // reaches dialogs that block the test's own call.
        m_timer.start(5);
    }

    // Counts the login dialogs seen, keeps the keepOpen flag of the last one, and collects the
    // text of each Tip2Dialog in the order shown.
    int loginRuns = 0;
    bool keepOpenAtRun = false;
    QStringList tips;

private:
    // Only the active, visible modal is answered. A login dialog is rejected only if reporting a
    // user did not already hide it. Tips are recorded then rejected, and any other modal is closed
    // so a test does not stall on it.
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *login = qobject_cast<LoginDialog *>(modal)) {
            ++loginRuns;
            keepOpenAtRun = login->keepOpen();
            if (m_login == Login::LogsIn)
                login->reportUser(QString(), QStringLiteral("someone"), QStringLiteral("openid-7"));
            if (login->isVisible())
                login->reject();
        } else if (auto *tip = qobject_cast<Tip2Dialog *>(modal)) {
            tips.append(tip->text());
            tip->reject();
        } else {
            modal->close();
        }
    }

    Login m_login;
    QTimer m_timer;
};

// Records every signal the title bar declares.
class SignalLog
{
public:
    // Walks only the methods TopEditorForm declares itself, starting at methodOffset. It spies on
    // each signal through its string signature, with '2' being the prefix that the SIGNAL() macro
    // puts before a signature.
    explicit SignalLog(TopEditorForm *top)
    {
        const QMetaObject *mo = &TopEditorForm::staticMetaObject;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(m.name(), std::make_unique<QSignalSpy>(top, "2" + m.methodSignature()));
        }
    }

    // Gives one name per emission, grouped in declaration order rather than time order; the tests
    // expect at most one signal, so order does not matter to them.
    QStringList emitted() const
    {
        QStringList out;
        for (const auto &spy : m_spies) {
            for (int i = 0; i < spy.second->count(); ++i)
                out.append(QString::fromLatin1(spy.first));
        }
        return out;
    }

private:
    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

// Flattens a menu into text paths. Submenu entries become 'parent>child', widget entries become
// their CustomerActionForm info in brackets, and plain actions their text.
QStringList describe(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions()) {
        if (action->menu()) {
            for (const QString &inner : describe(action->menu()))
                out.append(action->text() + QLatin1Char('>') + inner);
        } else if (auto *wa = qobject_cast<QWidgetAction *>(action)) {
            out.append(QLatin1Char('[') + qobject_cast<CustomerActionForm *>(wa->defaultWidget())->info()
                       + QLatin1Char(']'));
        } else {
            out.append(action->text());
        }
    }
    return out;
}

// The action of a path like " 导入> 导入音视频" or "[ 自动生成字幕]".
QAction *findEntry(QMenu *menu, const QString &path)
{
    // section splits at the first '>': a path like ' 导出> SRT 字幕' gives head ' 导出' and rest ' SRT
    // 字幕', and a path without '>' leaves rest empty.
    const QString head = path.section(QLatin1Char('>'), 0, 0);
    const QString rest = path.section(QLatin1Char('>'), 1);
    for (QAction *action : menu->actions()) {
        if (auto *wa = qobject_cast<QWidgetAction *>(action)) {
            if (QLatin1Char('[') + qobject_cast<CustomerActionForm *>(wa->defaultWidget())->info()
                    + QLatin1Char(']')
                == head)
                return action;
        } else if (action->text() == head) {
            // A matching text with more path left descends into that action's submenu; with
            // nothing left the action itself is the answer.
            return rest.isEmpty() ? action : findEntry(action->menu(), rest);
        }
    }
    // No entry at this level matches the head.
    return nullptr;
}

// Widget entries are clicked on their widget as a user would click them; plain actions are
// triggered.
void activate(QAction *action)
{
    if (auto *wa = qobject_cast<QWidgetAction *>(action))
        QTest::mouseClick(wa->defaultWidget(), Qt::LeftButton);
    else
        action->trigger();
}

// The menu attached to the main menu button; the export button's menu comes from the next helper
// in the same way.
QMenu *mainMenu(TopEditorForm &top)
{
    return top.findChild<QMenuButton *>(QStringLiteral("pushButton_candan"))->getmenu();
}

QMenu *exportMenu(TopEditorForm &top)
{
    return top.findChild<QMenuButton *>(QStringLiteral("pushButton_daochu"))->getmenu();
}

PushButton *loginButton(TopEditorForm &top)
{
    return top.findChild<PushButton *>(QStringLiteral("pushButton_login"));
}

// A 30x30 magenta PNG built in memory to serve as an avatar; when shown it is expected at 20x20.
QByteArray pngBytes()
{
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing parent folders first. Returns true only if the file opens and every byte is
// written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

using TestSupport::readBytes;

} // namespace

class TestTopEditor : public QObject
{
    Q_OBJECT
private:
    // Holds draft.srt for the whole run. m_cues points at m_cue, so Global::p_videolist can show
    // one cue without owning it.
    QTemporaryDir m_dir;
    QString m_draftSrt;
    SubtitleEntry m_cue;
    QList<SubtitleEntry *> m_cues{&m_cue}; // the timeline holds a cue

private Q_SLOTS:
    // The draft exists before any test, so init can point Global::m_currentsrtfile at a real file.
    void initTestCase()
    {
        m_draftSrt = m_dir.filePath(QStringLiteral("draft.srt"));
        QVERIFY(writeFile(m_draftSrt, "1\n00:00:01,000 --> 00:00:02,000\nhi\n"));
    }

    void cleanupTestCase()
    {
        // p_videolist points into this object, so it is cleared before the object is destroyed.
        Global::p_videolist = nullptr;
    }

    // Baseline for every test: scale 1, a logged-in openid, no photo, an existing draft, one held
    // cue, no last folder, and a Desktop path inside the temporary folder that ends in '/'.
    void init()
    {
        Global::m_scale = 1.0f;
        Global::m_openid = QStringLiteral("openid-1");
        Global::m_userphoto.clear();
        Global::m_currentsrtfile = m_draftSrt;
        Global::p_videolist = &m_cues;
        Global::lastOpenPath.clear();
        Global::desktopPath = m_dir.filePath(QStringLiteral("Desktop")) + QLatin1Char('/');
    }

    // Pins every signal signature and the order of declaration, so an added, renamed or reordered
    // signal fails here first.
    void signalsInDeclaredOrder()
    {
        QStringList names;
        const QMetaObject *mo = &TopEditorForm::staticMetaObject;
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                names.append(QString::fromLatin1(mo->method(i).methodSignature()));
        }
        QCOMPARE(names, (QStringList{"sendautosubtitle()", "sendclose()", "sendmax()", "sendmin()",
                                     "sendopenvideo()", "sendopensubtitle()", "senddopensubtitle()",
                                     "sendsavexml()", "sendsavetxt()", "sendsavesrt()", "sendsavevideo()",
                                     "sendabout()", "sendundo()", "sendredo()", "sendfanyi()", "sendhelp()",
                                     "sendhecheng()"}));
    }

    // Entry texts carry leading spaces, and the video entry a trailing one too, so findEntry paths
    // must match them exactly. Undo and redo carry the platform's standard shortcuts. The three
    // submenus and the export menu share subMenuStyleSheet, and an export widget entry is 24
    // pixels tall at scale 1.
    void menusTextsAndOrder()
    {
        TopEditorForm top;
        QCOMPARE(describe(mainMenu(top)),
                 (QStringList{" 导入> 导入音视频", " 导入> 导入单语字幕文件", " 导入> 导入双语字幕文件",
                              " 导出> 视频 ", " 导出> XML+PNG序列", " 导出> SRT 字幕", " 导出> TXT 字幕",
                              "[ 自动生成字幕]", "[ 双语字幕翻译]", " 语言> 中文", " 语言> English",
                              " 双语字幕合成", " 帮助", " 关于产品", " 使用教程", " 撤销", " 恢复", " 导出日志"}));
        QCOMPARE(describe(exportMenu(top)),
                 (QStringList{"[ 视频 ]", "[ XML+PNG序列]", "[ SRT 字幕]", "[ TXT 字幕]"}));
        QCOMPARE(findEntry(mainMenu(top), " 撤销")->shortcut(), QKeySequence(QKeySequence::Undo));
        QCOMPARE(findEntry(mainMenu(top), " 恢复")->shortcut(), QKeySequence(QKeySequence::Redo));
        for (const char *sub : {" 导入", " 导出", " 语言"})
            QCOMPARE(findEntry(mainMenu(top), sub)->menu()->styleSheet(), TopEditorForm::subMenuStyleSheet());
        QCOMPARE(exportMenu(top)->styleSheet(), TopEditorForm::subMenuStyleSheet());
        auto *entry = qobject_cast<QWidgetAction *>(findEntry(exportMenu(top), "[ SRT 字幕]"))->defaultWidget();
        QCOMPARE(entry->height(), 24);
    }

    // Each row names a menu path and the single signal it must emit, or empty when it emits none;
    // the last four rows reach the same exports through the export button's menu.
    void entriesEmit_data()
    {
        QTest::addColumn<bool>("exportButton");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("signal");
        QTest::newRow("import video") << false << " 导入> 导入音视频" << "sendopenvideo";
        QTest::newRow("import single") << false << " 导入> 导入单语字幕文件" << "sendopensubtitle";
        QTest::newRow("import double") << false << " 导入> 导入双语字幕文件" << "senddopensubtitle";
        QTest::newRow("export video") << false << " 导出> 视频 " << "sendsavevideo";
        QTest::newRow("export xml") << false << " 导出> XML+PNG序列" << "sendsavexml";
        QTest::newRow("export srt") << false << " 导出> SRT 字幕" << "sendsavesrt";
        QTest::newRow("export txt") << false << " 导出> TXT 字幕" << "sendsavetxt";
        QTest::newRow("auto subtitles") << false << "[ 自动生成字幕]" << "sendautosubtitle";
        QTest::newRow("translate") << false << "[ 双语字幕翻译]" << "sendfanyi";
        QTest::newRow("chinese is inert") << false << " 语言> 中文" << "";
        QTest::newRow("english is inert") << false << " 语言> English" << "";
        QTest::newRow("merge") << false << " 双语字幕合成" << "sendhecheng";
        QTest::newRow("help") << false << " 帮助" << "sendhelp";
        QTest::newRow("about") << false << " 关于产品" << "sendabout";
        QTest::newRow("tutorial") << false << " 使用教程" << "";
        QTest::newRow("undo") << false << " 撤销" << "sendundo";
        QTest::newRow("redo") << false << " 恢复" << "sendredo";
        QTest::newRow("log") << false << " 导出日志" << "";
        QTest::newRow("button video") << true << "[ 视频 ]" << "sendsavevideo";
        QTest::newRow("button xml") << true << "[ XML+PNG序列]" << "sendsavexml";
        QTest::newRow("button srt") << true << "[ SRT 字幕]" << "sendsavesrt";
        QTest::newRow("button txt") << true << "[ TXT 字幕]" << "sendsavetxt";
    }

    // init leaves a logged-in user and one held cue, so the export entries pass their gates and
    // emit without any dialog.
    void entriesEmit()
    {
        QFETCH(bool, exportButton);
        QFETCH(QString, path);
        QFETCH(QString, signal);
        UrlCatcher catcher(QStringLiteral("https"));
        ScriptedPrompts prompts;
        TopEditorForm top;
        SignalLog log(&top);
        QAction *action = findEntry(exportButton ? exportMenu(top) : mainMenu(top), path);
        QVERIFY(action);
        activate(action);
        QCOMPARE(log.emitted(), signal.isEmpty() ? QStringList() : QStringList{signal});
        // The tutorial entry alone opens a page: the configured product site with the tutorial
        // path appended. The catcher records every https URL opened, and any other entry must
        // leave it empty.
        if (path == QStringLiteral(" 使用教程")) {
            QCOMPARE(catcher.opened, QList<QUrl>{QUrl(AppConfig::current().productSite
                                                      + QStringLiteral("/tutorial/kelo-user-guide/"))});
        } else {
            QVERIFY(catcher.opened.isEmpty());
        }
    }

    void windowButtonsEmit_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("signal");
        QTest::newRow("close") << "pushButton_close" << "sendclose";
        QTest::newRow("max") << "pushButton_max" << "sendmax";
        QTest::newRow("min") << "pushButton_min" << "sendmin";
    }

    void windowButtonsEmit()
    {
        QFETCH(QString, button);
        QFETCH(QString, signal);
        TopEditorForm top;
        SignalLog log(&top);
        top.findChild<QPushButton *>(button)->click();
        QCOMPARE(log.emitted(), QStringList{signal});
    }

    // The arrow button must open the main menu 5 pixels below the bottom-left corner of the menu
    // button. The timer reads the position while the menu is up and closes it, so the click can
    // return.
    void arrowOpensTheMainMenu()
    {
        TopEditorForm top;
        top.resize(1000, 38);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        auto *menuButton = top.findChild<QMenuButton *>(QStringLiteral("pushButton_candan"));
        QPoint opened;
        QTimer::singleShot(50, &top, [&] {
            opened = menuButton->getmenu()->isVisible() ? menuButton->getmenu()->pos() : QPoint(-1, -1);
            menuButton->getmenu()->close();
        });
        top.findChild<QPushButton *>(QStringLiteral("pushButton_jiantou"))->click();
        QCOMPARE(opened, menuButton->mapToGlobal(QPoint(0, menuButton->height() + 5)));
    }

    // mainMenuStyleSheet picks an arrow picture per scale: 1.0, 1.25, 1.5 and 1.75 each have their
    // own and any other scale falls back to rightarrow.png. Item sizes truncate base values times
    // the scale: at 1.1, height 24 gives 26.4 -> 26, width 124 gives 136.4 -> 136, and radius 3
    // gives 3.3 -> 3. At 2.0 the radius becomes 6.
    void arrowPictureByScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<QString>("arrow");
        QTest::addColumn<QString>("itemRule");
        QTest::newRow("1.0") << 1.0f << "rightarrow100.png" << "height:24px;width:124px;border-radius:3px;";
        QTest::newRow("1.25") << 1.25f << "rightarrow125.png" << "height:30px;width:155px;border-radius:3px;";
        QTest::newRow("1.5") << 1.5f << "rightarrow150.png" << "height:36px;width:186px;border-radius:4px;";
        QTest::newRow("1.75") << 1.75f << "rightarrow175.png" << "height:42px;width:217px;border-radius:5px;";
        QTest::newRow("1.1") << 1.1f << "rightarrow.png" << "height:26px;width:136px;border-radius:3px;";
        QTest::newRow("2.0") << 2.0f << "rightarrow.png" << "height:48px;width:248px;border-radius:6px;";
    }

    void arrowPictureByScale()
    {
        QFETCH(float, scale);
        QFETCH(QString, arrow);
        QFETCH(QString, itemRule);
        const QString style = TopEditorForm::mainMenuStyleSheet(scale);
        QVERIFY(style.endsWith(QStringLiteral("QMenu::right-arrow{image: url(:/editor/subtitle/img/%1);}").arg(arrow)));
        QVERIFY(style.contains(itemRule));
        QVERIFY(QFile::exists(QStringLiteral(":/editor/subtitle/img/") + arrow));

        // The guard scopes this row's change to Global::m_scale. A form built at that scale must
        // use the same sheet and be 38 times the scale high, truncated.
        GlobalGuard guard(Global::m_scale);
        Global::m_scale = scale;
        TopEditorForm top;
        QCOMPARE(mainMenu(top)->styleSheet(), style);
        QCOMPARE(top.height(), int(38 * scale));
    }

    // Login state x draft file x cues in memory x export kind, and the
    // automatic subtitles. Only the cues decide: a draft file that the
    // autosave could not write never blocks an export.
    void gates_data()
    {
        QTest::addColumn<int>("login");
        QTest::addColumn<bool>("draftExists");
        QTest::addColumn<bool>("cuesHeld");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("timelineChecked");

        // Three login states times draft present or missing times cues held or none times four
        // export kinds gives 48 rows, plus one auto-subtitle row per login state: 51 rows in all.
        const struct
        {
            const char *name;
            ModalAnswerer::Login login;
        } logins[] = {{"logged in", ModalAnswerer::Login::Already},
                      {"logs in", ModalAnswerer::Login::LogsIn},
                      {"stays out", ModalAnswerer::Login::StaysOut}};
        const struct
        {
            const char *entry;
            const char *signal;
            // checked says whether an empty timeline blocks this kind; video export and automatic
            // subtitles are not checked.
            bool checked;
        } kinds[] = {{"[ SRT 字幕]", "sendsavesrt", true},
                     {"[ TXT 字幕]", "sendsavetxt", true},
                     {"[ XML+PNG序列]", "sendsavexml", true},
                     {"[ 视频 ]", "sendsavevideo", false}};
        for (const auto &login : logins) {
            for (bool exists : {true, false}) {
                for (bool cues : {true, false}) {
                    for (const auto &kind : kinds) {
                        QTest::addRow("%s, draft %s, cues %s, %s", login.name, exists ? "present" : "missing",
                                      cues ? "held" : "none", kind.signal)
                            << int(login.login) << exists << cues << QString::fromUtf8(kind.entry)
                            << QString::fromLatin1(kind.signal) << kind.checked;
                    }
                }
            }
            QTest::addRow("%s, auto subtitles", login.name)
                << int(login.login) << false << false << QStringLiteral("[ 自动生成字幕]")
                << QStringLiteral("sendautosubtitle") << false;
        }
    }

    // Sets up one row's shared state, gives the bar a login dialog and lets ModalAnswerer answer
    // whatever runs during activation. A login dialog must run once unless already logged in, and
    // never in keep-open mode. The empty-timeline tip must appear only for checked kinds without
    // cues. The signal must fire only when a user is logged in by the end and no tip was shown.
    void gates()
    {
        QFETCH(int, login);
        QFETCH(bool, draftExists);
        QFETCH(bool, cuesHeld);
        QFETCH(QString, entry);
        QFETCH(QString, signal);
        QFETCH(bool, timelineChecked);
        const auto state = ModalAnswerer::Login(login);
        // Any state but Already drops the openid, so the bar finds nobody logged in.
        if (state != ModalAnswerer::Login::Already)
            Global::m_openid.clear();
        // The missing draft is a path never created, so the rows prove the draft file plays no
        // part in the gate.
        Global::m_currentsrtfile = draftExists ? m_draftSrt : m_dir.filePath(QStringLiteral("none.srt"));
        SubtitleEntry held;
        QList<SubtitleEntry *> cues;
        if (cuesHeld)
            cues << &held;
        Global::p_videolist = &cues;

        LoginDialog dialog;
        TopEditorForm top;
        top.setLoginDialog(&dialog);
        SignalLog log(&top);
        ModalAnswerer answerer(state);
        QMenu *menu = entry.startsWith(QStringLiteral("[ 自动")) ? mainMenu(top) : exportMenu(top);
        activate(findEntry(menu, entry));
        // Restored at once, because cues is local to this slot.
        Global::p_videolist = &m_cues;

        QCOMPARE(answerer.loginRuns, state == ModalAnswerer::Login::Already ? 0 : 1);
        QVERIFY(!answerer.keepOpenAtRun);
        const bool tipShown = timelineChecked && !cuesHeld;
        QCOMPARE(answerer.tips, tipShown ? QStringList{TopEditorForm::kEmptyTimelineText} : QStringList());
        const bool emits = state != ModalAnswerer::Login::StaysOut && !tipShown;
        QCOMPARE(log.emitted(), emits ? QStringList{signal} : QStringList());
        // Logging in fills m_openid, and staying out leaves it empty.
        QCOMPARE(Global::m_openid.isEmpty(), state == ModalAnswerer::Login::StaysOut);
    }

    void emptyTimelineText()
    {
        QCOMPARE(TopEditorForm::kEmptyTimelineText,
                 QStringLiteral("无法导出，时间线为空,\n时间线上没有字幕无法导出，请导入字幕再重试."));
    }

    // Without a dialog the login button does nothing. With one it opens the dialog in keep-open
    // mode, so a reported user leaves it visible, fills Global::m_openid and switches its title to
    // the account title.
    void loginButtonKeepsTheDialogOpen()
    {
        Global::m_openid.clear();
        LoginDialog dialog;
        TopEditorForm top;
        bool stayedOpen = false;
        bool keepOpen = false;
        // Runs inside the dialog's modal loop: it reads keepOpen, reports a user, notes whether
        // the dialog stayed visible, then rejects it so the click returns.
        QTimer::singleShot(30, &dialog, [&] {
            keepOpen = dialog.keepOpen();
            dialog.reportUser(QString(), QStringLiteral("someone"), QStringLiteral("openid-9"));
            stayedOpen = dialog.isVisible();
            dialog.reject();
        });
        top.findChild<QPushButton *>(QStringLiteral("pushButton_login"))->click(); // no dialog yet: nothing
        top.setLoginDialog(&dialog);
        top.findChild<QPushButton *>(QStringLiteral("pushButton_login"))->click();
        QVERIFY(keepOpen);
        QVERIFY(stayedOpen);
        QCOMPARE(Global::m_openid, QStringLiteral("openid-9"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("账户信息"));
    }

    // The account dialog: a report while hidden fills the login fields and
    // keeps it hidden; a logout empties them and forgets keep-open.
    void accountDialogReports()
    {
        Global::m_openid.clear();
        LoginDialog dialog;
        QSignalSpy photo(&dialog, &LoginDialog::senduserphoto);
        QSignalSpy logout(&dialog, &LoginDialog::sendlogout);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
        QVERIFY(!dialog.keepOpen());

        dialog.reportUser(QStringLiteral("https://cdn.example/me.png"), QStringLiteral("a@b"), QStringLiteral("id-1"));
        QCOMPARE(photo.count(), 1);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Global::m_userphoto, QStringLiteral("https://cdn.example/me.png"));
        QCOMPARE(Global::m_username, QStringLiteral("a@b"));
        QCOMPARE(Global::m_openid, QStringLiteral("id-1"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("账户信息"));

        dialog.setKeepOpen();
        dialog.reportLogout();
        QCOMPARE(logout.count(), 1);
        QVERIFY(Global::m_openid.isEmpty() && Global::m_userphoto.isEmpty() && Global::m_username.isEmpty());
        QVERIFY(!dialog.keepOpen());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("登录"));
    }

    void maximisePicture_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QString>("picture");
        QTest::newRow("maximised") << true << "max.png";
        QTest::newRow("normal") << false << "max1.png";
    }

    // Calling with the opposite value first makes the second call a real change; maximised shows
    // max.png and normal shows max1.png.
    void maximisePicture()
    {
        QFETCH(bool, maximised);
        QFETCH(QString, picture);
        TopEditorForm top;
        top.setmaximage(!maximised);
        top.setmaximage(maximised);
        QCOMPARE(top.findChild<QPushButton *>(QStringLiteral("pushButton_max"))->styleSheet(),
                 QStringLiteral("QPushButton{border-image: url(:/editor/image/top/%1);color:#b2b2b2;}"
                                "QPushButton:focus{outline: none;}")
                     .arg(picture));
        QVERIFY(QFile::exists(QStringLiteral(":/editor/image/top/") + picture));
    }

    // recvautosave shows its text in label_2, and the hide and show calls toggle the label and the
    // mark together.
    void autosaveIndicator()
    {
        TopEditorForm top;
        auto *label = top.findChild<QLabel *>(QStringLiteral("label_2"));
        auto *mark = top.findChild<QPushButton *>(QStringLiteral("pushButton_duihao"));
        top.recvautosave(QStringLiteral("12:00:10 自动保存成功"));
        QCOMPARE(label->text(), QStringLiteral("12:00:10 自动保存成功"));
        top.hideAutosaveState();
        QVERIFY(label->isHidden() && mark->isHidden());
        top.showAutosaveState();
        QVERIFY(!label->isHidden() && !mark->isHidden());
    }

    // The mark beside the text says how the last save went; an empty text
    // (a draft just opened) carries the tick.
    void autosaveMarkFollowsTheResult_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("picture");
        const QString saved = QStringLiteral("12:00:10 自动保存成功");
        const QString failed = QStringLiteral("12:00:20 自动保存失败");
        QTest::newRow("saved") << QStringList{saved} << "duihao.png";
        QTest::newRow("failed") << QStringList{failed} << "chahao.png";
        QTest::newRow("failed after a save") << QStringList{saved, failed} << "chahao.png";
        QTest::newRow("saved after a failure") << QStringList{failed, saved} << "duihao.png";
        QTest::newRow("cleared after a failure") << QStringList{failed, QString()} << "duihao.png";
    }

    // Only the last text decides the mark: a failure text gives chahao.png, while a success text
    // or an empty one gives duihao.png. The label shows that last text.
    void autosaveMarkFollowsTheResult()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, picture);
        TopEditorForm top;
        for (const QString &text : texts)
            top.recvautosave(text);
        QCOMPARE(top.findChild<QLabel *>(QStringLiteral("label_2"))->text(), texts.last());
        QCOMPARE(top.findChild<QPushButton *>(QStringLiteral("pushButton_duihao"))->styleSheet(),
                 QStringLiteral("QPushButton{border-image: url(:/editor/image/top/%1);color:#b2b2b2;}"
                                "QPushButton:focus{outline: none;}")
                     .arg(picture));
        const QImage image(QStringLiteral(":/editor/image/top/") + picture);
        QVERIFY(!image.isNull());
        // The failure picture must differ in content from the tick, not only in its name.
        QVERIFY(image != QImage(QStringLiteral(":/editor/image/top/duihao.png"))
                || picture == QLatin1String("duihao.png"));
    }

    // For each listed button the first url must be an existing resource path starting ':/', and
    // the button takes no focus and shows the pointing hand. The version button shows
    // Global::m_version as its text.
    void everyPictureExists()
    {
        TopEditorForm top;
        const QRegularExpression url(QStringLiteral("url\\((:/[^)]+)\\)"));
        for (const char *name : {"pushButton_tubiao", "pushButton_candan", "pushButton_jiantou", "pushButton_duihao",
                                 "pushButton_version", "pushButton_login", "pushButton_daochu", "pushButton_min",
                                 "pushButton_max", "pushButton_close"}) {
            auto *button = top.findChild<QPushButton *>(QLatin1String(name));
            const QRegularExpressionMatch match = url.match(button->styleSheet());
            QVERIFY2(match.hasMatch(), name);
            QVERIFY2(QFile::exists(match.captured(1)), qPrintable(match.captured(1)));
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        }
        QVERIFY(QFile::exists(QStringLiteral(":/editor/image/top/daochutubiao.png")));
        QVERIFY(QFile::exists(QStringLiteral(":/login/image/bottom1.png")));
        QCOMPARE(top.findChild<QPushButton *>(QStringLiteral("pushButton_version"))->text(), Global::m_version);
    }

    // A photo is shown only for a 200 reply whose body decodes as an image. An empty body, bytes
    // that only begin like a PNG, and a 404 carrying a valid PNG all show none.
    void avatar_data()
    {
        QTest::addColumn<FakeHttpServer::Reply>("reply");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << FakeHttpServer::text(200, pngBytes(), "image/png") << true;
        QTest::newRow("empty 200") << FakeHttpServer::text(200, "") << false;
        QTest::newRow("garbage") << FakeHttpServer::text(200, "\x89PNG but not really") << false;
        QTest::newRow("404") << FakeHttpServer::text(404, pngBytes(), "image/png") << false;
    }

    // The photo is checked right after recvuserphoto, so the fetch has finished when the slot
    // returns. A shown photo is 20x20, recvlogout clears it, and the stylesheet never changes.
    void avatar()
    {
        QFETCH(FakeHttpServer::Reply, reply);
        QFETCH(bool, shown);
        FakeHttpServer server;
        server.route("/me.png", reply);
        TopEditorForm top;
        PushButton *button = loginButton(top);
        Global::m_userphoto = server.url("/me.png");
        top.recvuserphoto();
        QCOMPARE(!button->photo().isNull(), shown);
        if (shown)
            QCOMPARE(button->photo().size(), QSize(20, 20));
        QCOMPARE(button->styleSheet(), kLoginStyle);

        top.recvlogout();
        QVERIFY(button->photo().isNull());
        QCOMPARE(button->styleSheet(), kLoginStyle);
    }

    // An empty photo address sends no request at all.
    void avatarWithoutAddressAsksNothing()
    {
        FakeHttpServer server;
        TopEditorForm top;
        Global::m_userphoto.clear();
        top.recvuserphoto();
        QVERIFY(server.requests().isEmpty());
        QVERIFY(loginButton(top)->photo().isNull());
    }

    // A failed refresh keeps the photo already shown.
    void avatarFailureKeepsPhoto()
    {
        FakeHttpServer server;
        server.enqueue("/me.png", FakeHttpServer::text(200, pngBytes(), "image/png"));
        server.enqueue("/me.png", FakeHttpServer::text(500, ""));
        TopEditorForm top;
        Global::m_userphoto = server.url("/me.png");
        top.recvuserphoto();
        const QImage before = loginButton(top)->photo().toImage();
        QVERIFY(!before.isNull());
        top.recvuserphoto();
        QCOMPARE(loginButton(top)->photo().toImage(), before);
    }

    // Against a server that never answers, recvuserphoto returns after its own limit of about ten
    // seconds. The window of 9.5 to 14 seconds allows for scheduling, and no photo is shown
    // afterwards.
    void avatarSilentServerGivesUpAtTenSeconds()
    {
        FakeHttpServer server;
        FakeHttpServer::Reply silent;
        silent.stall = true;
        server.route("/me.png", silent);
        TopEditorForm top;
        Global::m_userphoto = server.url("/me.png");
        QElapsedTimer clock;
        clock.start();
        top.recvuserphoto();
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 9500 && elapsed < 14000, qPrintable(QString::number(elapsed)));
        QVERIFY(loginButton(top)->photo().isNull());
        QCOMPARE(loginButton(top)->styleSheet(), kLoginStyle);
    }

    // copyFileToPath overwrites only when allowed and fails when the source or the destination
    // folder is missing. A destination that names the source itself, even spelled with '..' and a
    // backslash, succeeds and keeps the content. The missing-folder row expects readBytes to give
    // '<unreadable>', since no file is written there.
    void copyFileToPath_data()
    {
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<bool>("destinationExists");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("destinationAfter");
        QTest::newRow("new file") << true << false << "out/new.txt" << true << true << QByteArray("log");
        QTest::newRow("overwrite") << true << true << "out/old.txt" << true << true << QByteArray("log");
        QTest::newRow("no overwrite") << true << true << "out/old.txt" << false << false << QByteArray("old");
        QTest::newRow("missing source") << false << true << "out/old.txt" << true << false << QByteArray("old");
        QTest::newRow("same path") << true << true << "src/logger.txt" << true << true << QByteArray("log");
        QTest::newRow("same path, other spelling")
            << true << true << "src/../src\\logger.txt" << true << true << QByteArray("log");
        QTest::newRow("backslashes") << true << false << "out\\win.txt" << true << true << QByteArray("log");
        QTest::newRow("missing folder")
            << true << false << "nowhere/deeper/x.txt" << true << false << QByteArray("<unreadable>");
    }

    void copyFileToPath()
    {
        QFETCH(bool, sourceExists);
        QFETCH(bool, destinationExists);
        QFETCH(QString, destination);
        QFETCH(bool, overwrite);
        QFETCH(bool, ok);
        QFETCH(QByteArray, destinationAfter);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("src/logger.txt"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        QDir(dir.path()).mkpath(QStringLiteral("src"));
        if (sourceExists)
            QVERIFY(writeFile(source, "log"));
        const QString target = dir.path() + QLatin1Char('/') + destination;
        // The slash form lets the test write and read the target on any platform. The same-path
        // rows skip the pre-write so the source is not replaced by 'old'.
        const QString normalTarget = QString(target).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (destinationExists && !normalTarget.endsWith(QLatin1String("src/logger.txt")))
            QVERIFY(writeFile(normalTarget, "old"));
        QCOMPARE(TopEditorForm::copyFileToPath(source, target, overwrite), ok);
        QCOMPARE(readBytes(normalTarget), destinationAfter);
        // The source must keep its content in every row, including when it is its own destination.
        if (sourceExists)
            QCOMPARE(readBytes(source), QByteArray("log"));
    }

    // With no last folder the save prompt proposes logger.txt on the desktop, otherwise in the
    // last folder. A missing .txt suffix is added and any case of it is kept, and an empty answer
    // cancels and writes nothing.
    void exportLog_data()
    {
        QTest::addColumn<QString>("lastOpen");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("written");
        QTest::newRow("desktop proposal, suffix added") << "" << "saved/mylog" << "Desktop/logger.txt"
                                                        << "saved/mylog.txt";
        QTest::newRow("last folder, suffix kept") << "videos" << "saved/a.TXT" << "videos/logger.txt"
                                                  << "saved/a.TXT";
        QTest::newRow("cancelled") << "" << "" << "Desktop/logger.txt" << "";
    }

    void exportLog()
    {
        QFETCH(QString, lastOpen);
        QFETCH(QString, answer);
        QFETCH(QString, proposal);
        QFETCH(QString, written);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("saved"));
        Global::desktopPath = dir.filePath(QStringLiteral("Desktop")) + QLatin1Char('/');
        Global::lastOpenPath = lastOpen.isEmpty() ? QString() : dir.filePath(lastOpen);
        // The log file must exist; without it the entry shows an information prompt instead, as
        // the next test checks.
        QVERIFY(writeFile(Startup::logFilePath(), "the log"));

        ScriptedPrompts prompts;
        // ScriptedPrompts answers the single save prompt from this queue, and an empty string
        // cancels it.
        prompts.files.enqueue(answer.isEmpty() ? QString() : dir.filePath(answer));
        TopEditorForm top;
        QVERIFY(findEntry(mainMenu(top), " 导出日志"));
        findEntry(mainMenu(top), " 导出日志")->trigger();

        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().what, QStringLiteral("save"));
        QCOMPARE(prompts.asked.first().title, QStringLiteral("保存日志"));
        QCOMPARE(prompts.asked.first().text, dir.filePath(proposal));
        QCOMPARE(prompts.asked.first().filter, QStringLiteral("TXT (*.txt)"));
        if (!written.isEmpty())
            QCOMPARE(readBytes(dir.filePath(written)), QByteArray("the log"));
        // The saved folder holds exactly one file on success and none on cancel.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("saved"))).entryList(QDir::Files).size(), written.isEmpty() ? 0 : 1);
        QFile::remove(Startup::logFilePath());
    }

    // With no log file the entry asks for no save path and shows a single information prompt.
    void exportLogWithoutLogTellsTheUser()
    {
        QFile::remove(Startup::logFilePath());
        ScriptedPrompts prompts;
        TopEditorForm top;
        findEntry(mainMenu(top), " 导出日志")->trigger();
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().what, QStringLiteral("information"));
        QCOMPARE(prompts.asked.first().title, QStringLiteral("提示"));
    }
};

CAPLUME_TEST_MAIN(TestTopEditor)
#include "tst_topeditor.moc"
