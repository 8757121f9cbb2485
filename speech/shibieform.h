#ifndef SHIBIEFORM_H
#define SHIBIEFORM_H

#include <QProcess>
#include <QWidget>

namespace Ui {
class ShibieForm;
}
class FourForm;
class TwoForm;

// The editor's subtitle-generation wizard: extracts the video's sound to a
// 16 kHz mono MP3 named by a new job id, shows the recognition settings and,
// on start, runs the job on its job page. Hands the SRT path and the
// two-language flag back to the editor; refuses to close while a job runs.
class ShibieForm : public QWidget
{
    Q_OBJECT

public:
    explicit ShibieForm(QWidget *parent = nullptr);
    ~ShibieForm() override;

    void setVideoFile(const QString &path, int seconds);
    void startAudioExtraction();
    void showSettingsPage();

    QString videoPath() const { return m_videoPath; }
    int durationSeconds() const { return m_duration; }
    QString jobId() const { return m_jobId; }
    bool isJobFinished() const { return m_jobFinished; }
    QString mp3Path() const;
    QString srtPath() const;
    int currentPage() const;
    QProcess *extraction() { return &m_process; }
    TwoForm *twoForm() const;
    FourForm *fourForm() const;

Q_SIGNALS:
    void sendeditsrt(QString path, int bilingual);
    void sendrefreshcmd();
    // The extraction ended: true when the MP3 is there.
    void extractionFinished(bool ok);

public Q_SLOTS:
    void recvshibiestart();
    void recvshibiefinish();
    void recveditsrt(QString path);

private Q_SLOTS:
    void on_pushButton_jisuan_next_clicked();
    void on_pushButton_close_clicked();
    void on_pushButton_four_finish_clicked();
    void on_pushButton_user_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void on_Finished2(int exitCode, QProcess::ExitStatus status);
    void extractionFailed();
    void emitEditSrt(const QString &path);

    Ui::ShibieForm *ui;
    QString m_videoPath;
    int m_duration = 0;
    QProcess m_process;
    QString m_jobId;
    bool m_jobFinished = false;
};

#endif // SHIBIEFORM_H
