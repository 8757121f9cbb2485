#ifndef FIRSTFORM_H
#define FIRSTFORM_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "core/styleparam.h"
#include "editor/draftwriterefusal.h"
#include "home/draftlock.h"

class QDialog;
class QTimer;

class AboutForm;
class BottomlistForm;
class BottomsegForm;
class CombineDialog;
class CustomMobanThread;
class EditorForm;
class FfanyiDialog;
class HelpForm;
class LoginDialog;
class MidForm;
class MobanInfo;
class NetworkLib;
class PiliangguanliForm;
class SqliteDBAOperator;
class TitleForm;
class UpgradeDialog;
class historyrecord;

namespace Ui {
class FirstForm;
}

// The window the program opens on. It owns the store, the drafts and the
// hidden editor window: an imported or merged file becomes a new draft that
// the editor opens, a draft's tile opens it again, and leaving the editor
// saves the styles, refreshes the drafts strip and brings it back. Its title
// bar opens the About box, help, translation and merge windows.
class FirstForm : public QWidget
{
    Q_OBJECT

public:
    explicit FirstForm(QWidget *parent = nullptr);
    ~FirstForm() override;

    // A new draft named after the local time, appended to the drafts list
    // and the store; its files become the current draft's.
    void newDraft();
    void newBilingualDraft();
    // One record and tile per row of the drafts table; rows whose name
    // cannot name a file are dropped and the table rewritten without them.
    void reloadDrafts();
    // Removes the draft's thumbnail and subtitle file; failures are ignored.
    void deleteDraftFiles(QString name);
    // The drafts table after a deletion: the rows of these drafts go and the
    // others are numbered again, in one transaction; rows another copy of
    // the program added meanwhile stay. False (and the table as it was) when
    // the store refuses.
    bool saveDrafts(const QStringList &deleted);
    bool isBatchMode() const;

