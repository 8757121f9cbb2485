#ifndef UPGRADEDIALOG_H
#define UPGRADEDIALOG_H

#include <QDialog>
#include <QList>
#include <QStringList>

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
class UpgradeDialog : public QDialog
{
    Q_OBJECT

public:
    // The most an update description may bring.
    static constexpr qint64 kDescriptionMaxBytes = 1024 * 1024;

    explicit UpgradeDialog(QWidget *parent = nullptr);
    ~UpgradeDialog() override;

    void checkUpdate();
    // Fetches the description at the address, then handles it; returns an
    // empty text.
    QString MygetHtml(const QString &address);
    void parseUpdateXml(const QString &path);
    void checkUpdateInfo();
    QString buildReleaseNotes() const;

    // How long one description fetch may take.
    void setFetchTimeout(int ms) { m_fetchTimeoutMs = ms; }
    processDialog *downloadDialog() const { return m_process; }
    bool mustUpdate() const { return m_mustUpdate; }
    bool hasNewVersion() const { return m_newVersion; }
    int hostCounter() const { return m_hostCounter; }
    // The installer's address, empty when there is nothing to fetch.
    QStringList downloadUrls() const { return m_urls; }
    // Where the description is kept.
    static QString descriptionPath();
    // The comparable value of a version (see UpdateRules::versionToInt).
    static UpdateRules::VersionKey versionToInt(const QString &version) { return UpdateRules::versionToInt(version); }

Q_SIGNALS:
    void sendclose();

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
    int m_fetchTimeoutMs = NetworkLib::kDefaultTimeoutMs;
};

#endif // UPGRADEDIALOG_H
