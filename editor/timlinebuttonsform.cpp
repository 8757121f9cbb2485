/*
 * A frameless strip of buttons over the timeline. The constructor sizes and styles each button
 * from image resources and hides the zoom group, and the click slots forward each press as a
 * signal. The move-all button flips the shared Global::m_allMoveMode flag and changes its picture
 * through setAllMoveLook, which resetallmove also uses to turn the mode off. The split button may
 * first run the owned TipDialog when Global::m_maxLineCount exceeds 1. The hidden zoom buttons
 * still step the slider between 1 and 100, and each value change is emitted as sendscale.
 */
#include "editor/timlinebuttonsform.h"
#include "ui_timlinebuttonsform.h"

#include <QPainter>
#include <QPainterPath>

#include "core/global.h"
#include "widgets/tipdialog.h"

namespace {

// Resource folder prefixes that end in a slash, because buttonStyle appends the image name
// directly after them.
const char kSubtitleImages[] = ":/editor/subtitle/img/";
const char kTimelineImages[] = ":/editor/timeline/image/";

// Border images by state; the text turns blue when hovered, pressed or
// disabled.
QString buttonStyle(const QString &folder, const QString &normal, const QString &hover,
                    const QString &pressed)
{
    // %1 is the folder and %2 to %4 are image names, so the subtitle folder with add.png gives
    // url(:/editor/subtitle/img/add.png). The disabled state reuses the pressed image.
    return QStringLiteral("QPushButton{border-image:url(%1%2);color:#808080;}"
                          "QPushButton:hover{border-image:url(%1%3);color:#3190f0;}"
                          "QPushButton:pressed{border-image:url(%1%4);color:#3190f0;}"
                          "QPushButton:disabled{border-image:url(%1%4);color:#3190f0;}"
                          "QPushButton:focus{outline: none;}")
        .arg(folder, normal, hover, pressed);
}

QString historyStyle(const QString &normal, const QString &hover)
{
    // The history buttons keep grey text on hover, so only the image changes; the folder is always
    // the subtitle images.
    return QStringLiteral("QPushButton{border-image:url(%1%2);color:#808080;}"
                          "QPushButton:hover{border-image:url(%1%3);color:#808080;}"
                          "QPushButton:focus{outline: none;}")
        .arg(QLatin1String(kSubtitleImages), normal, hover);
}

} // namespace

TimlineButtonsForm::TimlineButtonsForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::TimlineButtonsForm), m_tipDialog(new TipDialog)
{
    // setupUi must run first, because every ui-> widget used below is created by it.
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    // Sizes pass through scaled() instead of fixed pixels, for the margins, the spacer and every
    // button below.
    ui->horizontalLayout->setContentsMargins(scaled(8), 0, scaled(9), scaled(12));
    ui->horizontalSpacer_2->changeSize(scaled(20), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);

    const QString sub = QLatin1String(kSubtitleImages);
    const QString line = QLatin1String(kTimelineImages);
    ui->pushButton_time_add->setStyleSheet(buttonStyle(sub, "add.png", "add1.png", "add.png"));
    ui->pushButton_time_del->setStyleSheet(buttonStyle(sub, "del.png", "del1.png", "del.png"));
    ui->pushButton_time_split->setStyleSheet(buttonStyle(sub, "mid.png", "mid1.png", "mid.png"));
    ui->pushButton_time_pre->setStyleSheet(buttonStyle(sub, "left1.png", "right2.png", "left1.png"));
    ui->pushButton_time_next->setStyleSheet(buttonStyle(sub, "right1.png", "left2.png", "right1.png"));
    // The move-all button starts in its mode-off look; the constructor does not touch
    // Global::m_allMoveMode itself.
    setAllMoveLook(false);
    ui->pushButton_undo->setStyleSheet(historyStyle("undo.png", "undo1.png"));
    ui->pushButton_redo->setStyleSheet(historyStyle("redo.png", "redo1.png"));
    ui->pushButton->setStyleSheet(buttonStyle(line, "add2.png", "add2.png", "add2.png"));
    ui->pushButton_2->setStyleSheet(buttonStyle(line, "del.png", "del.png", "del.png"));
    ui->pushButton_3->setStyleSheet(buttonStyle(line, "fangdajing11.png", "fangdajing11.png", "fangdajing11.png"));
    ui->pushButton_4->setStyleSheet(buttonStyle(line, "fangdajing10.png", "fangdajing10.png", "fangdajing10.png"));

    for (QPushButton *b : {ui->pushButton_time_add, ui->pushButton_time_del, ui->pushButton_time_split,
                           ui->pushButton_time_pre, ui->pushButton_time_next, ui->pushButton_allmove}) {
        b->setMaximumSize(scaled(37), scaled(20));
    }
    ui->pushButton_undo->setMaximumSize(scaled(37), scaled(20));
    ui->pushButton_redo->setMaximumSize(scaled(37), scaled(20));
    for (QPushButton *b : {ui->pushButton, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4})
        b->setFixedSize(scaled(18), scaled(18));
    // This runs after all the styling and covers every QPushButton child, the hidden ones
    // included.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setCursor(Qt::PointingHandCursor);

    // The zoom group and the small add and delete buttons are not offered.
    ui->pushButton->hide();
    ui->pushButton_2->hide();
    ui->pushButton_3->hide();
    // The zoom controls are disabled as well as hidden, so they take no input even if a layout
    // change shows them.
    ui->pushButton_3->setEnabled(false);
    ui->horizontalSlider->hide();
    ui->horizontalSlider->setEnabled(false);
    ui->pushButton_4->hide();
    ui->pushButton_4->setEnabled(false);
    ui->label->hide();
}