    EditorForm *editor() const { return m_EditorForm; }
    MidForm *importPanel() const;
    SqliteDBAOperator *store() const { return m_SqliteDBAOperator; }
    CombineDialog *combineDialog() const { return m_CombineDialog; }
    LoginDialog *loginDialog() const { return m_Logindialog; }
    historyrecord *newRecord() const { return m_newRecord; }
    TitleForm *titleBar() const;
    BottomlistForm *draftsStrip() const;
    PiliangguanliForm *batchBar() const;
    AboutForm *aboutForm() const { return m_AboutForm; }
    UpgradeDialog *upgradeDialog() const { return m_UpgradeDialog; }
    HelpForm *helpForm() const { return m_HelpForm; }
    FfanyiDialog *fanyiDialog() const { return m_FfanyiDialog; }

public Q_SLOTS:
    void recvmergesub(QString path);
    void recvopenvideo(QString path);
    void recvmainsignals();
    void recvmainsignals2();
    void recvdel();
    void recvcancel();
    void recvrename(QString newName, QString name);
    void recvsingledel(QString name);
    void recvdoubleclick(QString name, QString videoPath, int bilingual);
    void recvfileChanged(QString path);
    void recvsubfileChanged(QString path);
    void recvdoublesqlinfo(int value);
    void recvuserphoto();
    void recvlogout();
    void recvclose();
    void recvdisplayAbout();
    void recvdisplayUpgrade();
    void recvfanyi();
    void recvhelp();
    void recvhecheng();
    void recvrefreshcmd();

private Q_SLOTS:
    void on_pushButton_close_clicked();
    void on_pushButton_piliang_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fillPaths();
    void openStore();
    void createDraft(int bilingual);
    // A record's tile, its three signals joined to this window.
    BottomsegForm *makeTile(historyrecord *record);
    // Rewrites the table without the records, then removes their files and
    // frees them (their tiles go with them) and refreshes the strip. When
    // the store refuses, nothing is deleted and the user is told.
    void deleteRecords(const QList<historyrecord *> &records);
    // Takes the record out of the list and frees it with its tile.
    void dropRecord(historyrecord *record);
    void setBatchMode(bool on);
    // Centres a box that lives inside this window and shows it.
    void showInside(QWidget *box);
    // Centres a window without parent over this one and runs it modally.
    void execCentred(QDialog *dialog);
    // The local time "yyyyMMddhhmmss", moved on while a draft of this or
    // another running copy has that name; the name's files are claimed.
    static QString freeDraftName();
    // Index of the current draft's record; -1 when there is none.
    int currentDraftIndex() const;
    // Saves the draft's style, when its rows do not hold it yet, and the two
    // recent styles; `exitOrder` is the order used when the program ends.
    // Why the draft's own style could not be stored, in words; empty when it
    // was, had been, or may not be written.
    QString saveStyles(bool exitOrder);
    // The editor's style came from the draft's rows (`fromRows`), or is not
    // in them yet (a new draft): later writes are measured against it, and
    // a draft opened without its lock notes what its rows hold now.
    void takeDraftStyle(bool fromRows);
    // Writes the editor's style to the open draft's rows when they do not
    // hold it yet, as the style changes; a refusal is told over the editor.
    void storeDraftStyle();
    // Writes the draft's style and template rows. Why they could not be
    // written, in words; empty when they were.
    QString writeDraftStyle();
    // The editor is left: hidden first, so that what the store refuses now
    // is told over this window, then the styles saved while the draft's
    // lock is still held, the cue list emptied and the lock let go. Returns
    // saveStyles' answer.
    QString leaveEditor(bool exitOrder);
    // Tells that the draft's style was not stored, when it was not.
    void warnStyleNotSaved(const QString &cause);
    // Prepares and shows the editor before a road opens something in it.
    void showEditor();
    // Says once per session that the store keeps nothing.
    void warnStoreUnusable();
    // Takes the draft's lock for the editor; false, and the user told,
    // when another running copy has the draft open. When no lock can be
    // had at all the draft still opens: its files and row are then written
    // only once the lock is taken and the draft found as it was opened.
    bool lockDraft(const QString &name);
    // Tells the user that the open draft has no lock, when it has none.
    void warnUnguarded();
    // The editor has no draft any more: its lock goes.
    void releaseDraft();
    // Asked before each write of the open draft's files and rows: true
    // while this copy holds its lock, which is taken here when it has come
    // free. Once another copy was found holding it, or to have saved or
    // deleted the draft before the lock came, never again for this opening.
    // With no draft opened through this window there is nothing to guard.
    bool mayWriteDraft(DraftWriteRefusal *refusal);
    // The lock was had late: false (and the lock let go) when another copy
    // deleted the draft or changed its subtitle file, style or template
    // since it was opened.
    bool draftAsOpened();
    // Takes the lock of a draft about to be changed from this window; false,
    // and the user told (`busy` when another copy holds it, `notDone` ends
    // the words when no lock can be had), when another copy may have the
    // draft open.
    bool lockToChange(DraftLock *lock, const QString &name, const QString &busy, const QString &notDone);
    // A rename did not land: the record and its tile show the name the
    // store holds again (the draft's own name where it holds no row).
    void restoreStoredName(historyrecord *record);
    // False when the draft's row has gone from the store (another copy
    // deleted it); a store this run could not write to is not asked.
    bool draftStillStored(const QString &name);
    // Another copy deleted the draft: its tile goes, and the user is told.
    void forgetDeletedDraft(const QString &name);

    Ui::FirstForm *ui;
    AboutForm *m_AboutForm = nullptr;
    UpgradeDialog *m_UpgradeDialog = nullptr;
    EditorForm *m_EditorForm = nullptr;
    LoginDialog *m_Logindialog = nullptr;
    HelpForm *m_HelpForm = nullptr;
    SqliteDBAOperator *m_SqliteDBAOperator = nullptr;
    NetworkLib *m_NetworkLib = nullptr;
    CombineDialog *m_CombineDialog = nullptr;
    historyrecord *m_newRecord = nullptr;
    // Why this copy writes the open draft no more.
    enum class DraftLoss { None, Taken, ChangedElsewhere };
    // The draft open in the editor, its lock, and what its subtitle file and
    // its style and template rows held when it was opened without the lock.
    QString m_draftName;
    DraftLock m_draftLock;
    DraftLoss m_draftLoss = DraftLoss::None;
    QByteArray m_draftFingerprint;
    QByteArray m_draftStyleDigest;
    // The style the open draft's rows hold as far as this copy knows; none
    // when they do not hold the editor's style yet.
    std::optional<StyleParam> m_storedStyle;
    // A style change is written once the changes pause (a slider sends
    // many).
    QTimer *m_styleWrite = nullptr;
    bool m_storeWarned = false;
    FfanyiDialog *m_FfanyiDialog = nullptr;
    // The template catalogue and the user's own templates.
    MobanInfo *m_MobanInfo = nullptr;
    CustomMobanThread *m_CustomMobanThread = nullptr;
};

#endif // FIRSTFORM_H
