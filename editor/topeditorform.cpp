/*
 * Builds the editor's title bar. The constructor sizes and styles its buttons, then fills the
 * menus owned by two custom buttons: the main menu from pushButton_candan and the export menu from
 * pushButton_daochu. Most items and buttons only re-emit signals. The export and auto-subtitle
 * paths first pass gates that may run the login dialog given to setLoginDialog and that check
 * Global::p_videolist for cues. Login state is read from Global::m_openid on each check, and the
 * log export copies the log file to a path the user picks.
 */
#include "editor/topeditorform.h"
#include "ui_topeditorform.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QWidgetAction>

#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "core/uilook.h"
#include "widgets/customeractionform.h"
#include "account/logindialog.h"
#include "widgets/tip2dialog.h"

namespace {

// Every picture comes from the top-bar resource folder; the text colour defaults to light grey,
// and the export button passes white.
QString pictureStyle(const QString &picture, const char *color = "#b2b2b2")
{
    return QStringLiteral("QPushButton{border-image: url(:/editor/image/top/%1);color:%2;}"
                          "QPushButton:focus{outline: none;}")
        .arg(picture, QLatin1String(color));
}

} // namespace

// The message timelineHasSubtitles shows when an export finds no cues.
const QString TopEditorForm::kEmptyTimelineText =
    QStringLiteral("无法导出，时间线为空,\n时间线上没有字幕无法导出，请导入字幕再重试.");

TopEditorForm::TopEditorForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TopEditorForm)
{
    ui->setupUi(this);
    setFixedHeight(scaled(38));

    // Widths are in unscaled pixels. horizontalSpacer_6 is not listed, so it keeps the size from
    // the form.
    const struct
    {
        QSpacerItem *spacer;
        int width;
    } fixedSpacers[] = {
        {ui->horizontalSpacer, 15},    {ui->horizontalSpacer_2, 13},  {ui->horizontalSpacer_3, 25},
        {ui->horizontalSpacer_4, 30},  {ui->horizontalSpacer_5, 13},  {ui->horizontalSpacer_7, 20},
        {ui->horizontalSpacer_8, 20},  {ui->horizontalSpacer_9, 20},  {ui->horizontalSpacer_10, 20},
        {ui->horizontalSpacer_11, 13}, {ui->horizontalSpacer_12, 18},
    };
    // Only the widths are scaled and the heights stay 20. changeSize does not relayout by itself,
    // which is why the layout is invalidated after the loop.
    for (const auto &item : fixedSpacers)
        item.spacer->changeSize(scaled(item.width), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->horizontalLayout->invalidate();

    ui->pushButton_tubiao->setFixedSize(scaled(24), scaled(24));
    ui->widget->setFixedWidth(scaled(56));
    // The arrow is placed by geometry on top of the 56-wide menu button, spanning x 41 to 49 and y
    // 16 to 20 in unscaled units.
    ui->pushButton_candan->setGeometry(0, scaled(8), scaled(56), scaled(20));
    ui->pushButton_jiantou->setGeometry(scaled(41), scaled(16), scaled(8), scaled(4));
    ui->pushButton_duihao->setFixedSize(scaled(12), scaled(12));
    ui->pushButton_version->setFixedSize(scaled(36), scaled(20));
    ui->pushButton_login->setFixedSize(scaled(20), scaled(20));
    ui->pushButton_daochu->setFixedSize(scaled(64), scaled(20));
    ui->pushButton_min->setFixedSize(scaled(10), scaled(10));
    ui->pushButton_max->setFixedSize(scaled(12), scaled(12));
    ui->pushButton_close->setFixedSize(scaled(10), scaled(10));

    ui->pushButton_tubiao->setStyleSheet(pictureStyle(QStringLiteral("tubiao.png")));
    ui->pushButton_candan->setStyleSheet(pictureStyle(QStringLiteral("candanbottom.png")));
    ui->pushButton_jiantou->setStyleSheet(pictureStyle(QStringLiteral("jiantou.png")));
    ui->pushButton_duihao->setStyleSheet(pictureStyle(QStringLiteral("duihao.png")));
    ui->pushButton_version->setStyleSheet(pictureStyle(QStringLiteral("versionbottom.png")));
    ui->pushButton_login->setStyleSheet(pictureStyle(QStringLiteral("login.png")));
    ui->pushButton_daochu->setStyleSheet(pictureStyle(QStringLiteral("daochubottom.png"), "#fff"));
    ui->pushButton_daochu->setIcon(QIcon(QStringLiteral(":/editor/image/top/daochutubiao.png")));
    ui->pushButton_daochu->setIconSize(QSize(scaled(11), scaled(15)));
    ui->pushButton_min->setStyleSheet(pictureStyle(QStringLiteral("min1.png")));
    ui->pushButton_max->setStyleSheet(pictureStyle(QStringLiteral("max.png")));
    ui->pushButton_close->setStyleSheet(pictureStyle(QStringLiteral("close.png")));
    ui->pushButton_version->setText(Global::m_version);

    // With NoFocus, clicking a title-bar button does not take keyboard focus from the rest of the
    // window.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
    }

    // The dialog has no parent, so the destructor deletes it. It must exist before any export gate
    // can run.
    m_tipDialog = new Tip2Dialog;
    buildMainMenu();
    buildExportMenu();
}

