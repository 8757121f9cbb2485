#ifndef MEDIAFIXTURE_H
#define MEDIAFIXTURE_H

#include <QString>
#include <QTemporaryDir>

// Short media files made with ffmpeg's lavfi sources in a temporary folder
// that lives as long as the fixture.
class MediaFixture
{
public:
    MediaFixture();

    QString folder() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

    // A test-pattern video with a sine tone (unless silent); empty on failure.
    QString video(const QString &name, double seconds = 2.0, int width = 320, int height = 240,
                  int fps = 25, bool withAudio = true);
    // A sine tone; the format follows the file suffix (.wav, .mp3, ...).
    QString audio(const QString &name, double seconds = 2.0, int frequency = 440);

    // Any file ffmpeg makes from these arguments (inputs, filters, codecs;
    // "-y" and the output name are added); empty on failure.
    QString make(const QString &name, const QStringList &arguments);

    // The ffmpeg program, or empty when it is not installed.
    static QString ffmpeg();
    // The last ffmpeg run's error output, for failure messages.
    QString lastError() const { return m_lastError; }

private:
    QString run(const QStringList &arguments, const QString &output);

    QTemporaryDir m_dir;
    QString m_lastError;
};

#endif // MEDIAFIXTURE_H
