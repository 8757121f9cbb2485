/*
 * Runs one update check per dialog and offers the download. After a 100 ms delay the dialog
 * fetches the description on a pool thread from the host chosen by m_hostCounter. The watcher
 * hands the result to downhtmlfinished_slots, which stores a usable answer as update.xml, parses
 * it and judges whether a newer version exists, or otherwise moves to the next host. endCheck
 * clears m_checking and emits checkFinished, which a following dialog uses to copy the leader's
 * records instead of fetching.
 */
#include "account/upgradedialog.h"
#include "ui_upgradedialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include "core/appconfig.h"
#include "core/global.h"
#include "core/uilook.h"
#include "core/wholefilewriter.h"
#include "core/windowdrag.h"
#include "account/processdialog.h"
#include "account/updaterules.h"
#include "platform/installer.h"

// m_process has no parent and is deleted in the destructor. The delay gives a caller time to call
// followCheck, which sets m_following before startCheck runs.
UpgradeDialog::UpgradeDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::UpgradeDialog), m_process(new processDialog)
{
    ui->setupUi(this);
    ui->label_version->setText(QStringLiteral("当前版本号: ") + Global::m_version);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->label_3->setMinimumHeight(scaled(45));
    ui->label_version->setMinimumHeight(scaled(30));
    ui->horizontalLayout_8->setSpacing(scaled(20));
    ui->pushButton_update_2->setFixedSize(scaled(100), scaled(36));
    ui->pushButton->setMinimumSize(scaled(100), scaled(36));
    ui->label->setWordWrap(true);
    ui->label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resize(scaled(540), scaled(368));
    ui->pushButton_update_2->hide();
    connect(m_process, &processDialog::sendclose, this, &UpgradeDialog::recvclose);
    new WindowDrag(this, WindowDrag::ByStartPositions);
    // Finished arrives on the dialog's thread, and the result is copied into m_reply before the
    // slot reads it.
    connect(&m_fetch, &QFutureWatcher<NetworkLib::Result>::finished, this, [this] {
        m_reply = m_fetch.result();
        downhtmlfinished_slots();
    });
    QTimer::singleShot(100, this, &UpgradeDialog::startCheck);
}

// The flag's address travels with every request. Waiting for the fetch to end keeps the pool
// thread from reaching members that are being destroyed.
UpgradeDialog::~UpgradeDialog()
{
    m_abortFetch = true;
    m_fetch.waitForFinished();
    delete m_process;
    delete ui;
}

QString UpgradeDialog::descriptionPath()
{
    return processDialog::cacheFolder() + QStringLiteral("/update.xml");
}

void UpgradeDialog::startCheck()
{
    if (!m_following)
        checkUpdate();
}

// A leader that has already ended is read at once; otherwise the copy waits for its checkFinished.
void UpgradeDialog::followCheck(UpgradeDialog *leader)
{
    m_following = true;
    if (!leader->checking()) {
        takeDescription(*leader);
        return;
    }
    connect(leader, &UpgradeDialog::checkFinished, this, [this, leader] { takeDescription(*leader); });
}

void UpgradeDialog::takeDescription(const UpgradeDialog &leader)
{
    // An empty LastVersion means the leader found no description. The follower still ends its own
    // check, and checkUpdateInfo recomputes m_found and m_urls from the copied records.
    if (!leader.m_LastVersion.isEmpty()) {
        m_LastVersion = leader.m_LastVersion;
        m_records = leader.m_records;
        checkUpdateInfo();
    }
    endCheck();
}

void UpgradeDialog::endCheck()
{
    m_checking = false;
    emit checkFinished();
}

void UpgradeDialog::checkUpdate()
{
    const AppConfig &config = AppConfig::current();
    MygetHtml(UpdateRules::descriptionUrl(m_hostCounter, config.makerSite, config.productSite,
                                          config.makerSecondSite)
                  .toString());
}

QString UpgradeDialog::MygetHtml(const QString &address)
{
    qDebug() << "========================MygetHtml================" << address;
    const QUrl url(address);
    // An address that may not be asked becomes an immediate failed reply, so host stepping
    // continues with no network call.
    if (!UpdateRules::isAskable(url)) {
        m_reply = NetworkLib::Result();
        m_reply.errorText = QStringLiteral("not asked: %1").arg(address);
        downhtmlfinished_slots();
        return QString();
    }
    NetworkLib::Request request;
    request.url = url;
    request.timeoutMs = m_fetchTimeoutMs;
    request.maxBytes = kDescriptionMaxBytes;
    request.abort = &m_abortFetch;
    // The request is captured by value; only its abort pointer refers back to the dialog.
    m_fetch.setFuture(QtConcurrent::run([request] { return NetworkLib::send(request); }));
    return QString();
}