TopEditorForm::~TopEditorForm()
{
    delete m_tipDialog;
    delete ui;
}

QString TopEditorForm::subMenuStyleSheet()
{
    return UiLook::menuStyleSheet(Global::m_scale,
                                  QStringLiteral("QMenu::item {height:%1;width:%2;border-radius:3px;color:#b2b2b2;"
                                                 "text-align:left;background-color:rgb(57,57,61);}"),
                                  false);
}

QString TopEditorForm::mainMenuStyleSheet(float scale)
{
    return UiLook::menuStyleSheet(scale,
                                  QStringLiteral("QMenu::item {height:%1px;width:%2px;border-radius:%3px;"
                                                 "color:#b2b2b2;text-align:left;background-color:rgb(57,57,61);"
                                                 "padding-right:%3}"),
                                  true);
}

CustomerActionForm *TopEditorForm::addEntry(QMenu *menu, QWidgetAction **action, const QString &text)
{
    // The entry widget and its action are both parented to the menu, which owns them. The action
    // goes out through the pointer argument, and the entry is returned so the caller can connect
    // its clicked signal.
    auto *entry = new CustomerActionForm(menu);
    entry->setInfo(text);
    entry->setFixedHeight(scaled(24));
    *action = new QWidgetAction(menu);
    (*action)->setDefaultWidget(entry);
    menu->addAction(*action);
    return entry;
}

QMenu *TopEditorForm::addSubMenu(const QString &title)
{
    // The sub-menu is parented to m_menu, so m_menu must already be set, as the first line of
    // buildMainMenu does.
    auto *menu = new QMenu(title, m_menu);
    menu->setStyleSheet(subMenuStyleSheet());
    m_menu->addMenu(menu);
    return menu;
}

QAction *TopEditorForm::addAction(QMenu *menu, const QString &text)
{
    auto *action = new QAction(text, menu);
    menu->addAction(action);
    return action;
}

