#include "home/firstform.h"
#include "ui_firstform.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSqlError>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QTimer>

#include "core/combinedialog.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/networklib.h"
#include "core/prompts.h"
#include "core/sqlitedbaoperator.h"
#include "core/uilook.h"
#include "core/windowdrag.h"
#include "editor/editorform.h"
#include "widgets/aboutform.h"
#include "home/bottomlistform.h"
#include "home/bottomsegform.h"
#include "home/draftrules.h"
#include "widgets/helpform.h"
#include "home/historyrecord.h"
#include "home/homerules.h"
#include "account/logindialog.h"
#include "home/midform.h"
#include "home/midrform.h"
#include "home/piliangguanliform.h"
#include "home/titleform.h"
#include "account/upgradedialog.h"
#include "speech/ffanyidialog.h"
#include "style/custommobanthread.h"
#include "style/mobaninfo.h"
#include "style/mobanitem.h"
#include "style/stylerules.h"

#include <memory>
#include <vector>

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
    ui->widget_top->setFixedHeight(scaled(28));
    ui->horizontalLayout_drafts->setContentsMargins(-1, -1, 0, -1);
    ui->widget_del_cancel->setFixedSize(scaled(97), scaled(25));
    ui->pushButton_piliang->setFixedSize(scaled(80), scaled(25));
    ui->horizontalSpacer_piliang->changeSize(scaled(5), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->widget_bottom->setFixedSize(scaled(560), scaled(108));
    ui->horizontalSpacer_beforeLine->changeSize(scaled(24), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->horizontalSpacer_afterLine->changeSize(scaled(24), 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui->frame->setFixedWidth(qMax(1, scaled(1)));

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    ui->pushButton_close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_close->setCursor(Qt::PointingHandCursor);
    ui->pushButton_piliang->setIcon(QIcon(QStringLiteral(":/first/svg/buttonpiliang.png")));
    ui->pushButton_piliang->setIconSize(QSize(scaled(10), scaled(9)));
    ui->pushButton_piliang->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/piliangguanli.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_piliang->setCursor(Qt::PointingHandCursor);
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
    m_EditorForm->setDraftWriteGate([this](DraftWriteRefusal *refusal) { return mayWriteDraft(refusal); });
    m_styleWrite = new QTimer(this);
    m_styleWrite->setSingleShot(true);
    m_styleWrite->setInterval(500);
    connect(m_styleWrite, &QTimer::timeout, this, &FirstForm::storeDraftStyle);
    connect(m_EditorForm, &EditorForm::styleChanged, m_styleWrite, qOverload<>(&QTimer::start));
    m_EditorForm->hide();
    trace(3);

    connect(ui->widget_midleft, &MidForm::senddragfile, this, &FirstForm::recvopenvideo);
    connect(ui->widget_top, &TitleForm::senddisplayAbout, this, &FirstForm::recvdisplayAbout);
    connect(ui->widget_top, &TitleForm::sendfanyi, this, &FirstForm::recvfanyi);
    connect(ui->widget_top, &TitleForm::sendhelp, this, &FirstForm::recvhelp);
    connect(ui->widget_top, &TitleForm::sendhecheng, this, &FirstForm::recvhecheng);
    connect(ui->widget_midleft, &MidForm::sendopenvideo, this, &FirstForm::recvopenvideo);

    fillPaths();
    openStore();
    reloadDrafts();
    trace(4);

    setBatchMode(false);
    connect(ui->widget_del_cancel, &PiliangguanliForm::senddel, this, &FirstForm::recvdel);
    connect(ui->widget_del_cancel, &PiliangguanliForm::sendcancel, this, &FirstForm::recvcancel);

    m_Logindialog = new LoginDialog;
    connect(m_Logindialog, &LoginDialog::senduserphoto, this, &FirstForm::recvuserphoto);
    connect(m_Logindialog, &LoginDialog::sendlogout, this, &FirstForm::recvlogout);
    ui->widget_top->setLoginDialog(m_Logindialog);
    m_EditorForm->setLoginDialog(m_Logindialog);
    trace(5);

    // The About box, the update dialog and the help window are drawn inside
    // this window: without a window type they are its child widgets.
    m_UpgradeDialog = new UpgradeDialog(this);
    m_UpgradeDialog->setWindowFlags(m_UpgradeDialog->windowFlags() & ~Qt::WindowType_Mask);
    connect(m_UpgradeDialog, &UpgradeDialog::sendclose, this, &FirstForm::recvclose);
    m_UpgradeDialog->hide();
    // One update check per start: the editor's dialog shows what this one finds.
    m_EditorForm->upgradeDialog()->followCheck(m_UpgradeDialog);
    m_AboutForm = new AboutForm(this);
    connect(m_AboutForm, &AboutForm::senddisplayUpgrade, this, &FirstForm::recvdisplayUpgrade);
    m_AboutForm->hide();
    ui->stackedWidget->setCurrentIndex(0);
    m_NetworkLib = new NetworkLib;
    m_FfanyiDialog = new FfanyiDialog;
    m_FfanyiDialog->setLoginDialog(m_Logindialog);
    m_HelpForm = new HelpForm(this);
    m_HelpForm->hide();
    trace(6);

    m_CombineDialog = new CombineDialog;
    connect(m_CombineDialog, &CombineDialog::sendsubfile, this, &FirstForm::recvmergesub);
    m_CombineDialog->hide();
    trace(7);

    m_MobanInfo = new MobanInfo;
    m_CustomMobanThread = new CustomMobanThread;
}

FirstForm::~FirstForm()
{
    // The template threads stop before the records they fill go.
    delete m_MobanInfo;
    delete m_CustomMobanThread;
    MobanList::clear();
    // Every window without parent goes before the application object does:
    // the account dialog's web view cannot outlive it.
    delete m_EditorForm;
    m_draftLock.release();
    delete m_CombineDialog;
    delete m_FfanyiDialog;
    delete m_Logindialog;
    delete m_NetworkLib;
    qDeleteAll(Global::m_historylist);
    Global::m_historylist.clear();
    m_SqliteDBAOperator->closeDb();
    delete m_SqliteDBAOperator;
    delete ui;
}

TitleForm *FirstForm::titleBar() const
{
    return ui->widget_top;
}

BottomlistForm *FirstForm::draftsStrip() const
{
    return ui->widget_bottom;
}

PiliangguanliForm *FirstForm::batchBar() const
{
    return ui->widget_del_cancel;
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
    const bool existed = QFileInfo::exists(SqliteDBAOperator::databasePath());
    store->openDb();
    // A store file without its drafts table (emptied, or its tables lost)
    // beside drafts' files has lost the drafts: it is kept for rescue and
    // told like a damaged one below, not silently made anew.
    if (!existed || store->existhistorytable() || !DraftRules::hasDraftFiles(Global::appDataPath)) {
        if (!store->existhistorytable())
            store->createhistorytable();
        if (!store->existstyletable())
            store->createstyletable();
        if (!store->existmobantable())
            store->createmobantable();
        if (!store->existGeneralmobantable())
            store->createGeneralmobantable();
    }
    store->selecthistorytable();
    store->selectstyletable();
    store->selectmobantable();
    store->selectGeneralmobantable();

    // Leaving the editor saves the recent styles: they must be the stored ones.
    store->readstylerecord(&Global::m_recent_StyleParam1, QStringLiteral("001"));
    store->readstylerecord(&Global::m_recent_StyleParam2, QStringLiteral("002"));
    store->readGeneralmobanrecord(&Global::m_recent_StyleParam1, QStringLiteral("001"));
    store->readGeneralmobanrecord(&Global::m_recent_StyleParam2, QStringLiteral("002"));
    StyleRules::clampToSliders(Global::m_recent_StyleParam1);
    StyleRules::clampToSliders(Global::m_recent_StyleParam2);

    // The file is left as it is (it may still be rescued); the user learns
    // now that this session's drafts will not be listed next time.
    if (!store->isUsable())
        warnStoreUnusable();
    else
        connect(store, &SqliteDBAOperator::writeFailed, m_EditorForm, &EditorForm::reportSaveFailure);
}

void FirstForm::warnStoreUnusable()
{
    if (m_storeWarned)
        return;
    m_storeWarned = true;
    Prompts::warning(this, QStringLiteral("提示"),
                     QStringLiteral("无法读写本地数据库，本次的草稿和样式不会被保存。\n")
                         + displayPath(SqliteDBAOperator::databasePath()));
}

BottomsegForm *FirstForm::makeTile(historyrecord *record)
{
    auto *tile = new BottomsegForm;
    record->tile = tile;
    connect(tile, &BottomsegForm::senddelname, this, &FirstForm::recvsingledel);
    connect(tile, &BottomsegForm::senddoubleclick, this, &FirstForm::recvdoubleclick);
    connect(tile, &BottomsegForm::sendrename, this, &FirstForm::recvrename);
    return tile;
}

void FirstForm::reloadDrafts()
{
    qDeleteAll(Global::m_historylist);
    Global::m_historylist.clear();
    const QSqlTableModel *model = m_SqliteDBAOperator->historyModel();
    QStringList dropped;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString name = model->data(model->index(row, 0)).toString();
        // A damaged row: its name would build a path outside the data
        // folder, and deleting the draft would remove someone else's files.
        if (!DraftRules::isPlainName(name)) {
            qWarning() << "dropping a draft row with an unusable name:" << name;
            dropped << name;
            continue;
        }
        auto *record = new historyrecord;
        record->filename = name;
        record->videoname = model->data(model->index(row, 1)).toString();
        record->revideoname = model->data(model->index(row, 3)).toString();
        record->subtitlename = model->data(model->index(row, 4)).toString();
        record->Isdoublelanguage = model->data(model->index(row, 5)).toInt();
        makeTile(record);
        Global::m_historylist.append(record);
    }
    if (!dropped.isEmpty())
        m_SqliteDBAOperator->removehistoryrecords(dropped);
    ui->widget_bottom->refresh();
}

QString FirstForm::freeDraftName()
{
    return DraftRules::claimDraftName(Global::appDataPath, QDateTime::currentDateTime(), [](const QString &name) {
        for (const historyrecord *record : qAsConst(Global::m_historylist)) {
            if (record->filename == name)
                return true;
        }
        return false;
    });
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
    makeTile(record);
    Global::m_historylist.append(record);
    ui->widget_bottom->refresh();
    // The name is new, claimed by its thumbnail: no other copy holds it.
    lockDraft(name);
    warnUnguarded();

    // The draft still opens; the user learns it will not be listed next time.
    if (!m_SqliteDBAOperator->adddraftrecords(name, bilingual))
        warnStoreUnusable();
    takeDraftStyle(false);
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
    // A medium that does not open makes no draft.
    if (!m_EditorForm->canOpenMedia(path))
        return;
    newDraft();
    Global::lastOpenPath = absolutePathOf(path);
    Global::m_config_StyleParam.frameNum = 0;
    showEditor();
    m_EditorForm->openFile(path);
    // The new draft's rows hold no style yet: the one it starts with goes there now.
    storeDraftStyle();
    hide();
}

void FirstForm::recvmergesub(QString path)
{
    newBilingualDraft();
    Global::lastOpenPath = absolutePathOf(path);
    showEditor();
    m_EditorForm->openProject(path, QString(), 1);
    storeDraftStyle();
    hide();
}

QString FirstForm::saveStyles(bool exitOrder)
{
    // What is still to be written goes now.
    m_styleWrite->stop();
    SqliteDBAOperator *store = m_SqliteDBAOperator;
    const QString first = QStringLiteral("001");
    const QString second = QStringLiteral("002");
    // The draft's own rows only while this copy holds the draft, and only
    // when they do not hold its style already.
    QString failure;
    DraftWriteRefusal refusal;
    const bool unstored = !m_storedStyle || *m_storedStyle != Global::m_config_StyleParam;
    if (unstored && mayWriteDraft(&refusal))
        failure = writeDraftStyle();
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
    return failure;
}

QString FirstForm::writeDraftStyle()
{
    SqliteDBAOperator *store = m_SqliteDBAOperator;
    const QString name = Global::m_currentdraftname;
    QString failure;
    const QMetaObject::Connection heard =
        connect(store, &SqliteDBAOperator::writeFailed, this, [&failure](const QString &cause) {
            if (failure.isEmpty())
                failure = cause;
        });
    const bool styleWritten = store->updatestylerecord(&Global::m_config_StyleParam, name);
    const bool templateWritten = store->updatemobanrecord(&Global::m_config_StyleParam, name);
    disconnect(heard);
    if (styleWritten && templateWritten) {
        m_storedStyle = Global::m_config_StyleParam;
        return QString();
    }
    return failure.isEmpty() ? QStringLiteral("无法写入本地数据库") : failure;
}

void FirstForm::takeDraftStyle(bool fromRows)
{
    if (fromRows)
        m_storedStyle = Global::m_config_StyleParam;
    else
        m_storedStyle.reset();
    if (m_draftLock.state() == DraftLock::Unavailable)
        m_draftStyleDigest = m_SqliteDBAOperator->styleRowsDigest(m_draftName);
}

void FirstForm::storeDraftStyle()
{
    m_styleWrite->stop();
    // A store unusable from the start was told then.
    if (!m_EditorForm->isVisible() || Global::m_currentdraftname.isEmpty() || m_storeWarned)
        return;
    if (m_storedStyle && *m_storedStyle == Global::m_config_StyleParam)
        return;
    if (!m_EditorForm->mayWriteDraft())
        return;
    const QString failure = writeDraftStyle();
    if (!failure.isEmpty())
        m_EditorForm->reportSaveFailure(failure);
}

QString FirstForm::leaveEditor(bool exitOrder)
{
    // Hidden rather than closed: closing would run the editor's own close
    // road a second time.
    m_EditorForm->hide();
    m_EditorForm->releasePlayer();
    const QString failure = saveStyles(exitOrder);
    m_EditorForm->deleteAllSubtitle();
    releaseDraft();
    return failure;
}

void FirstForm::warnStyleNotSaved(const QString &cause)
{
    // A store unusable from the start was told then.
    if (cause.isEmpty() || m_storeWarned)
        return;
    Prompts::warning(this, QStringLiteral("提示"),
                     QStringLiteral("草稿的样式未能保存：%1\n下次打开该草稿时，样式将是上次保存的样式。").arg(cause));
}

void FirstForm::releaseDraft()
{
    m_draftLock.release();
    m_draftName.clear();
    m_draftLoss = DraftLoss::None;
    m_draftFingerprint.clear();
    m_draftStyleDigest.clear();
    m_storedStyle.reset();
}

bool FirstForm::lockDraft(const QString &name)
{
    // The editor leaves the draft it had (this copy may hold this one).
    releaseDraft();
    m_draftName = name;
    const DraftLock::State state = m_draftLock.tryLock(Global::appDataPath, name);
    // Before anything is read: a lock had later must find the file as it was.
    if (state == DraftLock::Unavailable)
        m_draftFingerprint = DraftRules::fingerprint(DraftRules::draftFile(Global::appDataPath, name,
                                                                           QStringLiteral(".srt")));
    if (state != DraftLock::Busy)
        return true;
    // Nothing of this draft is written here while that copy has it.
    m_draftLoss = DraftLoss::Taken;
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("该草稿已在另一个窗口中打开"));
    return false;
}

