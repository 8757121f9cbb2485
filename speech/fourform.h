#ifndef FOURFORM_H
#define FOURFORM_H

#include <QJsonArray>
#include <QWidget>

namespace Ui {
class FourForm;
}
class FoursmallForm;
class SpeechTranscriber;

// The recognition wizard's job page: owns the recognition job, starts it,
// shows its row (state, animation, actions), the job number and, once done,
// the SRT text. Tells the wizard when a job starts and when it has ended.
class FourForm : public QWidget
{
    Q_OBJECT

public:
    explicit FourForm(QWidget *parent = nullptr);
    ~FourForm() override;

    void setRecognitionOptions(const QString &targetLanguageName, bool translate, bool bilingual,
                               bool fillerFilter, const QString &sourceLanguageName);
    void setJobFile(const QString &videoPath, int durationSeconds);
    void startJob(const QString &jobNumber, const QString &fileId, const QString &videoPath);

    // See copyFileToPath in core/helpers.h.
    static bool copyFileToPath(const QString &source, QString destination, bool overwrite,
                               QString *error = nullptr);

    // The job object, for tests that shorten its poll interval.
    SpeechTranscriber *job() const { return m_job; }
    FoursmallForm *row() const;
    // "zh", "other", or empty before the first "中文" or "其它".
    QString sourceLanguageCode() const { return m_sourceLanguageCode; }
    // The job's SRT: Global::appDataPath + "//" + file id + ".srt".
    QString srtPath() const;
    // Why the last run's asked-for translation gave nothing; empty when it
    // was not asked for or succeeded. The SRT then holds one language.
    QString translationError() const { return m_translationError; }

Q_SIGNALS:
    void sendeditsrt(QString path);
    void sendshibiestart();
    void sendshibiefinish();

public Q_SLOTS:
    void recvsavesrt();
    void recveditsrt();
    void recvretry();

    void updateStatus(const QString &text);
    void onUploadCompleted(const QString &url, const QString &objectKey);
    void onRecognitionCompleted(const QJsonArray &results);
    void onSrtGenerated(const QString &path);
    void onErrorOccurred(const QString &message);
    void onTranslationFailed(const QString &message);
    void onThreadFinished();

private Q_SLOTS:
    void on_pushButton_copy_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Starts the job, or holds the start until the previous run has ended.
    void launch();
    void configureJob();

    Ui::FourForm *ui;
    SpeechTranscriber *m_job;
    QString m_jobNumber;
    QString m_fileId;
    QString m_videoPath;
    QString m_rowPath;
    int m_duration = 0;
    QString m_targetLanguage;
    QString m_sourceLanguage;
    QString m_sourceLanguageCode;
    bool m_translate = false;
    bool m_bilingual = false;
    bool m_fillerFilter = false;
    // A new job's settings wait to be handed over until the thread is free.
    bool m_configurePending = false;
    // A start waits for the previous run's finished(); until then the old
    // run's late reports are not this job's.
    bool m_startPending = false;
    // The current run reported done or failed.
    bool m_reported = false;
    QString m_translationError;
};

#endif // FOURFORM_H