void TopEditorForm::buildMainMenu()
{
    // The menu belongs to the custom button, and everything below is appended to it in display
    // order.
    m_menu = ui->pushButton_candan->getmenu();

    m_importMenu = addSubMenu(QStringLiteral(" 导入"));
    m_importVideoAction = addAction(m_importMenu, QStringLiteral(" 导入音视频"));
    m_importSubtitleAction = addAction(m_importMenu, QStringLiteral(" 导入单语字幕文件"));
    m_importDoubleAction = addAction(m_importMenu, QStringLiteral(" 导入双语字幕文件"));
    connect(m_importVideoAction, &QAction::triggered, this, &TopEditorForm::sendopenvideo);
    connect(m_importSubtitleAction, &QAction::triggered, this, &TopEditorForm::sendopensubtitle);
    connect(m_importDoubleAction, &QAction::triggered, this, &TopEditorForm::senddopensubtitle);

    m_exportSubMenu = addSubMenu(QStringLiteral(" 导出"));
    m_exportVideoAction = addAction(m_exportSubMenu, QStringLiteral(" 视频 "));
    m_exportXmlAction = addAction(m_exportSubMenu, QStringLiteral(" XML+PNG序列"));
    m_exportSrtAction = addAction(m_exportSubMenu, QStringLiteral(" SRT 字幕"));
    m_exportTxtAction = addAction(m_exportSubMenu, QStringLiteral(" TXT 字幕"));
    // These export items share the gated slots with the export button's menu, so both paths apply
    // the same checks.
    connect(m_exportVideoAction, &QAction::triggered, this, &TopEditorForm::savevideofile);
    connect(m_exportXmlAction, &QAction::triggered, this, &TopEditorForm::savexmlpng);
    connect(m_exportSrtAction, &QAction::triggered, this, &TopEditorForm::savesrtfile);
    connect(m_exportTxtAction, &QAction::triggered, this, &TopEditorForm::savetxtfile);

    // Auto-subtitle and translate are widget entries, not plain actions, so they are connected
    // through CustomerActionForm::clicked.
    m_autoSubEntry = addEntry(m_menu, &m_autoSubAction, QStringLiteral(" 自动生成字幕"));
    connect(m_autoSubEntry, &CustomerActionForm::clicked, this, &TopEditorForm::recvautosubtitle);
    m_translateEntry = addEntry(m_menu, &m_translateAction, QStringLiteral(" 双语字幕翻译"));
    connect(m_translateEntry, &CustomerActionForm::clicked, this, &TopEditorForm::fanyi);

    m_languageMenu = addSubMenu(QStringLiteral(" 语言"));
    // The two language actions get no connection here.
    m_chineseAction = addAction(m_languageMenu, QStringLiteral(" 中文"));
    m_englishAction = addAction(m_languageMenu, QStringLiteral(" English"));

    m_mergeAction = addAction(m_menu, QStringLiteral(" 双语字幕合成"));
    m_helpAction = addAction(m_menu, QStringLiteral(" 帮助"));
    m_aboutAction = addAction(m_menu, QStringLiteral(" 关于产品"));
    m_courseAction = addAction(m_menu, QStringLiteral(" 使用教程"));
    m_undoAction = addAction(m_menu, QStringLiteral(" 撤销"));
    // The standard Undo and Redo shortcuts appear in the menu and fire the same signals as the
    // items.
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = addAction(m_menu, QStringLiteral(" 恢复"));
    m_redoAction->setShortcut(QKeySequence::Redo);
    m_logAction = addAction(m_menu, QStringLiteral(" 导出日志"));
    connect(m_mergeAction, &QAction::triggered, this, &TopEditorForm::hecheng);
    connect(m_helpAction, &QAction::triggered, this, &TopEditorForm::userfeedback);
    connect(m_aboutAction, &QAction::triggered, this, &TopEditorForm::aboutproduct);
    connect(m_courseAction, &QAction::triggered, this, &TopEditorForm::usercourse);
    connect(m_undoAction, &QAction::triggered, this, &TopEditorForm::sendundo);
    connect(m_redoAction, &QAction::triggered, this, &TopEditorForm::sendredo);
    connect(m_logAction, &QAction::triggered, this, &TopEditorForm::exportlog);

    // The style is applied after every item and sub-menu has been added.
    m_menu->setStyleSheet(mainMenuStyleSheet(Global::m_scale));
    qDebug() << "menu->styleSheet()====" << m_menu->styleSheet();
}

