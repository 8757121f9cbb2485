#ifndef COMBINEDIALOG_H
#define COMBINEDIALOG_H

#include <QDialog>

namespace Ui {
class CombineDialog;
}

class QPushButton;

// Merges two subtitle files of one video into one two-language SRT text,
// which the user exports or opens in the editor.
class CombineDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CombineDialog(QWidget *parent = nullptr);
    ~CombineDialog() override;

    // Empties the labels and the text box and hides export and edit; the
    // chosen paths and the merge button's visibility stay.
    void resetDialog();
    // Builds the merged text of the two files and shows it.
    void mergeFiles(const QString &file1, const QString &file2);

    QString firstFile() const { return file1Path; }
    QString secondFile() const { return file2Path; }
    QString lastSavePath() const { return savePath; }
    QString mergedResult() const { return mergedText; }

signals:
    // The written merge file the owner is to open; sent only by "编辑字幕"
    // and only after the file was written.
    void sendsubfile(QString path);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_pushButton_sub1_clicked();
    void on_pushButton_sub2_clicked();
    void on_pushButton_merge_clicked();
    void on_pushButton_save_clicked();
    void on_pushButton_edit_clicked();
    void on_pushButton_close_2_clicked();

private:
    QString chooseFile(const QString &startFolder);
    void showFileChosen();
    void setButtonStyle(QPushButton *button, bool blue);

    Ui::CombineDialog *ui;
    QString file1Path;
    QString file2Path;
    QString savePath;
    QString mergedText;
};

#endif // COMBINEDIALOG_H
