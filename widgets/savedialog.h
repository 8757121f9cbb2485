#ifndef SAVEDIALOG_H
#define SAVEDIALOG_H

#include <QDialog>

namespace Ui {
class SaveDialog;
}

// Progress and result of an export, with a way to open the output folder.
class SaveDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SaveDialog(QWidget *parent = nullptr);
    ~SaveDialog() override;

    // While an export runs: both buttons hidden.
    void setSaving();
    // The file or folder that "打开文件夹" shows.
    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The export failed: the text and the "确定" button, so the box can close.
    void setFailed(const QString &text);
    QString labelText() const;

public Q_SLOTS:
    void recvlabeltext(QString text);

private Q_SLOTS:
    void on_pushButton_close_2_clicked();
    void on_pushButton_ok_clicked();
    void on_pushButton_openpath_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::SaveDialog *ui;
    QString m_path;
};

#endif // SAVEDIALOG_H