void TopEditorForm::buildExportMenu()
{
    // This is the export button's own menu, offering the same four exports as the main menu's
    // export sub-menu.
    m_exportMenu = ui->pushButton_daochu->getmenu();
    m_videoEntry = addEntry(m_exportMenu, &m_videoEntryAction, QStringLiteral(" 视频 "));
    m_xmlEntry = addEntry(m_exportMenu, &m_xmlEntryAction, QStringLiteral(" XML+PNG序列"));
    m_srtEntry = addEntry(m_exportMenu, &m_srtEntryAction, QStringLiteral(" SRT 字幕"));
    m_txtEntry = addEntry(m_exportMenu, &m_txtEntryAction, QStringLiteral(" TXT 字幕"));
    connect(m_videoEntry, &CustomerActionForm::clicked, this, &TopEditorForm::savevideofile);
    connect(m_xmlEntry, &CustomerActionForm::clicked, this, &TopEditorForm::savexmlpng);
    connect(m_srtEntry, &CustomerActionForm::clicked, this, &TopEditorForm::savesrtfile);
    connect(m_txtEntry, &CustomerActionForm::clicked, this, &TopEditorForm::savetxtfile);
    m_exportMenu->setStyleSheet(subMenuStyleSheet());
}

void TopEditorForm::setmaximage(bool maximised)
{
    ui->pushButton_max->setStyleSheet(pictureStyle(maximised ? QStringLiteral("max.png")
                                                             : QStringLiteral("max1.png")));
}

void TopEditorForm::setLoginDialog(LoginDialog *dialog)
{
    // Held in a QPointer, so if the dialog is destroyed the pointer becomes null and both login
    // paths return early.
    m_loginDialog = dialog;
}

void TopEditorForm::showAutosaveState()
{
    ui->label_2->show();
    ui->pushButton_duihao->show();
}

void TopEditorForm::hideAutosaveState()
{
    ui->label_2->hide();
    ui->pushButton_duihao->hide();
}

void TopEditorForm::recvautosave(QString text)
{
    ui->label_2->setText(text);
    // The track ends the text of a failed write so; the tick would say the
    // draft is safe.
    const bool failed = text.endsWith(QStringLiteral(" 自动保存失败"));
    // Any other text restores the tick, so a later successful save replaces the cross; visibility
    // is left as it was.
    ui->pushButton_duihao->setStyleSheet(pictureStyle(failed ? QStringLiteral("chahao.png")
                                                             : QStringLiteral("duihao.png")));
    // A failure shows even where the state was put away (a draft that had
    // nothing to save yet).
    if (failed)
        showAutosaveState();
}

void TopEditorForm::recvlogout()
{
    // The default picture is restored and any avatar pixmap on the button is dropped.
    ui->pushButton_login->setStyleSheet(pictureStyle(QStringLiteral("login.png")));
    ui->pushButton_login->clearPixmap();
}

void TopEditorForm::recvuserphoto()
{
    // Without a photo address nothing is fetched, and a null download leaves the current picture
    // in place.
    if (Global::m_userphoto.isEmpty())
        return;
    const QPixmap photo = PushButton::downloadUserPhoto();
    if (!photo.isNull())
        ui->pushButton_login->setRoundPixmap(photo);
}

void TopEditorForm::on_pushButton_close_clicked()
{
    Q_EMIT sendclose();
}

void TopEditorForm::on_pushButton_max_clicked()
{
    Q_EMIT sendmax();
}

void TopEditorForm::on_pushButton_min_clicked()
{
    Q_EMIT sendmin();
}

void TopEditorForm::on_pushButton_jiantou_clicked()
{
    // Clicking the arrow opens the same menu as the menu button beneath it.
    ui->pushButton_candan->popupmenu();
}

bool TopEditorForm::isLoggedIn() const
{
    // This is read on every call, so a login finished inside runLoginDialog counts at once.
    return !Global::m_openid.isEmpty();
}

void TopEditorForm::runLoginDialog()
{
    // Without a dialog, a logged-out user simply stays logged out and the gates fail.
    if (!m_loginDialog)
        return;
    centerWidget(m_loginDialog);
    m_loginDialog->exec();
}

bool TopEditorForm::timelineHasSubtitles()
{
    // The exports write the cues held in memory: a draft file that the
    // autosave could not write (full or read-only folder) stops nothing.
    if (Global::p_videolist && !Global::p_videolist->isEmpty())
        return true;
    // A null p_videolist counts as an empty timeline. The message is centred and modal, and the
    // export is refused.
    centerWidget(m_tipDialog);
    m_tipDialog->setText(kEmptyTimelineText);
    m_tipDialog->exec();
    return false;
}

