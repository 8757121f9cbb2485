/*
 * Shows one draft as a tile whose form is built only on the first build() call. Before that,
 * setRecord(), setThumbnail() and setBatchMode() only store their values, and build() applies
 * them. The tile reports delete, rename and open by the bound record's file name. After
 * forgetRecord() it reports nothing.
 */
#include "home/bottomsegform.h"
#include "ui_bottomsegform.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

#include "core/global.h"
#include "widgets/qmenubutton.h"
#include "home/draftrules.h"
#include "home/historyrecord.h"

BottomsegForm::BottomsegForm(QWidget *parent)
    : QWidget(parent)
{
    // The size is fixed before any form exists, so the row lays out unbuilt tiles at their final
    // width.
    setFixedSize(scaled(112), scaled(80));
}

BottomsegForm::~BottomsegForm()
{
    // ui stays null for a tile that was never built, and deleting null does nothing.
    delete ui;
}

void BottomsegForm::build()
{
    if (ui)
        return;
    ui = new Ui::BottomsegForm;
    ui->setupUi(this);
    ui->label_photo->setGeometry(0, 0, scaled(112), scaled(60));
    ui->pushButton_opr->setGeometry(scaled(90), scaled(40), scaled(20), scaled(20));
    ui->checkBox->setGeometry(scaled(90), scaled(40), scaled(20), scaled(20));
    ui->checkBox->setIconSize(QSize(scaled(20), scaled(20)));
    ui->widget_label_editor->setGeometry(0, scaled(60), scaled(111), scaled(20));
    ui->pushButton_opr->setCursor(Qt::PointingHandCursor);

    m_menu = ui->pushButton_opr->getmenu();
    m_renameAction = m_menu->addAction(QStringLiteral(" 重命名"));
    m_delAction = m_menu->addAction(QStringLiteral(" 删除"));
    connect(m_renameAction, &QAction::triggered, this, &BottomsegForm::rename);
    connect(m_delAction, &QAction::triggered, this, &BottomsegForm::del);
    connect(ui->widget_label_editor, &QEditLabel::modifyfilename, this, &BottomsegForm::recvmodifyfilename);

    // What the tile was told before it had its form.
    showName();
    // A null picture leaves the label as the form made it.
    if (!m_picture.isNull())
        ui->label_photo->setPixmap(m_picture);
    ui->label_photo->show();
    ui->widget_label_editor->show();
    ui->checkBox->setVisible(m_batch);
    ui->pushButton_opr->setVisible(!m_batch);
}

QString BottomsegForm::rowStyleSheet(float scale)
{
    QString checkBox = DraftRules::checkBoxStyleSheet(scale);
    // Example: "QCheckBox::indicator" becomes "QCheckBox#checkBox::indicator", so only the tile's
    // own check box takes the style.
    checkBox.replace(QLatin1String("QCheckBox"), QLatin1String("QCheckBox#checkBox"));
    return QStringLiteral("QLabel#label_photo{background-color:#333333;}"
                          "QPushButton#pushButton_opr{border-image: url(:/first/svg/check2.png);color:#b2b2b2;}"
                          "QPushButton#pushButton_opr:focus{outline: none;}")
        + checkBox;
}

QString BottomsegForm::recordName() const
{
    if (!m_record)
        return QString();
    // The display name wins; the draft's file name stands in when it is empty.
    return m_record->revideoname.isEmpty() ? m_record->filename : m_record->revideoname;
}

void BottomsegForm::showName()
{
    // An edit in progress keeps its text: the label takes it when it ends.
    if (ui && m_record && !ui->widget_label_editor->isEditing())
        ui->widget_label_editor->setText(recordName());
}

void BottomsegForm::setRecord(historyrecord *record)
{
    // The thumbnail is not touched; it arrives through setThumbnail().
    m_record = record;
    showName();
}

void BottomsegForm::forgetRecord()
{
    // The shown name stays; only the reports stop.
    m_record = nullptr;
}

void BottomsegForm::setThumbnail(const QPixmap &picture)
{
    m_picture = picture;
    // Unbuilt, the picture is only kept, and build() sets it later.
    if (!ui)
        return;
    if (picture.isNull())
        ui->label_photo->clear();
    else
        ui->label_photo->setPixmap(picture);
}

QSize BottomsegForm::thumbnailSize() const
{
    return QSize(scaled(112), scaled(60));
}

QString BottomsegForm::thumbnailPath() const
{
    if (!m_record)
        return QString();
    return DraftRules::draftFile(Global::appDataPath, m_record->filename, QStringLiteral(".png"));
}

void BottomsegForm::setBatchMode(bool on)
{
    m_batch = on;
    if (!ui)
        return;
    // Each switch of mode clears the check mark.
    ui->checkBox->setChecked(false);
    ui->checkBox->setVisible(on);
    ui->pushButton_opr->setVisible(!on);
}

bool BottomsegForm::isChecked() const
{
    // An unbuilt tile counts as unchecked.
    return ui && ui->checkBox->isChecked();
}

QString BottomsegForm::name() const
{
    return m_record ? m_record->filename : QString();
}

QString BottomsegForm::displayText() const
{
    // While an edit runs, the label's text can differ from the record's.
    return ui ? ui->widget_label_editor->text() : recordName();
}

bool BottomsegForm::isEditing() const
{
    return ui && ui->widget_label_editor->isEditing();
}

void BottomsegForm::finishEdit()
{
    if (ui)
        ui->widget_label_editor->finishEdit();
}

void BottomsegForm::rename()
{
    // Editing needs the label, so the form is built first.
    build();
    ui->widget_label_editor->startEdit();
}

void BottomsegForm::del()
{
    // Only reports the name; the receiver removes the draft.
    if (m_record)
        Q_EMIT senddelname(m_record->filename);
}

void BottomsegForm::recvmodifyfilename(QString newName)
{
    if (!m_record)
        return;
    // The record takes the new name before the signal, so receivers read it already set.
    m_record->revideoname = newName;
    // An emptied name leaves the draft name on the tile, as a new binding would.
    if (newName.isEmpty() && ui)
        ui->widget_label_editor->setText(m_record->filename);
    Q_EMIT sendrename(newName, m_record->filename);
}

bool BottomsegForm::onThumbnail(const QPoint &pos) const
{
    // Same rectangle as label_photo's geometry in build().
    return QRect(0, 0, scaled(112), scaled(60)).contains(pos);
}

void BottomsegForm::openOnThumbnail(const QPoint &pos)
{
    if (m_record && onThumbnail(pos))
        Q_EMIT senddoubleclick(m_record->filename, m_record->videoname, m_record->Isdoublelanguage);
}

void BottomsegForm::mousePressEvent(QMouseEvent *event)
{
    if (m_record && onThumbnail(event->pos()))
        qDebug() << "m_bottomseg->filename==" << m_record->filename << m_record->Isdoublelanguage;
    // A press on the thumbnail opens the draft, and a double-click reports it again through
    // mouseDoubleClickEvent().
    openOnThumbnail(event->pos());
    QWidget::mousePressEvent(event);
}

void BottomsegForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    openOnThumbnail(event->pos());
    QWidget::mouseDoubleClickEvent(event);
}
