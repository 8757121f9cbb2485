/*
 * Dialog that collects the burn-in export's output path and options and shows its progress; it
 * runs no export itself. The constructor scales the form's layout to the screen, and setPath
 * resets every control for a new job. OK emits sendstartcommand and starts the loading animation;
 * the player then reports progress through recvprovalue and the outcome through recvresult. Both
 * feed showFinished, which waits for progress 100 and uses whatever outcome has arrived, so the
 * final state is correct whichever of the two calls comes first.
 */
#include "player/savevideodialog.h"

#include "ui_savevideodialog.h"

#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "core/global.h"
#include "core/helpers.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

SaveVideoDialog::SaveVideoDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SaveVideoDialog)
    , m_timer(new QTimer(this))
{
    ui->setupUi(this);
    resize(scaled(540), scaled(360));

    // The form holds the unscaled numbers; every fixed size, margin and
    // spacing follows the screen's scale.
    const auto scaleLayout = [](QLayout *layout, int left, int top, int right, int bottom, int spacing) {
        layout->setContentsMargins(scaled(left), scaled(top), scaled(right), scaled(bottom));
        layout->setSpacing(scaled(spacing));
    };
    scaleLayout(ui->horizontalLayout_2, 10, 10, 10, 10, 10);
    scaleLayout(ui->horizontalLayout_5, 50, 10, 150, 0, 50);
    scaleLayout(ui->horizontalLayout_4, 0, 0, 0, 0, 5);
    scaleLayout(ui->horizontalLayout_6, 50, 10, 150, 0, 50);
    scaleLayout(ui->horizontalLayout_7, 50, 10, 150, 0, 50);
    scaleLayout(ui->horizontalLayout_8, 50, 10, 150, 0, 50);
    scaleLayout(ui->horizontalLayout_9, 50, 10, 150, 10, 50);
    scaleLayout(ui->horizontalLayout_10, 50, 10, 150, 10, 50);
    scaleLayout(ui->verticalLayout_2, 0, 0, 0, 0, 5);
    scaleLayout(ui->verticalLayout, 0, 0, 0, 0, 5);
    scaleLayout(ui->horizontalLayout_3, 50, 10, 50, 10, 5);
    scaleLayout(ui->horizontalLayout, 0, 10, 0, 10, 30);
    ui->frame->setFixedHeight(scaled(1));
    ui->frame_2->setFixedHeight(scaled(1));
    ui->label->setFixedSize(scaled(16), scaled(16));

    ui->pushButton_tubiao_2->setFixedSize(scaled(24), scaled(24));
    ui->pushButton_close_2->setFixedSize(scaled(10), scaled(10));
    ui->pushButton_close_2->setCursor(Qt::PointingHandCursor);
    ui->lineEdit->setFixedHeight(scaled(22));
    ui->pushButton->setFixedSize(scaled(22), scaled(22));
    // Each combo box gets a QListView popup that the box owns.
    for (QComboBox *box : {ui->comboBox, ui->comboBox_2, ui->comboBox_3, ui->comboBox_4}) {
        box->setFixedHeight(scaled(22));
        box->setStyleSheet(QStringLiteral("background-color:#39393d;color:#b2b2b2;"));
        box->setView(new QListView(box));
    }
    // Both indicator dimensions use the same scaled size, filled into %1 and %2.
    const QString checkStyle = QStringLiteral(
        "QCheckBox{color:#b2b2b2;}QCheckBox::indicator {width: %1px;height: %2px;}"
        "QCheckBox::indicator:unchecked {image: url(:/editor/image/right/radio2.png);}"
        "QCheckBox::indicator:checked {image: url(:/editor/image/right/radio1.png);}")
                                   .arg(scaled(12))
                                   .arg(scaled(12));
    ui->checkBox->setStyleSheet(checkStyle);
    ui->checkBox_2->setStyleSheet(checkStyle);
    ui->progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar {border: 0px solid grey;border-radius: 5px;background-color:#39393D;text-align: "
        "center;color:#fff}QProgressBar::chunk{background-color: #29ABE2;}"));
    // A range of 0 to 100 matches the percent values recvprovalue receives, where 100 marks
    // completion.
    ui->progressBar->setRange(0, 100);
    for (QPushButton *button : {ui->pushButton_ok_2, ui->pushButton_ok, ui->pushButton_openpath}) {
        button->setMinimumSize(scaled(111), scaled(25));
        button->setCursor(Qt::PointingHandCursor);
    }
    setWindowTitle(tr("导出"));

    // With no system frame, moving the dialog is left to WindowDrag, and the translucent attribute
    // leaves only what paintEvent draws visible.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    new WindowDrag(this, WindowDrag::ByPressPosition);

    // A new loading frame is shown every 200 ms while an export runs; the label holding it stays
    // hidden until OK is pressed.
    m_timer->setInterval(200);
    connect(m_timer, &QTimer::timeout, this, &SaveVideoDialog::updatePixmap);
    ui->label->hide();
}

SaveVideoDialog::~SaveVideoDialog()
{
    delete ui;
}