void FirstForm::warnUnguarded()
{
    if (m_draftLock.state() != DraftLock::Unavailable)
        return;
    Prompts::warning(this, QStringLiteral("提示"),
                     QStringLiteral("无法为该草稿加锁：%1\n草稿仍可编辑，但在能够加锁之前不会自动保存，"
                                    "以免与另一个窗口互相覆盖。请注意导出字幕。")
                         .arg(m_draftLock.errorString()));
}

bool FirstForm::mayWriteDraft(DraftWriteRefusal *refusal)
{
    // No draft opened by a road of this window: nothing of it to guard.
    if (m_draftName.isEmpty() || m_draftLock.isHeld())
        return true;
    if (m_draftLoss == DraftLoss::None) {
        const DraftLock::State state = m_draftLock.tryLock(Global::appDataPath, m_draftName);
        if (state == DraftLock::Held && draftAsOpened())
            return true;
        if (state == DraftLock::Unavailable) {
            // The box that opened the draft said so.
            refusal->cause = QStringLiteral("无法为草稿加锁（%1）").arg(m_draftLock.errorString());
            refusal->toldAlready = true;
            return false;
        }
        // That copy's version is the newer one from now on.
        m_draftLoss = state == DraftLock::Busy ? DraftLoss::Taken : DraftLoss::ChangedElsewhere;
    }
    refusal->cause = m_draftLoss == DraftLoss::Taken
                         ? QStringLiteral("该草稿已在另一个窗口中打开，本窗口不再写入草稿")
                         : QStringLiteral("该草稿已在另一个窗口中修改或删除，本窗口不再写入草稿");
    return false;
}

