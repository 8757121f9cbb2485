#ifndef UPGRADEDIALOG_H
#define UPGRADEDIALOG_H

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <QStringList>

#include <atomic>

#include "account/updateinfo.h"
#include "account/updaterules.h"
#include "core/networklib.h"

class processDialog;

namespace Ui {
class UpgradeDialog;
}

// The update check. 100 ms after construction it asks the maker's hosts for
// the update description, once, and shows the notes of every newer version;
// "立即升级" hands the new version's installer to the download dialog. It
// emits sendclose() when the program must end: an installer was started,
// the download dialog was closed, or a mandatory update was refused.
// Each fetch runs on a pool thread and its answer comes back to the dialog's
// thread, so a host that never answers holds no window; the end of the
// dialog ends the fetch in flight.
class UpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    // The most an update description may bring.
    static constexpr qint64 kDescriptionMaxBytes = 1024 * 1024;

    explicit UpgradeDialog(QWidget *parent = nullptr);
    ~UpgradeDialog() override;

    void checkUpdate();
    // Starts fetching the description at the address, handled when it
    // arrives; returns an empty text.
    QString MygetHtml(const QString &address);
    // Asks no host itself: shows what the leader's check found once it ended,
    // so one start asks the hosts once.
    void followCheck(UpgradeDialog *leader);
    void parseUpdateXml(const QString &path);
    void checkUpdateInfo();
    QString buildReleaseNotes() const;

    // How long one description fetch may take.
    void setFetchTimeout(int ms) { m_fetchTimeoutMs = ms; }
    processDialog *downloadDialog() const { return m_process; }
    bool mustUpdate() const { return m_mustUpdate; }
    bool hasNewVersion() const { return m_newVersion; }
    int hostCounter() const { return m_hostCounter; }
    // From construction until the check has ended.
    bool checking() const { return m_checking; }
    // The installer's address, empty when there is nothing to fetch.
    QStringList downloadUrls() const { return m_urls; }
    // Where the description is kept.
    static QString descriptionPath();
    // The comparable value of a version (see UpdateRules::versionToInt).
    static UpdateRules::VersionKey versionToInt(const QString &version) { return UpdateRules::versionToInt(version); }

Q_SIGNALS:
    void sendclose();
    // The check ended, with or without a description.
    void checkFinished();

public Q_SLOTS:
    void downhtmlfinished_slots();
    void recvclose();

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_update_2_clicked();
    void on_pushButton_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startCheck();
    void endCheck();
    // Takes the description the leader's check ended with, if any.
    void takeDescription(const UpgradeDialog &leader);

    Ui::UpgradeDialog *ui;
    processDialog *m_process;
    bool m_mustUpdate = false;
    bool m_newVersion = false;
    QString m_LastVersion;
    QList<updateinfo> m_records;
    // The answer of the last description fetch.
    NetworkLib::Result m_reply;
    int m_found = -1; // index into m_records
    QStringList m_urls;
    int m_hostCounter = 0;
    bool m_checking = true;
    bool m_following = false;
    QFutureWatcher<NetworkLib::Result> m_fetch;
    std::atomic_bool m_abortFetch{false};
    int m_fetchTimeoutMs = NetworkLib::kDefaultTimeoutMs;
};

#endif // UPGRADEDIALOG_H