bool TopEditorForm::passesLoginGate()
{
    if (!isLoggedIn())
        runLoginDialog();
    // Login is checked again after the dialog, so closing it without logging in returns false.
    return isLoggedIn();
}

bool TopEditorForm::passesExportGates(bool traceMissingFile)
{
    // Order of the gates: login first, then the missing-file trace, which only logs, then the cue
    // check, whose message shows even to a user who is still logged out. Only after that does the
    // login result decide.
    if (!isLoggedIn())
        runLoginDialog();
    if (traceMissingFile && !QFileInfo::exists(Global::m_currentsrtfile))
        qDebug() << "字幕文件不存在,不能保存";
    if (!timelineHasSubtitles())
        return false;
    return isLoggedIn();
}

void TopEditorForm::savesrtfile()
{
    // SRT skips the missing-file trace, while XML and TXT log it; all three need cues and a login.
    if (passesExportGates(false))
        Q_EMIT sendsavesrt();
}

void TopEditorForm::savexmlpng()
{
    if (passesExportGates(true))
        Q_EMIT sendsavexml();
}

void TopEditorForm::savetxtfile()
{
    if (passesExportGates(true))
        Q_EMIT sendsavetxt();
}

void TopEditorForm::savevideofile()
{
    // Video export needs only a login, not cues on the timeline.
    if (passesLoginGate())
        Q_EMIT sendsavevideo();
}

void TopEditorForm::userfeedback()
{
    Q_EMIT sendhelp();
}

void TopEditorForm::aboutproduct()
{
    Q_EMIT sendabout();
}

void TopEditorForm::recvautosubtitle()
{
    // Auto-subtitling needs only a login, not cues on the timeline.
    if (passesLoginGate())
        Q_EMIT sendautosubtitle();
}

void TopEditorForm::on_pushButton_login_clicked()
{
    if (!m_loginDialog)
        return;
    centerWidget(m_loginDialog);
    // Unlike runLoginDialog, this path calls setKeepOpen before exec.
    m_loginDialog->setKeepOpen();
    m_loginDialog->exec();
}

void TopEditorForm::usercourse()
{
    openUserGuide();
}

void TopEditorForm::fanyi()
{
    Q_EMIT sendfanyi();
}

void TopEditorForm::hecheng()
{
    Q_EMIT sendhecheng();
}

void TopEditorForm::exportlog()
{
    const QString source = Startup::logFilePath();
    // Without a log file there is nothing to copy, so the user is told and no dialog opens.
    if (!QFileInfo::exists(source)) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("日志文件不存在，无法导出."));
        return;
    }
    // The proposed file goes in the last opened folder or, if none is stored, on the desktop. For
    // example, D:/work gives D:/work/logger.txt.
    const QString folder = Global::lastOpenPath.isEmpty() ? Global::desktopPath : Global::lastOpenPath;
    const QString proposal = QDir(folder).filePath(QStringLiteral("logger.txt"));
    QString target = Prompts::getSaveFileName(this, QStringLiteral("保存日志"), proposal,
                                              QStringLiteral("TXT (*.txt)"));
    // An empty path means the dialog was cancelled. In the extension step below, log becomes
    // log.txt and LOG.TXT stays as it is.
    if (target.isEmpty())
        return;
    // Linux file dialogs do not add the filter's extension.
    if (!target.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        target += QStringLiteral(".txt");
    // error receives the copy's own message, which is shown on the line below the failure text.
    QString error;
    if (!copyFileToPath(source, target, true, &error))
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("日志导出失败.") + QLatin1Char('\n') + error);
}

bool TopEditorForm::copyFileToPath(const QString &source, QString destination, bool overwrite, QString *error)
{
    // The :: prefix calls the free function; without it the name would resolve to this static
    // member, and it would call itself.
    return ::copyFileToPath(source, destination, overwrite, error);
}