bool FirstForm::draftAsOpened()
{
    // A lock taken on a deleted draft leaves no file behind for it.
    if (!draftStillStored(m_draftName)) {
        m_draftLock.discard();
        return false;
    }
    // The bytes, not the times: a network folder's times may come from
    // another machine's clock or a cached view.
    const QString srt = DraftRules::draftFile(Global::appDataPath, m_draftName, QStringLiteral(".srt"));
    if (DraftRules::fingerprint(srt) != m_draftFingerprint
        || m_SqliteDBAOperator->styleRowsDigest(m_draftName) != m_draftStyleDigest) {
        m_draftLock.release();
        return false;
    }
    return true;
}

bool FirstForm::lockToChange(DraftLock *lock, const QString &name, const QString &busy, const QString &notDone)
{
    const DraftLock::State state = lock->tryLock(Global::appDataPath, name);
    if (state == DraftLock::Busy) {
        Prompts::information(this, QStringLiteral("提示"), busy);
        return false;
    }
    // Another copy may have it open without a lock as well.
    if (state == DraftLock::Unavailable) {
        Prompts::warning(this, QStringLiteral("提示"),
                         QStringLiteral("无法为该草稿加锁：%1\n无法确认它没有在另一个窗口中打开，%2。")
                             .arg(lock->errorString(), notDone));
        return false;
    }
    return true;
}