TimlineButtonsForm::~TimlineButtonsForm()
{
    // The tip dialog was created without a parent, so the form deletes it here.
    delete m_tipDialog;
    delete ui;
}

void TimlineButtonsForm::resetallmove()
{
    // Unlike the click slot, this writes the shared flag without emitting sendrepaint.
    Global::m_allMoveMode = false;
    setAllMoveLook(false);
    ui->pushButton_allmove->setCursor(Qt::PointingHandCursor);
    // The tooltip is set again together with the cursor so that the button's mode-off state is
    // complete.
    ui->pushButton_allmove->setToolTip(QStringLiteral("字幕联动"));
}

void TimlineButtonsForm::setAllMoveLook(bool on)
{
    const QString sub = QLatin1String(kSubtitleImages);
    ui->pushButton_allmove->setStyleSheet(on ? buttonStyle(sub, "allmove1.jpg", "allmove1.jpg", "allmove1.jpg")
                                             : buttonStyle(sub, "allmove2.jpg", "allmove1.jpg", "allmove1.jpg"));
}

void TimlineButtonsForm::on_pushButton_clicked()
{
    emit sendAdd();
}

void TimlineButtonsForm::on_pushButton_2_clicked()
{
    emit sendDel();
}

void TimlineButtonsForm::on_pushButton_3_clicked()
{
    // Steps down by one but never below 1, so a value of 1 stays 1. setValue only notifies when
    // the value changes, and that change reaches on_horizontalSlider_valueChanged and sendscale.
    ui->horizontalSlider->setValue(qMax(1, ui->horizontalSlider->value() - 1));
}

void TimlineButtonsForm::on_horizontalSlider_valueChanged(int value)
{
    emit sendscale(value);
}

void TimlineButtonsForm::on_pushButton_4_clicked()
{
    // Steps up by one but never above 100, so 100 stays 100 and nothing is emitted.
    ui->horizontalSlider->setValue(qMin(100, ui->horizontalSlider->value() + 1));
}

void TimlineButtonsForm::on_pushButton_time_add_clicked()
{
    emit sendAdd();
}

void TimlineButtonsForm::on_pushButton_time_split_clicked()
{
    // The warning runs only for more than one line when the dialog's no-more-tips choice is off.
    // An exec() result of 0 cancels the split, and any other result continues to sendsplit.
    if (Global::m_maxLineCount > 1 && !m_tipDialog->isNoMoreTips()) {
        m_tipDialog->setText(QStringLiteral("多语字幕拆分后，需手动校正字幕内容."));
        if (m_tipDialog->exec() == 0)
            return;
    }
    emit sendsplit();
}

void TimlineButtonsForm::on_pushButton_time_pre_clicked()
{
    emit sendpre();
}

void TimlineButtonsForm::on_pushButton_time_next_clicked()
{
    emit sendnext();
}

void TimlineButtonsForm::on_pushButton_time_del_clicked()
{
    emit sendDel();
}

void TimlineButtonsForm::on_pushButton_allmove_clicked()
{
    // Toggles the shared flag, updates the picture from the new value, and then asks listeners to
    // redraw in that mode.
    Global::m_allMoveMode = !Global::m_allMoveMode;
    setAllMoveLook(Global::m_allMoveMode);
    emit sendrepaint();
}

void TimlineButtonsForm::on_pushButton_undo_clicked()
{
    emit sendundo();
}

void TimlineButtonsForm::on_pushButton_redo_clicked()
{
    emit sendredo();
}

void TimlineButtonsForm::recvslottime(const QString &time)
{
    // The label was hidden in the constructor, so this text is stored but not shown.
    ui->label->setText(time);
}

// With start 00:01 and end 00:03 the label reads 00:01  /  00:03; if only one side is empty, the
// separator still shows.
void TimlineButtonsForm::recvsegtime(const QString &start, const QString &end)
{
    // Nothing selected: no times to show.
    if (start.isEmpty() && end.isEmpty())
        ui->label_2->clear();
    else
        ui->label_2->setText(start + QStringLiteral("  /  ") + end);
}

void TimlineButtonsForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Only the top corners are rounded: the bottom ones are squared off.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 10, 10);
    QPainterPath corners;
    // The two 10x10 squares fill the rounded bottom corners back in. On a 400x40 widget they sit
    // at (0,30) and (390,30).
    corners.addRect(0, height() - 10, 10, 10);
    corners.addRect(width() - 10, height() - 10, 10, 10);
    painter.setClipPath(clip.united(corners));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(43, 43, 46));
    // The whole rectangle is filled, and the clip path alone gives the outline.
    painter.drawRect(rect());
}
