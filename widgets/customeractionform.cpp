/*
 * Swaps the frame's style sheet between the two constants as the mouse enters and leaves, and
 * emits clicked() on any mouse press before the base handling runs. The label text is the entry's
 * data, set and read through setInfo() and info().
 */
#include "widgets/customeractionform.h"
#include "ui_customeractionform.h"

#include <QDebug>

#include "core/global.h"

// Both styles keep the same 3 px radius, so only the colours change on hover; stripStyle() reports
// whichever one is current.
const char *const CustomerActionForm::kNormalStyle =
    "QFrame{background:rgb(57,57,61);border-radius:3px;color:#b2b2b2;}";
const char *const CustomerActionForm::kHoverStyle =
    "QFrame{background:#29abe2;border-radius:3px;color:#FFFFFF;}";

CustomerActionForm::CustomerActionForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::CustomerActionForm)
{
    ui->setupUi(this);
    ui->horizontalLayout->setSpacing(scaled(10));
    ui->label->setFixedHeight(scaled(24));
    // The strip starts in the normal style, so stripStyle() matches kNormalStyle until the mouse
    // first enters.
    ui->frame->setStyleSheet(QString::fromLatin1(kNormalStyle));
}

CustomerActionForm::~CustomerActionForm()
{
    delete ui;
}

void CustomerActionForm::setInfo(const QString &text)
{
    ui->label->setText(text);
}

QString CustomerActionForm::info() const
{
    return ui->label->text();
}

QString CustomerActionForm::stripStyle() const
{
    return ui->frame->styleSheet();
}

void CustomerActionForm::enterEvent(QEvent *event)
{
    qDebug() << "========enterEvent==========";
    ui->frame->setStyleSheet(QString::fromLatin1(kHoverStyle));
    QWidget::enterEvent(event);
}

void CustomerActionForm::leaveEvent(QEvent *event)
{
    qDebug() << "========leaveEvent==========";
    ui->frame->setStyleSheet(QString::fromLatin1(kNormalStyle));
    QWidget::leaveEvent(event);
}

void CustomerActionForm::mousePressEvent(QMouseEvent *event)
{
    qDebug() << "========mousePressEvent==========";
    // Emitted on the press itself, for any mouse button, not on release.
    Q_EMIT clicked();
    QWidget::mousePressEvent(event);
}
