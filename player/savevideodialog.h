#ifndef SAVEVIDEODIALOG_H
#define SAVEVIDEODIALOG_H

#include <QDialog>
#include <QString>

class QTimer;

namespace Ui {
class SaveVideoDialog;
}

// The burn-in export's options and progress. It starts and stops nothing
// itself: the player connects its signals and feeds it the job's progress.
class SaveVideoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SaveVideoDialog(QWidget *parent = nullptr);
    ~SaveVideoDialog() override;

    // Resets the dialog for a new export with this default output file.
    void setPath(const QString &path);
    QString path() const { return m_path; }

    // A chosen file name without a suffix gets ".mp4".
    static QString withMp4Suffix(const QString &path);

signals:
    void sendstartcommand(QString path, bool hardwareDecoding, bool hardwareEncoding, int codecIndex);
    void sendstopcommand();

private slots:
    void on_pushButton_close_2_clicked();
    void on_pushButton_clicked();
    void on_pushButton_ok_clicked();
    void on_pushButton_openpath_clicked();
    void on_pushButton_ok_2_clicked();

public slots:
    void recvprovalue(int value);
    void updatePixmap();
    // The job's outcome; a failed job ends in "导出失败" instead of
    // "导出已完成", with its reason in the progress bar.
    void recvresult(bool ok, const QString &reason = QString());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showFinished();

    Ui::SaveVideoDialog *ui;
    QString m_path;
    QTimer *m_timer;
    int m_frameIndex = 0;
    bool m_failed = false;
    QString m_reason;
    bool m_finished = false;
};

#endif // SAVEVIDEODIALOG_H
