#include "core/subtitledialog.h"
#include "ui_subtitledialog.h"

#include "core/global.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

#include <QScrollBar>

namespace {

const int kCheckDelayMs = 300;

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
    ui->pushButton_refresh->hide();
    ui->label_subtitle_tip->hide();
    resize(scaled(850), scaled(550));
    new WindowDrag(this, WindowDrag::ByPressPosition);

    m_checkTimer.setSingleShot(true);
    m_checkTimer.setInterval(kCheckDelayMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &SubtitleDialog::checkEditBox);
    connect(ui->textEdit->verticalScrollBar(), &QScrollBar::valueChanged, this, &SubtitleDialog::slot_textedit);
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
    checkSubtitles(QString());
}

void SubtitleDialog::loadSubtitleFile(const QString &path)
{
    filePath = path;
    bool readable = false;
    const QString text = BilingualCheck::readFile(path, &readable);
    ui->textEdit->setPlainText(text);
    checkSubtitles(text);
    if (!readable)
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("无法读取字幕文件：") + path);
}

void SubtitleDialog::checkSubtitles(const QString &text)
{
    m_checkTimer.stop();
    blocks = BilingualCheck::parseBlocks(text);
    errorCount = BilingualCheck::countFaults(blocks);
    ui->textBrowser->setHtml(BilingualCheck::previewHtml(blocks));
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
    // What is written must be what the edit box holds now.
    if (m_checkTimer.isActive())
        checkEditBox();

    const QString draftFile = Global::m_currentsrtfile;
    if (draftFile.isEmpty()) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("当前没有草稿，无法导入双语字幕"));
        return;
    }
    if (blocks.isEmpty()) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("没有可导入的字幕"));
        return;
    }
    if (!BilingualCheck::writeBlocks(draftFile, blocks)) {
        Prompts::information(this, QStringLiteral("提示"), QStringLiteral("字幕文件保存失败：") + draftFile);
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
    m_checkTimer.start();
}

void SubtitleDialog::on_pushButton_refresh_clicked()
{
    checkEditBox();
}

// The two boxes lay their text out differently (lines against pixels), so
// the preview follows the edit box proportionally.
void SubtitleDialog::slot_textedit(int value)
{
    const QScrollBar *edit = ui->textEdit->verticalScrollBar();
    QScrollBar *preview = ui->textBrowser->verticalScrollBar();
    const int editRange = edit->maximum() - edit->minimum();
    if (editRange <= 0) {
        preview->setValue(preview->minimum());
        return;
    }
    const qint64 offset = qint64(value - edit->minimum()) * (preview->maximum() - preview->minimum()) / editRange;
    preview->setValue(preview->minimum() + int(offset));
}

void SubtitleDialog::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/output/image/cc.png"));
}
