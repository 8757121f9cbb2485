#include "home/bottomsegform.h"
#include "ui_bottomsegform.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

#include "core/global.h"
#include "editor/qmenubutton.h"
#include "home/draftrules.h"
#include "home/historyrecord.h"

BottomsegForm::BottomsegForm(QWidget *parent)
    : QWidget(parent), ui(new Ui::BottomsegForm)
{
    ui->setupUi(this);
    setFixedSize(scaled(112), scaled(80));
    ui->label_photo->setGeometry(0, 0, scaled(112), scaled(60));
    ui->pushButton_opr->setGeometry(scaled(90), scaled(40), scaled(20), scaled(20));
    ui->checkBox->setGeometry(scaled(90), scaled(40), scaled(20), scaled(20));
    ui->checkBox->setIconSize(QSize(scaled(20), scaled(20)));
    ui->widget_label_editor->setGeometry(0, scaled(60), scaled(111), scaled(20));

    ui->pushButton_opr->setCursor(Qt::PointingHandCursor);
    ui->checkBox->hide();

    m_menu = ui->pushButton_opr->getmenu();
    m_renameAction = m_menu->addAction(QStringLiteral(" 重命名"));
    m_delAction = m_menu->addAction(QStringLiteral(" 删除"));
    connect(m_renameAction, &QAction::triggered, this, &BottomsegForm::rename);
    connect(m_delAction, &QAction::triggered, this, &BottomsegForm::del);
    connect(ui->widget_label_editor, &QEditLabel::modifyfilename, this, &BottomsegForm::recvmodifyfilename);
}

BottomsegForm::~BottomsegForm()
{
    delete ui;
}

QString BottomsegForm::rowStyleSheet(float scale)
{
    QString checkBox = DraftRules::checkBoxStyleSheet(scale);
    checkBox.replace(QLatin1String("QCheckBox"), QLatin1String("QCheckBox#checkBox"));
    return QStringLiteral("QLabel#label_photo{background-color:#333333;}"
                          "QPushButton#pushButton_opr{border-image: url(:/first/svg/check2.png);color:#b2b2b2;}"
                          "QPushButton#pushButton_opr:focus{outline: none;}")
        + checkBox;
}

void BottomsegForm::setRecord(historyrecord *record)
{
    m_record = record;
    if (!record)
        return;
    // An edit in progress keeps its text: the label takes it when it ends.
    if (!ui->widget_label_editor->isEditing())
        ui->widget_label_editor->setText(record->revideoname.isEmpty() ? record->filename : record->revideoname);
}

void BottomsegForm::forgetRecord()
{
    m_record = nullptr;
}

void BottomsegForm::setThumbnail(const QPixmap &picture)
{
    if (picture.isNull())
        ui->label_photo->clear();
    else
        ui->label_photo->setPixmap(picture);
}

QPixmap BottomsegForm::thumbnail() const
{
    return ui->label_photo->pixmap(Qt::ReturnByValue);
}

QSize BottomsegForm::thumbnailSize() const
{
    return ui->label_photo->size();
}

QString BottomsegForm::thumbnailPath() const
{
    if (!m_record)
        return QString();
    return DraftRules::draftFile(Global::appDataPath, m_record->filename, QStringLiteral(".png"));
}

void BottomsegForm::setBatchMode(bool on)
{
    ui->checkBox->setChecked(false);
    ui->checkBox->setVisible(on);
    ui->pushButton_opr->setVisible(!on);
}

bool BottomsegForm::isChecked() const
{
    return ui->checkBox->isChecked();
}

QString BottomsegForm::name() const
{
    return m_record ? m_record->filename : QString();
}

QString BottomsegForm::displayText() const
{
    return ui->widget_label_editor->text();
}

bool BottomsegForm::isEditing() const
{
    return ui->widget_label_editor->isEditing();
}

void BottomsegForm::finishEdit()
{
    ui->widget_label_editor->finishEdit();
}

void BottomsegForm::rename()
{
    ui->widget_label_editor->startEdit();
}

void BottomsegForm::del()
{
    if (m_record)
        Q_EMIT senddelname(m_record->filename);
}

void BottomsegForm::recvmodifyfilename(QString newName)
{
    if (!m_record)
        return;
    m_record->revideoname = newName;
    // An emptied name leaves the draft name on the tile, as a new binding would.
    if (newName.isEmpty())
        ui->widget_label_editor->setText(m_record->filename);
    Q_EMIT sendrename(newName, m_record->filename);
}

bool BottomsegForm::openOnThumbnail(const QPoint &pos)
{
    if (!m_record || !ui->label_photo->geometry().contains(pos))
        return false;
    Q_EMIT senddoubleclick(m_record->filename, m_record->videoname, m_record->Isdoublelanguage);
    return true;
}

void BottomsegForm::mousePressEvent(QMouseEvent *event)
{
    if (m_record && ui->label_photo->geometry().contains(event->pos()))
        qDebug() << "m_bottomseg->filename==" << m_record->filename << m_record->Isdoublelanguage;
    openOnThumbnail(event->pos());
    QWidget::mousePressEvent(event);
}

void BottomsegForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    openOnThumbnail(event->pos());
    QWidget::mouseDoubleClickEvent(event);
}
