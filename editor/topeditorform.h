#ifndef TOPEDITORFORM_H
#define TOPEDITORFORM_H

#include <QPointer>
#include <QWidget>

#include "account/logindialog.h"

class CustomerActionForm;
class QAction;
class QMenu;
class QWidgetAction;
class Tip2Dialog;

namespace Ui {
class TopEditorForm;
}

// The editor window's title bar: main menu, export menu, autosave indicator,
// account button and window buttons. Every menu entry ends in one of its
// signals; it decides only the login and empty-timeline checks in front of
// the exports, the log export, the avatar and the maximise picture.
class TopEditorForm : public QWidget
{
    Q_OBJECT

public:
    explicit TopEditorForm(QWidget *parent = nullptr);
    ~TopEditorForm() override;

    void setmaximage(bool maximised);
    void setLoginDialog(LoginDialog *dialog);
    void showAutosaveState();
    void hideAutosaveState();

    // Copies a file, replacing the destination only once the copy is
    // complete. Backslashes in the destination become slashes; the same file
    // on both sides counts as success; an existing destination fails unless
    // overwrite is asked.
    static bool copyFileToPath(const QString &source, QString destination, bool overwrite,
                               QString *error = nullptr);

    // The main menu's style sheet, whose sub-menu arrow depends on the scale.
    static QString mainMenuStyleSheet(float scale);
    // The style of the sub-menus and of the export button's menu.
    static QString subMenuStyleSheet();

    static const QString kEmptyTimelineText;

Q_SIGNALS:
    void sendautosubtitle();
    void sendclose();
    void sendmax();
    void sendmin();
    void sendopenvideo();
    void sendopensubtitle();
    void senddopensubtitle();
    void sendsavexml();
    void sendsavetxt();
    void sendsavesrt();
    void sendsavevideo();
    void sendabout();
    void sendundo();
    void sendredo();
    void sendfanyi();
    void sendhelp();
    void sendhecheng();

public Q_SLOTS:
    void recvautosave(QString text);
    void recvlogout();
    void recvuserphoto();
    void recvautosubtitle();

private Q_SLOTS:
    void on_pushButton_close_clicked();
    void on_pushButton_max_clicked();
    void on_pushButton_min_clicked();
    void on_pushButton_jiantou_clicked();
    void savesrtfile();
    void savexmlpng();
    void savetxtfile();
    void savevideofile();
    void userfeedback();
    void aboutproduct();
    void on_pushButton_login_clicked();
    void usercourse();
    void fanyi();
    void exportlog();
    void hecheng();

private:
    void buildMainMenu();
    void buildExportMenu();
    CustomerActionForm *addEntry(QMenu *menu, QWidgetAction **action, const QString &text);
    QMenu *addSubMenu(const QString &title);
    QAction *addAction(QMenu *menu, const QString &text);
    bool isLoggedIn() const;
    void runLoginDialog();
    // Runs the account dialog for a logged-out user; true when logged in.
    bool passesLoginGate();
    // The login gate, then the check that the timeline holds cues.
    bool passesExportGates(bool traceMissingFile);
    // True when the timeline holds cues; otherwise tells the user.
    bool timelineHasSubtitles();

    Ui::TopEditorForm *ui;

    CustomerActionForm *m_autoSubEntry = nullptr;
    QWidgetAction *m_autoSubAction = nullptr;
    CustomerActionForm *m_translateEntry = nullptr;
    QWidgetAction *m_translateAction = nullptr;

    CustomerActionForm *m_videoEntry = nullptr;
    QWidgetAction *m_videoEntryAction = nullptr;
    CustomerActionForm *m_xmlEntry = nullptr;
    QWidgetAction *m_xmlEntryAction = nullptr;
    CustomerActionForm *m_srtEntry = nullptr;
    QWidgetAction *m_srtEntryAction = nullptr;
    CustomerActionForm *m_txtEntry = nullptr;
    QWidgetAction *m_txtEntryAction = nullptr;

    QMenu *m_menu = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_courseAction = nullptr;
    QAction *m_logAction = nullptr;
    QAction *m_mergeAction = nullptr;
    QMenu *m_importMenu = nullptr;
    QAction *m_importVideoAction = nullptr;
    QAction *m_importSubtitleAction = nullptr;
    QAction *m_importDoubleAction = nullptr;
    QMenu *m_exportSubMenu = nullptr;
    QAction *m_exportVideoAction = nullptr;
    QAction *m_exportXmlAction = nullptr;
    QAction *m_exportSrtAction = nullptr;
    QAction *m_exportTxtAction = nullptr;
    QMenu *m_languageMenu = nullptr;
    QAction *m_chineseAction = nullptr;
    QAction *m_englishAction = nullptr;

    QMenu *m_exportMenu = nullptr;
    QPointer<LoginDialog> m_loginDialog;
    Tip2Dialog *m_tipDialog = nullptr;
};

#endif // TOPEDITORFORM_H
