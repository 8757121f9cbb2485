#include "home/firstform.h"
#include "ui_firstform.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include "core/global.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

float FirstForm::scaleForDpi(int dpiX, int dpiY)
{
    float scale = dpiX / 96.0f;
    const float scaleY = dpiY / 96.0f;
    if (scaleY <= scale)
        scale = scaleY;
    return scale;
}

FirstForm::FirstForm(QWidget *parent)
    : QWidget(parent)
{
    Global::m_scale = scaleForDpi(logicalDpiX(), logicalDpiY());
    qDebug() << "====" << "FirstForm::FirstForm" << 1;

    ui = new Ui::FirstForm;
    ui->setupUi(this);
    resize(scaled(867), scaled(548));
    ui->verticalLayout->setContentsMargins(scaled(6), -1, scaled(6), scaled(2));
    ui->pushButton_close->setFixedSize(scaled(10), scaled(10));
    ui->horizontalSpacer_close->changeSize(scaled(12), scaled(20), QSizePolicy::Fixed, QSizePolicy::Minimum);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    ui->pushButton_close->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/first/svg/close.png);color:#b2b2b2;}QPushButton:focus{outline: none;}"));
    ui->pushButton_close->setCursor(Qt::PointingHandCursor);

    new WindowDrag(this, WindowDrag::ByPressPosition);

    fillPaths();
    ui->stackedWidget->setCurrentIndex(0);
    qDebug() << "====" << "FirstForm::FirstForm" << 2;
}

FirstForm::~FirstForm()
{
    delete ui;
}

void FirstForm::fillPaths()
{
    Global::appDataPath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/');
    QDir().mkpath(Global::appDataPath);
    Global::appDataPathMp3 = Global::appDataPath + QStringLiteral("mp3/");
    QDir().mkpath(Global::appDataPathMp3);
    Global::appDataPathMoban = Global::appDataPath + QStringLiteral("moban/");
    QDir().mkpath(Global::appDataPathMoban);
    Global::desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QLatin1Char('/');
    qDebug() << "===============Global::appDataPath====" << Global::appDataPath;
}

void FirstForm::on_pushButton_close_clicked()
{
    close();
}

void FirstForm::wheelEvent(QWheelEvent *)
{
}

void FirstForm::paintEvent(QPaintEvent *)
{
    UiLook::paintBackground(this, QStringLiteral(":/first/svg/firstbottome.png"));
}