QString SaveVideoDialog::withMp4Suffix(const QString &path)
{
    // An empty path stays empty and an existing suffix is kept: "clip" becomes "clip.mp4", while
    // "clip.mov" stays as it is.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".mp4");
}

void SaveVideoDialog::setPath(const QString &path)
{
    // m_path keeps the real path; the line edit shows its displayPath form.
    m_path = path;
    ui->lineEdit->setText(displayPath(path));
    ui->progressBar->setValue(0);
    ui->progressBar->setFormat(QStringLiteral("%p%"));
    ui->pushButton_ok->setText(tr("导出"));
    ui->pushButton_ok->setEnabled(true);
    ui->pushButton_ok->show();
    ui->pushButton_ok_2->show();
    ui->pushButton_openpath->hide();
    // Both hardware options default to checked for each new export.
    ui->checkBox->setChecked(true);
    ui->checkBox_2->setChecked(true);
    // Stops a loading animation left running from a previous job.
    m_timer->stop();
    ui->label->hide();
    // Clears the previous job's outcome; without this, the next job would start already marked
    // finished or failed.
    m_failed = false;
    m_reason.clear();
    m_finished = false;
}

void SaveVideoDialog::on_pushButton_close_2_clicked()
{
    close();
}

void SaveVideoDialog::on_pushButton_clicked()
{
    // The file dialog starts at the current path; cancelling returns an empty string, which leaves
    // the path unchanged.
    const QString chosen = Prompts::getSaveFileName(this, tr("文件另存为"), m_path, tr("Media Files (*.mp4)"));
    if (chosen.isEmpty())
        return;
    m_path = withMp4Suffix(chosen);
    ui->lineEdit->setText(displayPath(m_path));
}

void SaveVideoDialog::on_pushButton_ok_clicked()
{
    // The options are read at the moment of the click and sent with the path and the index of
    // comboBox_3; the dialog keeps no copy of them.
    const bool hardwareDecoding = ui->checkBox->isChecked();
    const bool hardwareEncoding = ui->checkBox_2->isChecked();
    ui->label->show();
    m_timer->start();
    // This only emits the signal: the OK button stays as it is until the first positive progress
    // value hides it.
    emit sendstartcommand(m_path, hardwareDecoding, hardwareEncoding, ui->comboBox_3->currentIndex());
}

void SaveVideoDialog::on_pushButton_ok_2_clicked()
{
    // This only requests the stop; the dialog changes state only through the progress and result
    // slots.
    emit sendstopcommand();
}

void SaveVideoDialog::on_pushButton_openpath_clicked()
{
    // Opens the output file's location, then closes the dialog.
    showInExplorer(m_path);
    close();
}

void SaveVideoDialog::recvprovalue(int value)
{
    // The value is clamped for the bar only; the checks below use the raw value, so only exactly
    // 100 finishes the job.
    ui->progressBar->setValue(qBound(0, value, ui->progressBar->maximum()));
    // Any positive value switches to the running state, with only the stop button shown.
    if (value > 0) {
        ui->pushButton_ok->setText(tr("导出中"));
        ui->pushButton_ok->hide();
        ui->pushButton_ok_2->show();
        ui->pushButton_openpath->hide();
    }
    if (value == 100) {
        m_finished = true;
        // Uses whatever result has arrived so far; a later recvresult redraws the finished state.
        showFinished();
    }
}

void SaveVideoDialog::recvresult(bool ok, const QString &reason)
{
    m_failed = !ok;
    // An ok result drops any reason sent with it.
    m_reason = ok ? QString() : reason;
    // Before progress reaches 100, the outcome is only stored; it is shown when 100 arrives.
    if (m_finished)
        showFinished();
}

void SaveVideoDialog::showFinished()
{
    m_timer->stop();
    ui->label->hide();
    ui->pushButton_ok_2->hide();
    // A failure keeps OK visible but disabled and, when a reason was given, shows it in the bar in
    // place of the percentage.
    if (m_failed) {
        if (!m_reason.isEmpty())
            ui->progressBar->setFormat(m_reason);
        ui->pushButton_ok->setText(tr("导出失败"));
        ui->pushButton_ok->setEnabled(false);
        ui->pushButton_ok->show();
        ui->pushButton_openpath->hide();
    } else {
        ui->pushButton_ok->setText(tr("导出已完成"));
        ui->pushButton_ok->hide();
        ui->pushButton_openpath->show();
    }
}

void SaveVideoDialog::updatePixmap()
{
    // Cycles through frames 0 to 7: the index is reset before use once it passes 7.
    if (m_frameIndex > 7)
        m_frameIndex = 0;
    const QPixmap picture(QStringLiteral(":/output/image/loading%1.png").arg(m_frameIndex));
    ++m_frameIndex;
    // The frame is scaled to a fixed 16×16, while the label itself was sized with scaled(16).
    ui->label->setPixmap(picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void SaveVideoDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Stretches the background picture over the whole dialog on every paint.
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/output/image/bb.png")));
}
