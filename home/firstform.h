#ifndef FIRSTFORM_H
#define FIRSTFORM_H

#include <QString>
#include <QWidget>

class CombineDialog;
class EditorForm;
class LoginDialog;
class MidForm;
class SqliteDBAOperator;
class historyrecord;

namespace Ui {
class FirstForm;
}

// The window the program opens on. It owns the store and the hidden editor
// window: an imported or merged file becomes a new draft that the editor
// opens, and leaving the editor saves the styles and brings it back.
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

    EditorForm *editor() const { return m_EditorForm; }
    MidForm *importPanel() const;
    SqliteDBAOperator *store() const { return m_SqliteDBAOperator; }
    CombineDialog *combineDialog() const { return m_CombineDialog; }
    LoginDialog *loginDialog() const { return m_Logindialog; }
    historyrecord *newRecord() const { return m_newRecord; }

public Q_SLOTS:
    void recvmergesub(QString path);
    void recvopenvideo(QString path);
    void recvmainsignals();
    void recvmainsignals2();
    void recvfileChanged(QString path);
    void recvsubfileChanged(QString path);
    void recvdoublesqlinfo(int value);
    void recvrefreshcmd();
    void recvhecheng();
    void recvuserphoto();
    void recvlogout();

private Q_SLOTS:
    void on_pushButton_close_clicked();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fillPaths();
    void openStore();
    // One record per row of the drafts table, so list index i is row i.
    void reloadDrafts();
    void createDraft(int bilingual);
    // The local time "yyyyMMddhhmmss", moved on while a draft has that name.
    static QString freeDraftName();
    // Index of the current draft's record; -1 when there is none.
    int currentDraftIndex() const;
    // Saves the draft's style and the two recent styles; `exitOrder` is
    // the order used when the program ends.
    void saveStyles(bool exitOrder);
    // The editor is left: hidden, with an empty cue list.
    void leaveEditor();
    // Prepares and shows the editor before a road opens something in it.
    void showEditor();

    Ui::FirstForm *ui;
    EditorForm *m_EditorForm = nullptr;
    LoginDialog *m_Logindialog = nullptr;
    SqliteDBAOperator *m_SqliteDBAOperator = nullptr;
    CombineDialog *m_CombineDialog = nullptr;
    historyrecord *m_newRecord = nullptr;
};

#endif // FIRSTFORM_H