bool FirstForm::draftStillStored(const QString &name)
{
    if (m_storeWarned)
        return true;
    m_SqliteDBAOperator->selecthistorytable();
    const QSqlTableModel *model = m_SqliteDBAOperator->historyModel();
    if (model->lastError().isValid())
        return true;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row, 0)).toString() == name)
            return true;
    }
    return false;
}

void FirstForm::recvmainsignals()
{
    const QString styleFailure = leaveEditor(false);
    // The editor may have rewritten the current draft's thumbnail.
    ui->widget_bottom->refresh();
    show();
    warnStyleNotSaved(styleFailure);
}

void FirstForm::recvmainsignals2()
{
    const QString styleFailure = leaveEditor(true);
    ui->widget_bottom->refresh();
    warnStyleNotSaved(styleFailure);
    close();
}

bool FirstForm::isBatchMode() const
{
    return ui->pushButton_piliang->isHidden();
}

void FirstForm::setBatchMode(bool on)
{
    ui->pushButton_piliang->setVisible(!on);
    ui->widget_del_cancel->setVisible(on);
    for (const historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->tile)
            record->tile->setBatchMode(on);
    }
}

void FirstForm::on_pushButton_piliang_clicked()
{
    setBatchMode(true);
}

void FirstForm::recvcancel()
{
    setBatchMode(false);
}