void UpgradeDialog::downhtmlfinished_slots()
{
    const QByteArray stored = UpdateRules::storedDescription(m_reply.body);
    // Only a description for this platform replaces the one kept: an error
    // page or a cut answer leaves it as it was.
    const bool usable = m_reply.ok()
        && !UpdateRules::parse(stored, QString::fromLatin1(Installer::kPlatformName)).lastVersion.isEmpty();
    if (usable) {
        const QString path = descriptionPath();
        QDir().mkpath(processDialog::cacheFolder());
        QString error;
        // A write failure ends the whole check without asking further hosts.
        if (!writeWholeFile(path, stored, &error)) {
            qWarning() << "cannot write" << path << error;
            endCheck();
            return;
        }
        // Reading the stored file back keeps the copy on disk and the records in memory the same.
        parseUpdateXml(path);
        checkUpdateInfo();
    } else {
        qDebug() << "update description not fetched:" << (m_reply.ok() ? QStringLiteral("not a description")
                                                                         : m_reply.errorText);
    }
    // Counters 0 to 2 may each advance, so all failures give at most four fetches, at counters 0,
    // 1, 2 and 3.
    if (m_hostCounter <= 2 && m_found < 0) {
        ++m_hostCounter;
        checkUpdate();
        return;
    }
    endCheck();
}

void UpgradeDialog::parseUpdateXml(const QString &path)
{
    // Clearing first means an unreadable or malformed file leaves no records or addresses, while
    // m_LastVersion keeps its earlier value.
    m_records.clear();
    m_urls.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const UpdateRules::Description description
        = UpdateRules::parse(file.readAll(), QString::fromLatin1(Installer::kPlatformName));
    if (!description.wellFormed)
        return;
    m_LastVersion = description.lastVersion;
    m_records = description.records;
}

QString UpgradeDialog::buildReleaseNotes() const
{
    return UpdateRules::buildReleaseNotes(m_records, Global::m_version);
}

void UpgradeDialog::checkUpdateInfo()
{
    // Without a LastVersion neither the labels nor the button change.
    if (m_LastVersion.isEmpty()) {
        qDebug() << "checkUpdateInfo m_LastVersion...is empty" << m_mustUpdate;
        return;
    }
    qDebug() << "currver==" << Global::m_version << "lastrver==" << m_LastVersion;
    UpdateRules::Description description;
    description.lastVersion = m_LastVersion;
    description.records = m_records;
    m_found = UpdateRules::foundEntry(description, Global::m_version);
    if (m_found >= 0) {
        const updateinfo &entry = m_records.at(m_found);
        const QString address = UpdateRules::downloadAddress(entry);
        // An entry with no usable address leaves m_urls as it was.
        if (!address.isEmpty())
            m_urls = QStringList{address};
        // Only a version still to install can be mandatory.
        for (const updateinfo &record : qAsConst(m_records)) {
            // The flag is only ever set here, so once a mandatory version has been seen it stays
            // set.
            if (record.Ver == m_LastVersion && record.IsMustUpdate)
                m_mustUpdate = true;
        }
        ui->label->setWordWrap(true);
        ui->label->setText(QStringLiteral("最新版本信息:") + QStringLiteral("\n\n") + buildReleaseNotes());
        ui->pushButton_update_2->show();
        m_newVersion = true;
        ui->label_2->setText(QStringLiteral("发现新版本，请立即更新!"));
    } else {
        ui->label->setWordWrap(false);
        ui->label->setText(QStringLiteral("已经是最新版本，不需要更新。"));
        // A counter of 3 stops downhtmlfinished_slots from asking any further host.
        m_hostCounter = 3;
        ui->pushButton_update_2->hide();
        m_newVersion = false;
    }
}

void UpgradeDialog::on_pushButton_update_2_clicked()
{
    // The dialog hides first, then exec runs the download dialog modally. The digest is empty when
    // no entry was found.
    hide();
    m_process->setVersion(m_LastVersion);
    m_process->setUrls(m_urls);
    m_process->setDigest(m_found >= 0 ? m_records.at(m_found).DLMD5 : QString());
    m_process->startDownload();
    m_process->exec();
}

void UpgradeDialog::on_pushButton_clicked()
{
    close();
}

void UpgradeDialog::on_pushButton_close_2_clicked()
{
    close();
}

void UpgradeDialog::recvclose()
{
    // This forwards the download dialog's sendclose and then closes this dialog as well.
    emit sendclose();
    close();
}

void UpgradeDialog::closeEvent(QCloseEvent *event)
{
    // The event is not ignored, so a refused mandatory update both signals and closes.
    if (m_mustUpdate)
        emit sendclose();
    QDialog::closeEvent(event);
}

void UpgradeDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/about/image/background.png"));
}
