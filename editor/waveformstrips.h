#ifndef WAVEFORMSTRIPS_H
#define WAVEFORMSTRIPS_H

#include <QImage>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QTimer;

// Pictures of a media file's sound, one per 60-second stretch, drawn by
// ffmpeg's showwavespic filter one run after another into a folder. The
// pictures made are kept in memory so painting never reads files.
class WaveformStrips : public QObject
{
    Q_OBJECT

public:
    static constexpr int StretchSeconds = 60;
    static constexpr int StripHeight = 96;

    explicit WaveformStrips(const QString &folder, QObject *parent = nullptr);
    ~WaveformStrips() override;

    QString folder() const { return m_folder; }
    // Picture file of the stretch that starts at `second`.
    QString picturePath(int second) const;

    // ffmpeg's arguments for the stretch at `start` of a media file of
    // `mediaSeconds`: a full 3000 x 96 picture, or for a last stretch shorter
    // than 60 s a picture of pixelPerSecond pixels per second.
    static QStringList arguments(int start, double mediaSeconds, int pixelPerSecond,
                                 const QString &media, const QString &picture);

    // Empties the folder (files and sub-folders); the folder itself stays.
    static void removedircontents(const QString &dir);

    // Starts the runs for a media file of the given length; a run or a pause
    // of an earlier file is cancelled first. No runs for a length that is not
    // positive and finite.
    void start(const QString &media, double mediaSeconds, int pixelPerSecond);
    // Kills a running run and drops a pending pause: nothing of the current
    // sequence reports back any more.
    void cancelRuns();
    // Forgets the pictures and empties the folder.
    void clear();
    void setStopFlag(bool stop) { m_stopFlag = stop; }
    bool stopFlag() const { return m_stopFlag; }
    bool isRunning() const;
    void setRunTimeLimit(int ms) { m_runTimeLimit = ms; }

    // Pictures made so far, by their start second.
    const QMap<int, QImage> &pictures() const { return m_pictures; }

signals:
    // A picture was made or the pictures were forgotten.
    void picturesChanged();
    // The sequence of the current media file has ended.
    void finished();

private:
    void launch();
    void process_finished(int exitCode, QProcess::ExitStatus status);

    QString m_folder;
    QString m_program;
    QProcess *m_process;
    QTimer *m_runTimer;
    QString m_media;
    double m_mediaSeconds = 0;
    int m_pixelPerSecond = 50;
    int m_chunkStart = 0;
    int m_chunkTries = 2;
    int m_runStart = 0;
    bool m_stopFlag = false;
    int m_runTimeLimit = 120000;
    // Tags the sequence: a run or a pause of an earlier media file that
    // reports back after a new one was opened is ignored.
    quint64 m_generation = 0;
    quint64 m_runGeneration = 0;
    QMap<int, QImage> m_pictures;
};

#endif // WAVEFORMSTRIPS_H
