#ifndef FFANYIDIALOG_H
#define FFANYIDIALOG_H

#include <QDialog>
#include <QPointer>

#include "speech/asrdata.h"

class LoginDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class SubtitleTranslationThread;

namespace Ui {
class FfanyiDialog;
}

// The subtitle-file translation window, run modally by its owner: choose a
// file, a target language, translate, preview in a layout and save.
class FfanyiDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FfanyiDialog(QWidget *parent = nullptr);
    ~FfanyiDialog() override;

    // Progress 0, cancel disabled, path field and both panes emptied; the
    // result and a running job stay.
    void resetDialog();
    // The account dialog the owner hands on; this window asks for no login.
    void setLoginDialog(LoginDialog *dialog);
    LoginDialog *loginDialog() const;

    QLineEdit *pathField() const;
    QTextBrowser *sourcePane() const;
    QTextBrowser *translationPane() const;
    QProgressBar *progressBar() const;
    QPushButton *cancelButton() const;

    // The last completed translation.
    const ASRData &result() const { return m_result; }
    SubtitleTranslationThread *job() const { return m_job; }

    // The pane texts: "n\ntime line\ntext\n\n" per segment.
    static QString sourceText(const ASRData &data);
    static QString previewText(const ASRData &data, const QString &layout);

protected:
    void paintEvent(QPaintEvent *event) override;

private Q_SLOTS:
    void selectSubtitleFile();
    void startTranslation();
    void cancelTranslation();
    void saveTranslation();
    void updateDisplayMode();
    void closeTranslation();
    void onProgressUpdated(int value);
    void onStatusUpdated(const QString &status);
    void onTranslationCompleted(const QString &outputPath, const ASRData &result);
    void onTranslationFailed(const QString &error);

private:
    // True when the signal comes from the current job, not an old one.
    bool fromCurrentJob() const;
    // Cancels, waits for and deletes the job; its signals still queued are
    // dropped first.
    void finishJob();
    void showIdleButtons();
    // Drops the held result and its preview.
    void clearResult();

    Ui::FfanyiDialog *ui;
    QPointer<LoginDialog> m_loginDialog;
    SubtitleTranslationThread *m_job = nullptr;
    ASRData m_result;
    QString m_resultPath; // the file m_result was translated from
    QString m_jobPath;    // the file the current job translates
};

#endif // FFANYIDIALOG_H
