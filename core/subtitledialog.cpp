/*
 * Lets the user check a two-language subtitle file before the editor takes it, with an editable
 * copy beside a rendered preview. loadSubtitleFile fills the edit box and then runs checkSubtitles
 * once. checkSubtitles hands the text to BilingualCheck, which gives the blocks, the fault count,
 * the preview HTML and the tip. Later edits and the refresh button run the same check on the edit
 * box's text; repeating it on unchanged text is skipped. The continue button writes the checked
 * blocks to the current draft's subtitle file, and only after that emits its path.
 */
#include "core/subtitledialog.h"
#include "ui_subtitledialog.h"

#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

#include <QScrollBar>

namespace {

// Gives the three action buttons the same pointer cursor and scaled minimum size.
void styleActionButton(QPushButton *button)
{
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumSize(scaled(111), scaled(25));
}

} // namespace

SubtitleDialog::SubtitleDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SubtitleDialog)
{
    ui->setupUi(this);
    UiLook::makeFrameless(this);
    UiLook::styleTitleRow(ui->pushButton_tubiao_2, ui->label_2, ui->pushButton_close_2, ui->frame);
    ui->verticalLayout->setContentsMargins(scaled(10), scaled(10), scaled(10), scaled(10));
    ui->verticalLayout->setSpacing(scaled(10));
    styleActionButton(ui->pushButton_refresh);
    styleActionButton(ui->pushButton_2);
    styleActionButton(ui->pushButton_3);
    // The refresh button and the tip row stay hidden until a check finds faults or a file's
    // encoding is refused.
    ui->pushButton_refresh->hide();
    ui->label_subtitle_tip->hide();
    resize(scaled(850), scaled(550));
    new WindowDrag(this, WindowDrag::ByPressPosition);

    // Scrolling the edit box moves the preview's scroll bar to the same value, so the preview
    // follows the text being edited.
    connect(ui->textEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, &SubtitleDialog::slot_textedit);
    connect(ui->textBrowser->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SubtitleDialog::slot_textBrowser);
}

SubtitleDialog::~SubtitleDialog()
{
    delete ui;
}

void SubtitleDialog::resetDialog()
{
    filePath.clear();
    ui->textEdit->clear();
    ui->textBrowser->clear();
    // Checking empty text resets the blocks, the fault count and the preview. The tip lines after
    // it then hide the row whatever that check showed.
    checkSubtitles(QString());
    ui->label_subtitle_tip->clear();
    ui->label_subtitle_tip->hide();
    ui->pushButton_refresh->hide();
}

void SubtitleDialog::loadSubtitleFile(const QString &path)
{
    filePath = path;
    SubtitleFileStatus status = SubtitleFileStatus::Read;
    const QString text = BilingualCheck::readFile(path, &status);
    // The check runs once, on the loaded text, not also on the edit box's
    // copy of it.
    m_loading = true;
    ui->textEdit->setPlainText(text);
    m_loading = false;
    checkSubtitles(text);
    // The encoding message is set after checkSubtitles, which rewrites the tip text and visibility
    // and would otherwise overwrite this message or hide it again.
    if (status == SubtitleFileStatus::UnknownEncoding) {
        ui->label_subtitle_tip->setText(unknownEncodingMessage(path));
        ui->label_subtitle_tip->show();
    }
}

void SubtitleDialog::checkSubtitles(const QString &text)
{
    // The check is skipped only after a first check has run, so the first call with empty text
    // still builds the preview.
    if (m_checked && text == m_checkedText)
        return;
    m_checkedText = text;
    m_checked = true;
    blocks = BilingualCheck::parseBlocks(text);
    errorCount = BilingualCheck::countFaults(blocks);
    ui->textBrowser->setHtml(BilingualCheck::previewHtml(blocks));
    // Applies the edit box's current scroll position again to the newly filled preview.
    slot_textedit(ui->textEdit->verticalScrollBar()->value());

    const bool faulty = errorCount > 0;
    ui->label_subtitle_tip->setText(BilingualCheck::faultTip(errorCount));
    ui->pushButton_refresh->setVisible(faulty);
    ui->label_subtitle_tip->setVisible(faulty);
}

void SubtitleDialog::checkEditBox()
{
    checkSubtitles(ui->textEdit->toPlainText());
}

void SubtitleDialog::on_pushButton_3_clicked()
{
    // With no draft subtitle file, nothing is written; an empty path is sent and the dialog
    // closes.
    const QString draftFile = Global::m_currentsrtfile;
    if (draftFile.isEmpty()) {
        emit sendsubfile(QString());
        accept();
        return;
    }
    // The dialog stays open, so the user can still edit the text or cancel.
    if (blocks.isEmpty()) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("没有可导入的字幕"));
        return;
    }
    QString error;
    // On a failed write, the message shows the path and the cause, and the dialog stays open for
    // another try.
    if (!BilingualCheck::writeBlocks(draftFile, blocks, &error)) {
        Prompts::information(this, QStringLiteral("提示"),
                             QStringLiteral("字幕文件保存失败：%1（%2）").arg(displayPath(draftFile), error));
        return;
    }
    emit sendsubfile(draftFile);
    accept();
}

void SubtitleDialog::on_pushButton_2_clicked()
{
    reject();
}

void SubtitleDialog::on_pushButton_close_2_clicked()
{
    reject();
}

void SubtitleDialog::on_textEdit_textChanged()
{
    // m_loading is set only while loadSubtitleFile fills the box, which has its own check
    // afterwards.
    if (!m_loading)
        checkEditBox();
}

void SubtitleDialog::on_pushButton_refresh_clicked()
{
    // Because of the checked-text cache, this does nothing when the text has not changed since the
    // last check.
    checkEditBox();
}

void SubtitleDialog::slot_textedit(int value)
{
    ui->textBrowser->verticalScrollBar()->setValue(value);
}

void SubtitleDialog::slot_textBrowser(int)
{
}

void SubtitleDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/output/image/cc.png"));
}