void FirstForm::recvdel()
{
    ui->pushButton_piliang->show();
    ui->widget_del_cancel->hide();
    QList<historyrecord *> ticked;
    for (historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->tile && record->tile->isChecked())
            ticked.append(record);
    }
    // Back to normal mode only now: leaving it clears the check marks.
    for (const historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->tile) {
            record->tile->setBatchMode(false);
        }
    }
    if (ticked.isEmpty())
        return;
    deleteRecords(ticked);
}

void FirstForm::recvsingledel(QString name)
{
    QList<historyrecord *> named;
    for (historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->filename == name)
            named.append(record);
    }
    deleteRecords(named);
}

void FirstForm::deleteRecords(const QList<historyrecord *> &records)
{
    QStringList names;
    for (const historyrecord *record : records)
        names << record->filename;
    // A draft open in another copy stays: that copy would go on saving it
    // under a name no row lists. The locks are held until the files are gone
    // and their own files go with them. With the editor put away this copy
    // edits no draft, so its own lock goes first.
    if (!m_EditorForm->isVisible())
        releaseDraft();
    std::vector<std::unique_ptr<DraftLock>> locks;
    for (const QString &name : qAsConst(names)) {
        locks.push_back(std::make_unique<DraftLock>());
        if (!lockToChange(locks.back().get(), name, QStringLiteral("该草稿已在另一个窗口中打开"),
                          QStringLiteral("草稿未删除")))
            return;
    }
    // The table first, the files after: a refused removal or a kill in
    // between never leaves a listed draft without its files. A refused
    // removal deletes nothing, so the list and the table stay in line.
    if (!saveDrafts(names)) {
        Prompts::warning(this, QStringLiteral("提示"),
                         QStringLiteral("无法读写本地数据库，草稿未删除，请稍后重试。\n")
                             + displayPath(SqliteDBAOperator::databasePath()));
        return;
    }
    for (historyrecord *record : records) {
        deleteDraftFiles(record->filename);
        dropRecord(record);
    }
    for (const std::unique_ptr<DraftLock> &lock : locks)
        lock->discard();
    ui->widget_bottom->refresh();
}

