/*
 * Draws a media file's sound as pictures, one 60-second stretch at a time, by running ffmpeg once
 * per stretch. start() cancels any earlier sequence, resets the stretch counters and calls
 * launch(), which starts one run under a time limit. process_finished() loads the picture into
 * m_pictures, moves to the next stretch or retries the same one, and schedules the next launch()
 * after a short pause. Each stretch gets at most two runs. m_generation is raised by cancelRuns(),
 * so a finished run or pending pause from an earlier sequence changes nothing.
 */
#include "editor/waveformstrips.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

namespace {

// Gap between one run's end and the next run's start; process_finished() subtracts the time it has
// already spent.
constexpr int PauseMs = 50;
// Picture width of every full 60-second stretch, whatever pixelPerSecond is; only a shorter last
// stretch is sized by pixelPerSecond.
constexpr int FullWidth = 3000;

} // namespace

WaveformStrips::WaveformStrips(const QString &folder, QObject *parent)
    : QObject(parent),
      m_folder(folder),
      m_process(new QProcess(this)),
      m_runTimer(new QTimer(this))
{
    QDir().mkpath(m_folder);
    m_runTimer->setSingleShot(true);
    // A run that outlives m_runTimeLimit is killed; the kill ends in finished, which
    // process_finished() counts as a failed try.
    connect(m_runTimer, &QTimer::timeout, this, [this] {
        qWarning() << "==========waveform run timed out==========" << m_runStart;
        m_process->kill();
    });
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &WaveformStrips::process_finished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that cannot start sends no finished signal.
        if (error == QProcess::FailedToStart) {
            qWarning() << "==========ffmpeg failed to start==========" << m_process->errorString();
            // Reported as a crash so the same retry counting and the move to the next stretch
            // apply.
            process_finished(-1, QProcess::CrashExit);
        }
    });
}

WaveformStrips::~WaveformStrips()
{
    // Raises the generation before killing, so a finished sent while the run dies is ignored.
    cancelRuns();
}

QString WaveformStrips::picturePath(int second) const
{
    // No separator is added, so m_folder must end with one: ".../wave/" and 120 give
    // ".../wave/120.png".
    return m_folder + QString::number(second) + QStringLiteral(".png");
}

QStringList WaveformStrips::arguments(int start, double mediaSeconds, int pixelPerSecond,
                                      const QString &media, const QString &picture)
{
    // Example: a 130.5 s file at start 120 gives rest 10.5, length "10.5" and width 525 at 50
    // px/s; a rest of exactly 60 or more keeps "60" and 3000.
    const double rest = mediaSeconds - start;
    QString length = QStringLiteral("60");
    qint64 width = FullWidth;
    if (rest < StretchSeconds) {
        length = QString::number(rest, 'g', 6);
        width = qint64(pixelPerSecond * rest);
    }
    // -ss before -i seeks in the input; one output frame is the whole picture, 96 pixels high like
    // StripHeight.
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-ss"),
            QString::number(start),
            QStringLiteral("-t"),
            length,
            QStringLiteral("-i"),
            media,
            QStringLiteral("-filter_complex"),
            QStringLiteral("showwavespic=s=%1x96:colors=0x156b4c:filter=average").arg(width),
            QStringLiteral("-frames:v"),
            QStringLiteral("1"),
            picture};
}

void WaveformStrips::removedircontents(const QString &dir)
{
    QDir folder(dir);
    // An empty path returns at once, because QDir("") names the current directory.
    if (dir.isEmpty() || !folder.exists())
        return;
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // QDir::remove deletes only files, so a sub-folder falls back to removeRecursively().
        if (!folder.remove(entry.fileName()))
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

void WaveformStrips::start(const QString &media, double mediaSeconds, int pixelPerSecond)
{
    // Pictures of an earlier file are not dropped here; clear() does that.
    cancelRuns();
    m_media = media;
    m_mediaSeconds = mediaSeconds;
    m_pixelPerSecond = pixelPerSecond;
    m_chunkStart = 0;
    m_chunkTries = 2;
    // NaN fails every comparison, so isfinite is needed; an invalid request still emits finished()
    // so waiters are released.
    if (!std::isfinite(mediaSeconds) || mediaSeconds <= 0 || pixelPerSecond <= 0) {
        emit finished();
        return;
    }
    m_program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (m_program.isEmpty()) {
        qWarning() << "==========ffmpeg not found, no waveform==========";
        emit finished();
        return;
    }
    launch();
}

void WaveformStrips::clear()
{
    m_pictures.clear();
    removedircontents(m_folder);
    emit picturesChanged();
}

bool WaveformStrips::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void WaveformStrips::cancelRuns()
{
    // The new generation makes a pending pause and a late finished of the killed run do nothing;
    // the kill waits up to 3 s.
    ++m_generation;
    m_runTimer->stop();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

void WaveformStrips::launch()
{
    // Skip stretches too short to give a picture one pixel wide.
    while (m_chunkStart < m_mediaSeconds
           && qint64(m_pixelPerSecond * (m_mediaSeconds - m_chunkStart)) < 1
           && m_mediaSeconds - m_chunkStart < StretchSeconds)
        m_chunkStart += StretchSeconds;
    // The stop flag takes effect only between runs; a run under way is not killed.
    if (m_stopFlag || m_chunkStart >= m_mediaSeconds) {
        emit finished();
        return;
    }
    m_runStart = m_chunkStart;
    const QString picture = picturePath(m_runStart);
    // A leftover of a failed run must not pass for this run's picture.
    QFile::remove(picture);
    const QStringList args =
        arguments(m_runStart, m_mediaSeconds, m_pixelPerSecond, m_media, picture);
    qDebug().noquote() << "cmd==" << m_program << args.join(QLatin1Char(' '));
    m_runGeneration = m_generation;
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_runTimer->start(m_runTimeLimit);
    m_process->start(m_program, args);
}

void WaveformStrips::process_finished(int exitCode, QProcess::ExitStatus status)
{
    // The pause counts from the run's end, so reading the picture below
    // does not lengthen it.
    QElapsedTimer sinceFinish;
    sinceFinish.start();
    m_runTimer->stop();
    const QByteArray errors = m_process->readAllStandardError();
    if (m_runGeneration != m_generation)
        return;

    const QString picture = picturePath(m_runStart);
    QImage image;
    // Success means a clean exit and a picture that loads.
    if (status == QProcess::NormalExit && exitCode == 0)
        image.load(picture, "PNG");
    // On success the next stretch follows with two fresh tries. On failure the partial picture is
    // deleted, and a second failure skips the stretch.
    if (!image.isNull()) {
        m_pictures.insert(m_runStart, image);
        m_chunkStart = m_runStart + StretchSeconds;
        m_chunkTries = 2;
        emit picturesChanged();
    } else {
        qWarning().noquote() << "==========waveform run failed==========" << m_runStart
                             << exitCode << errors.right(400);
        QFile::remove(picture);
        if (--m_chunkTries <= 0) {
            m_chunkStart = m_runStart + StretchSeconds;
            m_chunkTries = 2;
        }
    }

    if (m_stopFlag || m_chunkStart >= m_mediaSeconds) {
        emit finished();
        return;
    }
    const quint64 tag = m_generation;
    // Example: reading took 20 ms, so the pause is 30 ms; after 80 ms it is 0.
    const int pause = int(qMax<qint64>(0, PauseMs - sinceFinish.elapsed()));
    QTimer::singleShot(pause, Qt::PreciseTimer, this, [this, tag] {
        // The tag check drops this launch when cancelRuns() or start() came during the pause.
        if (tag == m_generation)
            launch();
    });
}
