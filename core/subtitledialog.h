#ifndef SUBTITLEDIALOG_H
#define SUBTITLEDIALOG_H

#include <QDialog>
#include <QList>

#include "core/bilingualcheck.h"

namespace Ui {
class SubtitleDialog;
}

// Checks a two-language SRT file before the editor opens it: a preview with
// the faulty blocks in red beside an editable copy; "继续" writes the blocks
// into the current draft's subtitle file and sends its path.
class SubtitleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SubtitleDialog(QWidget *parent = nullptr);
    ~SubtitleDialog() override;

    // Empties the path and both boxes and hides the fault tip.
    void resetDialog();
    // Reads the file into both boxes and checks it. A file refused for its
    // encoding leaves both boxes empty and says so in the tip row.
    void loadSubtitleFile(const QString &path);
    // Builds the blocks from the text, renders the preview, updates the tip.
    void checkSubtitles(const QString &text);

    QString loadedPath() const { return filePath; }
    QList<SubtitleBlock> currentBlocks() const { return blocks; }
    int faultCount() const { return errorCount; }

signals:
    // The draft subtitle file the editor is to open as two-language
    // subtitles, sent after it was written; empty when no draft is open.
    void sendsubfile(QString path);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_close_2_clicked();
    void on_textEdit_textChanged();
    void on_pushButton_refresh_clicked();
    void slot_textedit(int value);
    void slot_textBrowser(int value);

private:
    void checkEditBox();

    Ui::SubtitleDialog *ui;
    QString filePath;
    QList<SubtitleBlock> blocks;
    int errorCount = 0;
    // The text the blocks, the preview and the tip were made from; the same
    // text is not checked twice.
    QString m_checkedText;
    bool m_checked = false;
    bool m_loading = false;
};

#endif // SUBTITLEDIALOG_H