void FirstForm::dropRecord(historyrecord *record)
{
    Global::m_historylist.removeOne(record);
    if (m_newRecord == record)
        m_newRecord = nullptr;
    // The tile may be the sender: the record sends it away later.
    if (record->tile)
        record->tile->forgetRecord();
    delete record;
}

void FirstForm::deleteDraftFiles(QString name)
{
    // Never a path built from a name that leaves the data folder.
    if (!DraftRules::isPlainName(name))
        return;
    QFile::remove(DraftRules::draftFile(Global::appDataPath, name, QStringLiteral(".png")));
    QFile::remove(DraftRules::draftFile(Global::appDataPath, name, QStringLiteral(".srt")));
}

bool FirstForm::saveDrafts(const QStringList &deleted)
{
    // Only the deleted rows go: a whole-table rewrite from this copy's list
    // would drop the rows another copy added since it was read.
    return m_SqliteDBAOperator->removehistoryrecords(deleted);
}

void FirstForm::recvrename(QString newName, QString name)
{
    for (int i = 0; i < Global::m_historylist.size(); ++i) {
        historyrecord *record = Global::m_historylist.at(i);
        if (record->filename != name)
            continue;
        // A store found unusable takes no name; it was told then.
        if (m_storeWarned) {
            restoreStoredName(record);
            return;
        }
        // A copy that has the draft open would go on showing the old name.
        DraftLock lock;
        const bool ours = name == m_draftName && m_draftLock.isHeld();
        if (!ours
            && !lockToChange(&lock, name, QStringLiteral("该草稿已在另一个窗口中打开，无法重命名"),
                             QStringLiteral("草稿未重命名"))) {
            restoreStoredName(record);
            return;
        }
        record->revideoname = newName;
        if (m_SqliteDBAOperator->updatehistoryfield(name, 3, newName, i))
            return;
        if (!draftStillStored(name)) {
            forgetDeletedDraft(name);
            return;
        }
        Prompts::warning(this, QStringLiteral("提示"),
                         QStringLiteral("无法读写本地数据库，新名称未保存，请稍后重试。\n")
                             + displayPath(SqliteDBAOperator::databasePath()));
        restoreStoredName(record);
        return;
    }
}

void FirstForm::restoreStoredName(historyrecord *record)
{
    m_SqliteDBAOperator->selecthistorytable();
    const QSqlTableModel *model = m_SqliteDBAOperator->historyModel();
    // Where the store holds no row of the draft, no name of it is stored:
    // the draft's own name shows.
    QString stored;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row, 0)).toString() == record->filename) {
            stored = model->data(model->index(row, 3)).toString();
            break;
        }
    }
    record->revideoname = stored;
    if (record->tile)
        record->tile->setRecord(record);
}

void FirstForm::forgetDeletedDraft(const QString &name)
{
    QList<historyrecord *> gone;
    for (historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->filename == name)
            gone.append(record);
    }
    for (historyrecord *record : qAsConst(gone))
        dropRecord(record);
    ui->widget_bottom->refresh();
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("该草稿已不存在，可能已在另一个窗口中删除"));
}

