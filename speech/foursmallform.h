#ifndef FOURSMALLFORM_H
#define FOURSMALLFORM_H

#include <QTimer>
#include <QWidget>

namespace Ui {
class FoursmallForm;
}

// The result row of a recognition job: file name, duration, state with a
// loading animation, and the actions of the state (edit and download when
// done, retry and a tip when failed).
class FoursmallForm : public QWidget
{
    Q_OBJECT

public:
    explicit FoursmallForm(QWidget *parent = nullptr);
    ~FoursmallForm() override;

    void setFile(const QString &path, int seconds);
    void setRunning();
    void setDone();
    void setFailed();

    // The next animation frame to show (0 to 7).
    int frame() const { return m_frame; }
    const QTimer &animationTimer() const { return m_timer; }

Q_SIGNALS:
    void sendsavesrt();
    void sendeditsrt();
    void sendretry();

public Q_SLOTS:
    void updatePixmap();

private Q_SLOTS:
    void on_pushButton_down_sub_clicked();
    void on_pushButton_edit_sub_clicked();
    void on_pushButton_retry_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showState(const QString &text, bool done, bool failed);

    Ui::FoursmallForm *ui;
    QTimer m_timer;
    int m_frame = 0;
    QString m_path;
    int m_duration = 0;
};

#endif // FOURSMALLFORM_H
