#ifndef TWOSMALLFORM_H
#define TWOSMALLFORM_H

#include <QWidget>

namespace Ui {
class TwosmallForm;
}

// The file summary at the top of the recognition settings: name and total
// duration of the video.
class TwosmallForm : public QWidget
{
    Q_OBJECT

public:
    explicit TwosmallForm(QWidget *parent = nullptr);
    ~TwosmallForm() override;

    void setFile(const QString &videoPath, int durationSeconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TwosmallForm *ui;
    QString m_videoPath;
    int m_duration = 0;
};

#endif // TWOSMALLFORM_H
