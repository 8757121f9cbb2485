#include "home/firstform.h"
#include "ui_firstform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSqlTableModel>
#include <QStandardPaths>

#include "core/combinedialog.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/sqlitedbaoperator.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "editor/editorform.h"
#include "home/historyrecord.h"
#include "home/homerules.h"
#include "home/logindialog.h"
#include "home/midform.h"
#include "home/midrform.h"

namespace {

void trace(int step)
{
    qDebug() << "====" << "FirstForm::FirstForm" << step;
}

void setupCard(MidrForm *card, const QString &picture, const QString &text)
{
    card->setFixedSize(scaled(194), scaled(96));
    card->setPixmap(QPixmap(picture));
    card->setText(text);
}

} // namespace

FirstForm::FirstForm(QWidget *parent)
    : QWidget(parent)
{
    Global::m_scale = HomeRules::scaleForDpi(logicalDpiX(), logicalDpiY());
    trace(1);

    ui = new Ui::FirstForm;
    ui->setupUi(this);
    resize(scaled(867), scaled(548));
    ui->verticalLayout->setContentsMargins(scaled(6), -1, scaled(6), scaled(2));
    ui->pushButton_close->setFixedSize(scaled(10), scaled(10));
    ui->horizontalSpacer_close->changeSize(scaled(12), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);
    const int margin = scaled(24);
    ui->horizontalLayout_inner->setContentsMargins(margin, margin, margin, margin);
    ui->verticalLayout_left->setSpacing(scaled(20));
    ui->widget_midleft->setFixedSize(scaled(560), scaled(240));
    ui->horizontalSpacer_beforeLine->changeSize(scaled(24), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->horizontalSpacer_afterLine->changeSize(scaled(24), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->frame->setFixedWidth(qMax(1, scaled(1)));

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    ui->pushButton_close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_close->setCursor(Qt::PointingHandCursor);
    setupCard(ui->widget_autog, QStringLiteral(":/first/svg/autogensub.png"), QStringLiteral("自动生成字幕"));
    setupCard(ui->widget_shuangyu, QStringLiteral(":/first/svg/shuangyusub.png"), QStringLiteral("双语字幕翻译"));
    setupCard(ui->widget_gaoxiaosub, QStringLiteral(":/first/svg/gaoxiaosubeditor.png"),
              QStringLiteral("高效的字幕编辑工具"));
    setupCard(ui->widget_fengfuformat, QStringLiteral(":/first/svg/fengfusubformat.png"),
              QStringLiteral("丰富的字幕导出格式"));
    new WindowDrag(this, WindowDrag::ByPressPosition);
    trace(2);

    m_EditorForm = new EditorForm;
    connect(m_EditorForm, &EditorForm::sendmainsignals, this, &FirstForm::recvmainsignals);
    connect(m_EditorForm, &EditorForm::sendmainsignals2, this, &FirstForm::recvmainsignals2);
    connect(m_EditorForm, &EditorForm::fileChanged, this, &FirstForm::recvfileChanged);
    connect(m_EditorForm, &EditorForm::subfileChanged, this, &FirstForm::recvsubfileChanged);
    connect(m_EditorForm, &EditorForm::senddoublesqlinfo, this, &FirstForm::recvdoublesqlinfo);
    connect(m_EditorForm, &EditorForm::sendrefreshcmd, this, &FirstForm::recvrefreshcmd);
    m_EditorForm->hide();
    trace(3);

    connect(ui->widget_midleft, &MidForm::senddragfile, this, &FirstForm::recvopenvideo);
    connect(ui->widget_midleft, &MidForm::sendopenvideo, this, &FirstForm::recvopenvideo);

    fillPaths();
    openStore();
    reloadDrafts();
    trace(4);

    m_Logindialog = new LoginDialog;
    connect(m_Logindialog, &LoginDialog::senduserphoto, this, &FirstForm::recvuserphoto);
    connect(m_Logindialog, &LoginDialog::sendlogout, this, &FirstForm::recvlogout);
    m_EditorForm->setLoginDialog(m_Logindialog);
    ui->stackedWidget->setCurrentIndex(0);

    m_CombineDialog = new CombineDialog;
    connect(m_CombineDialog, &CombineDialog::sendsubfile, this, &FirstForm::recvmergesub);
    m_CombineDialog->hide();
    trace(5);
}

FirstForm::~FirstForm()
{
    delete m_EditorForm;
    delete m_CombineDialog;
    delete m_Logindialog;
    qDeleteAll(Global::m_historylist);
    Global::m_historylist.clear();
    m_SqliteDBAOperator->closeDb();
    delete m_SqliteDBAOperator;
    delete ui;
}

MidForm *FirstForm::importPanel() const
{
    return ui->widget_midleft;
}

void FirstForm::fillPaths()
{
    Global::appDataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
    QDir().mkpath(Global::appDataPath);
    Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
    QDir().mkpath(Global::appDataPathMp3);
    Global::appDataPathMoban = Global::appDataPath + QStringLiteral("moban/");
    QDir().mkpath(Global::appDataPathMoban);
    Global::desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/');
    qDebug() << "===============Global::appDataPath====" << Global::appDataPath;
}

void FirstForm::openStore()
{
    m_SqliteDBAOperator = new SqliteDBAOperator;
    SqliteDBAOperator *store = m_SqliteDBAOperator;
    store->openDb();
    if (!store->existhistorytable())
        store->createhistorytable();
    store->selecthistorytable();
    if (!store->existstyletable())
        store->createstyletable();
    store->selectstyletable();
    if (!store->existmobantable())
        store->createmobantable();
    store->selectmobantable();
    if (!store->existGeneralmobantable())
        store->createGeneralmobantable();
    store->selectGeneralmobantable();

    // Leaving the editor saves the recent styles: they must be the stored ones.
    store->readstylerecord(&Global::m_recent_StyleParam1, QStringLiteral("001"));
    store->readstylerecord(&Global::m_recent_StyleParam2, QStringLiteral("002"));
    store->readGeneralmobanrecord(&Global::m_recent_StyleParam1, QStringLiteral("001"));
    store->readGeneralmobanrecord(&Global::m_recent_StyleParam2, QStringLiteral("002"));

    // The file is left as it is (it may still be rescued); the user learns
    // now that this session's drafts will not be listed next time.
    if (!store->isUsable())
        Prompts::warning(this, QStringLiteral("提示"),
                         QStringLiteral("无法读写本地数据库，本次的草稿和样式不会被保存。\n")
                             + QDir::toNativeSeparators(SqliteDBAOperator::databasePath()));
}

void FirstForm::reloadDrafts()
{
    qDeleteAll(Global::m_historylist);
    Global::m_historylist.clear();
    const QSqlTableModel *model = m_SqliteDBAOperator->historyModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *record = new historyrecord;
        record->filename = model->data(model->index(row, 0)).toString();
        record->videoname = model->data(model->index(row, 1)).toString();
        record->revideoname = model->data(model->index(row, 3)).toString();
        record->subtitlename = model->data(model->index(row, 4)).toString();
        record->Isdoublelanguage = model->data(model->index(row, 5)).toInt();
        Global::m_historylist.append(record);
    }
}

QString FirstForm::freeDraftName()
{
    const QString format = QStringLiteral("yyyyMMddhhmmss");
    QDateTime stamp = QDateTime::currentDateTime();
    QString name = stamp.toString(format);
    // Two drafts begun within one second would share their subtitle file
    // and their rows in the store: the later one takes the next free second.
    auto taken = [](const QString &candidate) {
        for (const historyrecord *record : qAsConst(Global::m_historylist)) {
            if (record->filename == candidate)
                return true;
        }
        return false;
    };
    while (taken(name)) {
        stamp = stamp.addSecs(1);
        name = stamp.toString(format);
    }
    return name;
}

void FirstForm::createDraft(int bilingual)
{
    const QString name = freeDraftName();
    Global::m_currentdraftname = name;
    Global::m_currentimgfile = Global::appDataPath + QStringLiteral("//") + name + QStringLiteral(".png");
    Global::m_currentsrtfile = Global::appDataPath + QStringLiteral("//") + name + QStringLiteral(".srt");

    auto *record = new historyrecord;
    record->filename = name;
    record->Isdoublelanguage = bilingual;
    m_newRecord = record;
    Global::m_historylist.append(record);

    // One transaction: the file is synced once, not once per row.
    const bool batched = m_SqliteDBAOperator->beginTransaction();
    m_SqliteDBAOperator->addhistoryrecord(name, QString(), 0, QString(), bilingual);
    m_SqliteDBAOperator->addstylerecord(name);
    m_SqliteDBAOperator->addmobanrecord(name);
    if (batched)
        m_SqliteDBAOperator->commitTransaction();
}

void FirstForm::newDraft()
{
    createDraft(0);
}

void FirstForm::newBilingualDraft()
{
    createDraft(1);
}

int FirstForm::currentDraftIndex() const
{
    for (int i = 0; i < Global::m_historylist.size(); ++i) {
        if (Global::m_historylist.at(i)->filename == Global::m_currentdraftname)
            return i;
    }
    return -1;
}

void FirstForm::showEditor()
{
    m_EditorForm->refreshStylePanel();
    m_EditorForm->showMaxLayout();
    m_EditorForm->setBackground();
    m_EditorForm->show();
}

void FirstForm::recvopenvideo(QString path)
{
    newDraft();
    Global::lastOpenPath = absolutePathOf(path);
    Global::m_config_StyleParam.frameNum = 0;
    showEditor();
    m_EditorForm->openFile(path);
    hide();
}

void FirstForm::recvmergesub(QString path)
{
    newBilingualDraft();
    Global::lastOpenPath = absolutePathOf(path);
    showEditor();
    m_EditorForm->openProject(path, QString(), 1);
    hide();
}

void FirstForm::saveStyles(bool exitOrder)
{
    SqliteDBAOperator *store = m_SqliteDBAOperator;
    const QString name = Global::m_currentdraftname;
    const QString first = QStringLiteral("001");
    const QString second = QStringLiteral("002");
    store->updatestylerecord(&Global::m_config_StyleParam, name);
    store->updatemobanrecord(&Global::m_config_StyleParam, name);
    if (exitOrder) {
        store->updatestylerecord(&Global::m_recent_StyleParam1, first);
        store->updatestylerecord(&Global::m_recent_StyleParam2, second);
        store->updateGeneralmobanrecord(&Global::m_recent_StyleParam1, first);
        store->updateGeneralmobanrecord(&Global::m_recent_StyleParam2, second);
    } else {
        store->updateGeneralmobanrecord(&Global::m_recent_StyleParam1, first);
        store->updatestylerecord(&Global::m_recent_StyleParam1, first);
        store->updatestylerecord(&Global::m_recent_StyleParam2, second);
        store->updateGeneralmobanrecord(&Global::m_recent_StyleParam2, second);
    }
}

void FirstForm::leaveEditor()
{
    // Hidden rather than closed: closing would run the editor's own close
    // road a second time.
    m_EditorForm->hide();
    m_EditorForm->deleteAllSubtitle();
}

void FirstForm::recvmainsignals()
{
    saveStyles(false);
    leaveEditor();
    show();
}

void FirstForm::recvmainsignals2()
{
    saveStyles(true);
    leaveEditor();
    close();
}

void FirstForm::recvfileChanged(QString path)
{
    const int i = currentDraftIndex();
    if (i < 0)
        return;
    Global::m_historylist.at(i)->videoname = path;
    m_SqliteDBAOperator->updatehistoryrecord(i, 1, path, i);
}

void FirstForm::recvsubfileChanged(QString path)
{
    const int i = currentDraftIndex();
    if (i < 0)
        return;
    Global::m_historylist.at(i)->subtitlename = path;
    m_SqliteDBAOperator->updatehistoryrecord(i, 4, path, i);
}

void FirstForm::recvdoublesqlinfo(int value)
{
    const int i = currentDraftIndex();
    if (i < 0)
        return;
    Global::m_historylist.at(i)->Isdoublelanguage = value;
    m_SqliteDBAOperator->updatehistoryrecord(i, 5, QString(), value);
}

void FirstForm::recvrefreshcmd()
{
    m_Logindialog->reloadPage();
}

void FirstForm::recvhecheng()
{
    m_CombineDialog->resetDialog();
    m_CombineDialog->move(x() + (width() - m_CombineDialog->width()) / 2,
                          y() + (height() - m_CombineDialog->height()) / 2);
    m_CombineDialog->exec();
}

void FirstForm::recvuserphoto()
{
    m_EditorForm->refreshUser();
}

void FirstForm::recvlogout()
{
    m_EditorForm->logout();
}

void FirstForm::on_pushButton_close_clicked()
{
    close();
}

void FirstForm::wheelEvent(QWheelEvent *)
{
}

void FirstForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/first/svg/firstbottome.png"));
}
