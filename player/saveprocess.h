#ifndef SAVEPROCESS_H
#define SAVEPROCESS_H

#include <QString>
#include <QThread>
#include <QTime>
#include <QVector>

#include <atomic>

#include "player/subtitlerenderer.h"

// Exports one transparent PNG picture per cue and the edit list "video.xml"
// that places them on a video track. Reused for every export, one at a
// time. A stopped export ends within one picture and removes what it wrote.
class SaveProcess : public QThread
{
    Q_OBJECT

public:
    // What the thread needs of one cue.
    struct Cue {
        QString text;
        QTime starttime;
        QTime endtime;
    };

    explicit SaveProcess(QObject *parent = nullptr);
    ~SaveProcess() override;

    // GUI thread, before start(): stores the values and takes the snapshot
    // of the cue list and the style that run() uses. Refused (false, nothing
    // changed) while an export runs: it never waits for one.
    bool setInfo(int width, int height, QString folder, double fps, qint64 frameCount);
    // Any thread: the running export stops after its current picture and
    // removes the pictures it wrote and the folder it made.
    void stop();
    bool isStopped() const { return m_stop; }

    // Frame number of a time at the rate: truncated, never below 0.
    static qint64 frameOf(const QTime &time, double fps);
    // The edit list's time base: the rate rounded, halves away from zero.
    static int timeBase(double fps);
    // Writes the edit list; false with a reason when it cannot be written.
    static bool writeEditList(const QString &path, const QVector<Cue> &cues, int width, int height, double fps,
                              qint64 frameCount, QString *error = nullptr);

signals:
    void sendtext(QString text);
    // The export stopped: "保存失败: " and the reason.
    void sendfailed(QString text);

protected:
    void run() override;

private:
    int width = 0;
    int height = 0;
    QString folder;
    double fps = 25.0;
    qint64 frameCount = 0;
    QVector<Cue> m_cues;
    SubtitleRenderContext m_ctx;
    std::atomic_bool m_stop{false};
};

#endif // SAVEPROCESS_H