void FirstForm::recvdoubleclick(QString name, QString videoPath, int bilingual)
{
    if (isBatchMode())
        return;
    // Another copy editing it would overwrite this one's edits, and back.
    if (!lockDraft(name))
        return;
    // Under the lock no copy can delete it any more; one that did before
    // left a tile here that must not come back to life as an empty draft.
    if (!draftStillStored(name)) {
        m_draftLock.discard();
        releaseDraft();
        forgetDeletedDraft(name);
        return;
    }
    warnUnguarded();
    const QString srt = DraftRules::draftFile(Global::appDataPath, name, QStringLiteral(".srt"));
    Global::m_currentimgfile = DraftRules::draftFile(Global::appDataPath, name, QStringLiteral(".png"));
    Global::m_currentsrtfile = srt;
    Global::m_currentdraftname = name;
    // Without the lock the draft's rows are only read: missing ones read as
    // the defaults, and are added by the first write under the lock.
    const SqliteDBAOperator::MissingRow missing = m_draftLock.isHeld() ? SqliteDBAOperator::MissingRow::Add
                                                                       : SqliteDBAOperator::MissingRow::Leave;
    m_SqliteDBAOperator->readstylerecord(&Global::m_config_StyleParam, name, missing);
    m_SqliteDBAOperator->readmobanrecord(&Global::m_config_StyleParam, name, missing);
    StyleRules::clampToSliders(Global::m_config_StyleParam);
    takeDraftStyle(true);
    m_EditorForm->refreshStylePanel();
    m_EditorForm->clearPlayerText(QString());
    m_EditorForm->closeOverlay();
    m_EditorForm->showMaxLayout();
    m_EditorForm->show();
    m_EditorForm->setBackground();
    m_EditorForm->openProject(srt, videoPath, bilingual);
    hide();
}

void FirstForm::recvfileChanged(QString path)
{
    // The row is the draft's as much as its files are.
    const int i = currentDraftIndex();
    if (i < 0 || !m_EditorForm->mayWriteDraft())
        return;
    Global::m_historylist.at(i)->videoname = path;
    m_SqliteDBAOperator->updatehistoryfield(Global::m_currentdraftname, 1, path, i);
}

void FirstForm::recvsubfileChanged(QString path)
{
    const int i = currentDraftIndex();
    if (i < 0 || !m_EditorForm->mayWriteDraft())
        return;
    Global::m_historylist.at(i)->subtitlename = path;
    m_SqliteDBAOperator->updatehistoryfield(Global::m_currentdraftname, 4, path, i);
}

void FirstForm::recvdoublesqlinfo(int value)
{
    const int i = currentDraftIndex();
    if (i < 0 || !m_EditorForm->mayWriteDraft())
        return;
    Global::m_historylist.at(i)->Isdoublelanguage = value;
    m_SqliteDBAOperator->updatehistoryfield(Global::m_currentdraftname, 5, QString(), value);
}

void FirstForm::recvrefreshcmd()
{
    m_Logindialog->reloadPage();
}

void FirstForm::showInside(QWidget *box)
{
    box->move((width() - box->width()) / 2, (height() - box->height()) / 2);
    box->show();
    box->raise();
}

void FirstForm::execCentred(QDialog *dialog)
{
    dialog->move(x() + (width() - dialog->width()) / 2, y() + (height() - dialog->height()) / 2);
    dialog->exec();
}

void FirstForm::recvdisplayAbout()
{
    showInside(m_AboutForm);
}

void FirstForm::recvdisplayUpgrade()
{
    showInside(m_UpgradeDialog);
}

void FirstForm::recvhelp()
{
    showInside(m_HelpForm);
}

void FirstForm::recvfanyi()
{
    m_FfanyiDialog->resetDialog();
    execCentred(m_FfanyiDialog);
}

void FirstForm::recvhecheng()
{
    m_CombineDialog->resetDialog();
    execCentred(m_CombineDialog);
}

void FirstForm::recvuserphoto()
{
    const QString openid = Global::m_openid;
    m_EditorForm->refreshUser();
    ui->widget_top->recvuserphoto();
    // The photo downloads wait: a logout or another login meanwhile makes
    // this login's fetch stale (another login fetches for itself).
    if (openid.isEmpty() || Global::m_openid != openid)
        return;
    qDebug() << "m_CustomMobanThread start";
    m_CustomMobanThread->startFetch();
    qDebug() << "m_CustomMobanThread end";
}

void FirstForm::recvlogout()
{
    ui->widget_top->recvlogout();
    m_EditorForm->logout();
}

void FirstForm::recvclose()
{
    close();
}

void FirstForm::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A press on the strip may belong to the edit itself; anywhere else it
    // ends a name edit and commits the text.
    if (ui->widget_bottom->geometry().contains(ui->widget_bottom->parentWidget()->mapFrom(this, event->pos())))
        return;
    for (const historyrecord *record : qAsConst(Global::m_historylist)) {
        if (record->tile && record->tile->isEditing())
            record->tile->finishEdit();
    }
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
