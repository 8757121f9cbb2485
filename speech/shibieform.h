#ifndef SHIBIEFORM_H
#define SHIBIEFORM_H

#include <QProcess>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;

// The subtitle-generation wizard: takes the editor's video, extracts its
// sound to a 16 kHz mono MP3 and, on its settings page, waits for the start.
// The recognition job and its page come with the speech subsystem.
class ShibieForm : public QWidget
{
    Q_OBJECT

public:
    explicit ShibieForm(QWidget *parent = nullptr);
    ~ShibieForm() override;

    void setVideoFile(const QString &path, int seconds);
    void showSettingsPage();
    void startAudioExtraction();

    QString videoPath() const { return m_videoPath; }
    int durationSeconds() const { return m_duration; }
    QString jobId() const { return m_jobId; }
    QString mp3Path() const;
    QString srtPath() const;
    int currentPage() const;
    QPushButton *startButton() const { return m_start; }
    QLabel *summaryLabel() const { return m_summary; }
    QProcess *extraction() { return &m_process; }

Q_SIGNALS:
    void sendeditsrt(QString path, int bilingual);
    void sendrefreshcmd();
    // The extraction ended: true when the MP3 is there.
    void extractionFinished(bool ok);

private Q_SLOTS:
    void on_Finished2(int exitCode, QProcess::ExitStatus status);
    void on_pushButton_close_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void extractionFailed();

    QString m_videoPath;
    int m_duration = 0;
    QString m_jobId;
    QProcess m_process;
    QLabel *m_title;
    QPushButton *m_close;
    QStackedWidget *m_pages;
    QLabel *m_summary;
    QPushButton *m_start;
};

#endif // SHIBIEFORM_H
