#include "speech/shibieform.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/global.h"
#include "core/prompts.h"
#include "core/uilook.h"
#include "core/windowdrag.h"

namespace {

const char *const kWaitingStyle = "background-color:#39393d;color:#fff;border-radius:3px;";
const char *const kReadyStyle = "background-color: rgb(22, 155, 213);color:#fff;border-radius:5px;";

QString durationText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ShibieForm::ShibieForm(QWidget *parent)
    : QWidget(parent),
      m_title(new QLabel(QStringLiteral("生成字幕"), this)),
      m_close(new QPushButton(this)),
      m_pages(new QStackedWidget(this)),
      m_summary(new QLabel(this)),
      m_start(new QPushButton(QStringLiteral("开始"), this))
{
    setObjectName(QStringLiteral("ShibieForm"));
    setWindowTitle(QStringLiteral("生成字幕"));
    UiLook::makeFrameless(this);
    m_title->setObjectName(QStringLiteral("label_2"));
    m_close->setObjectName(QStringLiteral("pushButton_close"));
    UiLook::styleTitleRow(nullptr, m_title, m_close, nullptr);
    m_pages->setObjectName(QStringLiteral("stackedWidget"));
    m_summary->setObjectName(QStringLiteral("label_summary"));
    m_summary->setStyleSheet(QStringLiteral("color:#b2b2b2;"));
    m_start->setObjectName(QStringLiteral("pushButton_jisuan_next"));
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setFixedSize(scaled(80), scaled(20));
    m_start->setEnabled(false);
    m_start->setStyleSheet(QLatin1String(kWaitingStyle));

    auto *settings = new QWidget(m_pages);
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->addWidget(m_summary);
    auto *startRow = new QHBoxLayout;
    startRow->addStretch();
    startRow->addWidget(m_start);
    settingsLayout->addLayout(startRow);
    m_pages->addWidget(settings);
    m_pages->addWidget(new QWidget(m_pages));

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(scaled(9), scaled(9), scaled(9), scaled(9));
    layout->addLayout(titleRow);
    layout->addWidget(m_pages);
    resize(scaled(867), scaled(548));

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ShibieForm::on_Finished2);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            extractionFailed();
    });
    connect(m_close, &QPushButton::clicked, this, &ShibieForm::on_pushButton_close_clicked);
    new WindowDrag(this, WindowDrag::ByPressPosition, m_title);
}

ShibieForm::~ShibieForm()
{
    m_process.disconnect(this);
    m_process.kill();
    m_process.waitForFinished(3000);
}

void ShibieForm::setVideoFile(const QString &path, int seconds)
{
    showSettingsPage();
    m_videoPath = path;
    m_duration = seconds;
    m_summary->setText(QStringLiteral("%1  %2").arg(QFileInfo(path).fileName(), durationText(qMax(0, seconds))));
    m_start->setEnabled(false);
    m_start->setStyleSheet(QLatin1String(kWaitingStyle));
    m_start->setText(QStringLiteral("计算中"));
}

void ShibieForm::showSettingsPage()
{
    m_pages->setCurrentIndex(0);
}

int ShibieForm::currentPage() const
{
    return m_pages->currentIndex();
}

QString ShibieForm::mp3Path() const
{
    return Global::appDataPathMp3 + m_jobId + QStringLiteral(".mp3");
}

QString ShibieForm::srtPath() const
{
    return Global::appDataPath + QStringLiteral("//") + m_jobId + QStringLiteral(".srt");
}

void ShibieForm::startAudioExtraction()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_jobId = now.toString(QStringLiteral("yyyyMMdd")) + now.toString(QStringLiteral("hhmmsszzz"))
        + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000), 4, 10, QLatin1Char('0'));

    // A running extraction of an earlier file is stopped without a report.
    if (m_process.state() != QProcess::NotRunning) {
        const QSignalBlocker quiet(&m_process);
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !QDir().mkpath(Global::appDataPathMp3)) {
        extractionFailed();
        return;
    }
    m_process.start(ffmpeg, {QStringLiteral("-i"), m_videoPath, QStringLiteral("-ac"), QStringLiteral("1"),
                             QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-y"), mp3Path()});
}

void ShibieForm::on_Finished2(int exitCode, QProcess::ExitStatus status)
{
    const QFileInfo mp3(mp3Path());
    if (status != QProcess::NormalExit || exitCode != 0 || !mp3.exists() || mp3.size() == 0) {
        extractionFailed();
        return;
    }
    m_start->setEnabled(true);
    m_start->setText(QStringLiteral("开始"));
    m_start->setStyleSheet(QLatin1String(kReadyStyle));
    emit extractionFinished(true);
}

void ShibieForm::extractionFailed()
{
    emit extractionFinished(false);
    Prompts::information(this, QStringLiteral("提示"), QStringLiteral("分析文件出错，请联系客服."));
}

void ShibieForm::on_pushButton_close_clicked()
{
    // No job runs on the settings page, so closing is always allowed.
    emit sendeditsrt(srtPath(), 0);
}

void ShibieForm::paintEvent(QPaintEvent *)
{
    UiLook::paintRoundedPanel(this, QColor(43, 43, 46));
}
