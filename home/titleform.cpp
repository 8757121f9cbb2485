/*
 * Title bar of the home window: builds the menu button's drop-down with a language submenu and
 * five entries, sizes every child by the program scale, and shows the login button. The menu
 * entries only re-emit as signals, except the tutorial entry, which opens the user guide directly.
 * The login dialog is handed in with setLoginDialog; until then the login button does nothing. The
 * avatar and logout slots swap the login button's picture.
 */
#include "home/titleform.h"
#include "ui_titleform.h"

#include <QAction>
#include <QDebug>
#include <QMenu>

#include "core/global.h"
#include "core/helpers.h"
#include "core/uilook.h"
#include "widgets/qmenubutton.h"
#include "account/logindialog.h"
#include "widgets/pushbutton.h"

namespace {

// Builds a button style sheet whose border image is the named file in the first/svg resource
// folder, with a light gray text color by default and the focus outline turned off.
QString pictureStyle(const char *picture, const char *color = "#b2b2b2")
{
    return QStringLiteral("QPushButton{border-image: url(:/first/svg/%1);color:%2;}QPushButton:focus{outline: none;}")
        .arg(QLatin1String(picture), QLatin1String(color));
}

} // namespace

TitleForm::TitleForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TitleForm)
{
    ui->setupUi(this);
    // The icon is scaled once, smoothly and keeping its aspect ratio, to fit a square of scaled 26
    // pixels.
    const int icon = scaled(26);
    ui->label_tubiao->setPixmap(QPixmap(QStringLiteral(":/first/svg/tubiao.png"))
                                    .scaled(icon, icon, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ui->pushButton->setStyleSheet(pictureStyle("caidanbottom.png"));
    ui->pushButton->setCursor(Qt::PointingHandCursor);
    ui->pushButton_2->setStyleSheet(pictureStyle("jiantou.png", "#808080"));
    ui->pushButton_2->setCursor(Qt::PointingHandCursor);
    ui->pushButton_version->setStyleSheet(pictureStyle("versionbottom.png"));
    ui->pushButton_login->setStyleSheet(pictureStyle("login.png"));
    ui->pushButton_login->setCursor(Qt::PointingHandCursor);

    // One style sheet is computed and applied to both the menu and the submenu, so they look alike
    // at the current scale.
    const QString sheet = menuStyleSheet(Global::m_scale);
    // The entries go into the menu the custom menu button already holds, not into a new one.
    m_menu = ui->pushButton->getmenu();
    m_menu->setStyleSheet(sheet);
    // Parented to the main menu, so it is deleted with it.
    m_languageMenu = new QMenu(QStringLiteral(" 语言"), m_menu);
    m_languageMenu->setStyleSheet(sheet);
    m_chineseAction = m_languageMenu->addAction(QStringLiteral(" 中文"));
    m_englishAction = m_languageMenu->addAction(QStringLiteral(" English"));
    m_menu->addMenu(m_languageMenu);
    m_helpAction = m_menu->addAction(QStringLiteral(" 帮助"));
    m_aboutAction = m_menu->addAction(QStringLiteral(" 关于产品"));
    m_courseAction = m_menu->addAction(QStringLiteral(" 使用教程"));
    m_fanyiAction = m_menu->addAction(QStringLiteral(" 双语字幕翻译"));
    m_hechengAction = m_menu->addAction(QStringLiteral(" 双语字幕合成"));
    connect(m_helpAction, &QAction::triggered, this, &TitleForm::userfeedback);
    connect(m_aboutAction, &QAction::triggered, this, &TitleForm::aboutproduct);
    connect(m_courseAction, &QAction::triggered, this, &TitleForm::usercourse);
    connect(m_fanyiAction, &QAction::triggered, this, &TitleForm::fanyi);
    connect(m_hechengAction, &QAction::triggered, this, &TitleForm::hecheng);

    ui->pushButton_version->setText(Global::m_version);

    resize(scaled(857), scaled(31));
    ui->horizontalSpacer_left->changeSize(scaled(20), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->label_tubiao->setFixedSize(scaled(30), scaled(30));
    ui->label_title->setFixedSize(scaled(71), scaled(31));
    ui->widget->setFixedSize(scaled(71), scaled(30));
    ui->pushButton->setGeometry(0, scaled(5), scaled(65), scaled(20));
    ui->pushButton_2->setGeometry(scaled(50), scaled(13), scaled(8), scaled(4));
    ui->pushButton_version->setFixedSize(scaled(36), scaled(20));
    ui->horizontalSpacer_version->changeSize(scaled(18), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->pushButton_login->setFixedSize(scaled(28), scaled(28));
    ui->horizontalSpacer_right->changeSize(scaled(24), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The spacers changed size after setupUi, and invalidating the layout makes it recompute with
    // the new sizes.
    ui->horizontalLayout->invalidate();
}

TitleForm::~TitleForm()
{
    delete ui;
}

QString TitleForm::menuStyleSheet(float scale)
{
    // The item rule keeps two placeholders, in its height and width, which are not filled here.
    return UiLook::menuStyleSheet(scale,
                                  QStringLiteral("QMenu::item {height:%1px;width:%2px;border-radius:3px;"
                                                 "color:#b2b2b2;text-align:left;background-color:rgb(57,57,61);}"),
                                  true);
}

void TitleForm::setLoginDialog(LoginDialog *dialog)
{
    // Held as a QPointer, so a deleted dialog reads as null and the login button then does
    // nothing.
    m_Logindialog = dialog;
}

void TitleForm::usercourse()
{
    openUserGuide();
}

void TitleForm::userfeedback()
{
    Q_EMIT sendhelp();
}

void TitleForm::aboutproduct()
{
    Q_EMIT senddisplayAbout();
}

void TitleForm::fanyi()
{
    Q_EMIT sendfanyi();
}

void TitleForm::hecheng()
{
    Q_EMIT sendhecheng();
}

void TitleForm::on_pushButton_2_clicked()
{
    // The arrow button pops up the same menu as the main menu button.
    ui->pushButton->popupmenu();
}

void TitleForm::on_pushButton_login_clicked()
{
    if (!m_Logindialog) {
        // Nothing to show: the account dialog was never handed over.
        qDebug() << "pushButton_login  m_Logindialog is null";
        return;
    }
    qDebug() << "pushButton_login  m_Logindialog isnot null";
    qDebug() << "pushButton_login  start 112";
    // The dialog is centred first, then moved so its top lines up with the icon and it sits
    // centred over a bar-width span starting at the icon: with a bar 857 wide and a dialog 400
    // wide, its left edge lands 228 pixels right of the icon.
    centerWidget(m_Logindialog);
    const QPoint corner = ui->label_tubiao->mapToGlobal(QPoint(0, 0));
    m_Logindialog->move(corner.x() + (width() - m_Logindialog->width()) / 2, corner.y());
    qDebug() << "pushButton_login  start 113";
    // This must come before exec, which blocks until the dialog closes.
    m_Logindialog->setKeepOpen();
    qDebug() << "pushButton_login  start 114";
    m_Logindialog->exec();
    qDebug() << "pushButton_login  start 115";
}

void TitleForm::recvuserphoto()
{
    // Without a stored avatar address there is nothing to download, so the button keeps its
    // current look.
    if (Global::m_userphoto.isEmpty())
        return;
    const QPixmap photo = PushButton::downloadUserPhoto();
    // A failed download gives a null pixmap, which leaves the button unchanged.
    if (!photo.isNull())
        ui->pushButton_login->setRoundPixmapLarge(photo);
}

void TitleForm::recvlogout()
{
    // Restores the default login picture and drops the avatar pixmap, then repaints so the change
    // shows at once.
    ui->pushButton_login->setStyleSheet(pictureStyle("login.png"));
    ui->pushButton_login->clearPixmap();
    ui->pushButton_login->update();
}
