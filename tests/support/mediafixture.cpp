/*
 * Makes short media files by running the ffmpeg found on the PATH with lavfi sources, writing them
 * into the fixture's temporary folder. video, audio and make build argument lists and pass them to
 * run. run returns the file's path, or an empty string, and keeps ffmpeg's error output for
 * lastError.
 */
#include "tests/support/mediafixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

MediaFixture::MediaFixture() = default;

QString MediaFixture::ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString MediaFixture::run(const QStringList &arguments, const QString &output)
{
    const QString program = ffmpeg();
    if (program.isEmpty()) {
        m_lastError = QStringLiteral("ffmpeg is not installed");
        return QString();
    }
    QProcess process;
    // "-y" lets a second run with the same name overwrite the file, and the output name always
    // comes last.
    process.start(program, QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                       QStringLiteral("error"), QStringLiteral("-y")}
                               + arguments + QStringList{output});
    // A run longer than two minutes, a crash or a non-zero exit status counts as a failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_lastError = QString::fromLocal8Bit(process.readAllStandardError());
        return QString();
    }
    // A run that succeeds but leaves a missing or empty file also gives an empty result.
    return QFileInfo(output).size() > 0 ? output : QString();
}

QString MediaFixture::video(const QString &name, double seconds, int width, int height, int fps,
                            bool withAudio)
{
    const QString duration = QString::number(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=%4")
                         .arg(duration).arg(width).arg(height).arg(fps)};
    if (withAudio) {
        // The tone is a second input, and -shortest ends the file with the shorter of the two
        // streams.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=%1").arg(duration)
             << QStringLiteral("-shortest");
    }
    args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    return run(args, m_dir.filePath(name));
}

QString MediaFixture::audio(const QString &name, double seconds, int frequency)
{
    return run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds)},
               m_dir.filePath(name));
}

QString MediaFixture::make(const QString &name, const QStringList &arguments)
{
    return run(arguments, m_dir.filePath(name));
}
