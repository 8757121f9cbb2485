/*
 * Drives a dialog that takes two SRT files, merges them through SubtitleMerge, and lets the user
 * export the result or open it in the editor. The two choose buttons store file1Path and file2Path
 * and return the view to the merge step. Merge fills the text box and swaps the merge button for
 * export and edit. Export and edit both write the text box's current text, not mergedText, as
 * UTF-8 with CR LF line ends. Edit writes a time-named file in the application-data folder, emits
 * sendsubfile with its path and closes the dialog.
 */
#include "core/combinedialog.h"
#include "ui_combinedialog.h"

#include "core/bilingualcheck.h"
#include "core/subtitlewriter.h"
#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/srtreader.h"
#include "core/subtitlemerge.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

CombineDialog::CombineDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::CombineDialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->verticalLayout->setContentsMargins(scaled(10), scaled(10), scaled(10), scaled(10));
    ui->verticalLayout->setSpacing(scaled(10));
    UiLook::styleDialogButton(ui->pushButton_sub1, true);
    UiLook::styleDialogButton(ui->pushButton_sub2, true);
    UiLook::styleDialogButton(ui->pushButton_edit, false);
    UiLook::styleDialogButton(ui->pushButton_merge, true);
    UiLook::styleDialogButton(ui->pushButton_save, false);
    // Export and edit stay hidden until a merge has run.
    ui->pushButton_save->hide();
    ui->pushButton_edit->hide();
    resize(scaled(850), scaled(550));
    new WindowDrag(this, WindowDrag::ByPressPosition);
}

CombineDialog::~CombineDialog()
{
    delete ui;
}

void CombineDialog::setButtonStyle(QPushButton *button, bool blue)
{
    button->setStyleSheet(QString::fromLatin1(blue ? UiLook::kMainButtonStyle : UiLook::kSecondaryButtonStyle));
}

void CombineDialog::resetDialog()
{
    ui->label_file1->clear();
    ui->label_file2->clear();
    ui->textEdit->clear();
    setButtonStyle(ui->pushButton_merge, true);
    setButtonStyle(ui->pushButton_save, false);
    ui->pushButton_save->hide();
    ui->pushButton_edit->hide();
}

void CombineDialog::mergeFiles(const QString &file1, const QString &file2)
{
    QStringList refused;
    // refused gathers the paths the merge turned down; each gets its own prompt after the text is
    // shown.
    mergedText = SubtitleMerge::mergeFiles(file1, file2, &refused);
    ui->textEdit->setPlainText(mergedText);
    for (const QString &path : qAsConst(refused))
        Prompts::information(this, QStringLiteral("提示"), unknownEncodingMessage(path));
}

QString CombineDialog::chooseFile(const QString &startFolder)
{
    return Prompts::getOpenFileName(nullptr, QStringLiteral("选择导入字幕文件"), startFolder,
                                    QStringLiteral("SRT(*.srt)"));
}

void CombineDialog::showFileChosen()
{
    ui->textEdit->clear();
    setButtonStyle(ui->pushButton_merge, true);
    ui->pushButton_merge->show();
    setButtonStyle(ui->pushButton_save, false);
    ui->pushButton_save->hide();
    ui->pushButton_edit->hide();
}

void CombineDialog::on_pushButton_sub1_clicked()
{
    // Starts at the last open path, or at the desktop when none is recorded.
    const QString start = Global::lastOpenPath.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
        : Global::lastOpenPath;
    const QString path = chooseFile(start);
    if (path.isEmpty())
        return;
    // The view is reset only once a file is chosen; a cancelled picker keeps the earlier path and
    // buttons.
    showFileChosen();
    file1Path = path;
    ui->label_file1->setText(displayPath(path));
}

void CombineDialog::on_pushButton_sub2_clicked()
{
    // The second picker opens in the first file's folder when one was chosen, otherwise falls back
    // like the first picker.
    QString start = absolutePathOf(file1Path);
    if (start.isEmpty()) {
        start = Global::lastOpenPath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                                               : Global::lastOpenPath;
    }
    const QString path = chooseFile(start);
    if (path.isEmpty())
        return;
    showFileChosen();
    file2Path = path;
    ui->label_file2->setText(displayPath(path));
}

void CombineDialog::on_pushButton_merge_clicked()
{
    mergeFiles(file1Path, file2Path);
    // Export turns blue and shows while merge hides; merge returns only through showFileChosen
    // when a new file is picked.
    setButtonStyle(ui->pushButton_save, true);
    ui->pushButton_save->show();
    setButtonStyle(ui->pushButton_merge, false);
    ui->pushButton_merge->hide();
    ui->pushButton_edit->show();
}

void CombineDialog::on_pushButton_save_clicked()
{
    const QString text = ui->textEdit->toPlainText();
    // With an empty text box nothing is asked or saved.
    if (text.isEmpty())
        return;
    const QString chosen = Prompts::getSaveFileName(this, QStringLiteral("保存字幕"),
                                                    SubtitleMerge::exportFileName(file1Path),
                                                    QStringLiteral("SRT (*.srt)"));
    if (chosen.isEmpty())
        return;
    // The name gets the .srt suffix from withSrtSuffix; savePath is kept even when the write below
    // fails.
    savePath = SubtitleMerge::withSrtSuffix(chosen);
    QString error;
    if (!writeTextFile(savePath, text, QByteArrayLiteral("UTF-8"), false, LineEnds::CrLf, &error))
        Prompts::information(this, QStringLiteral("提示"),
                             QStringLiteral("字幕文件保存失败：%1（%2）").arg(displayPath(savePath), error));
}

void CombineDialog::on_pushButton_edit_clicked()
{
    // The name is the current time to the second, so two clicks in one second produce the same
    // path.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString path = QDir(Global::appDataPath).filePath(name + QStringLiteral(".srt"));
    QString error;
    if (!writeTextFile(path, ui->textEdit->toPlainText(), QByteArrayLiteral("UTF-8"), false, LineEnds::CrLf, &error)) {
        Prompts::information(this, QStringLiteral("提示"),
                             QStringLiteral("字幕文件保存失败：%1（%2）").arg(displayPath(path), error));
        // On a failed write the dialog stays open and no signal is sent.
        return;
    }
    // Sent before accept(), while the dialog is still open and the written file exists.
    emit sendsubfile(path);
    accept();
}

void CombineDialog::on_pushButton_close_2_clicked()
{
    reject();
}

void CombineDialog::paintEvent(QPaintEvent *)
{
    // Each paint draws the background from the bundled image.
    UiLook::paintBackground(this, QStringLiteral(":/output/image/cc.png"));
}
