#ifndef BURNINRULES_H
#define BURNINRULES_H

#include <QList>
#include <QString>
#include <QVector>

class SubtitleEntry;

// What the burn-in needs of one cue, copied on the GUI thread before a job.
struct BurnInCue
{
    int startframe = 0;
    int endframe = 0;
    QString text;
    QString attachedfile;
};

QVector<BurnInCue> burnInCuesFrom(const QList<SubtitleEntry *> *list);

// The cue drawn on a frame: the last one in list order whose frame range
// (both bounds inclusive) holds the frame; -1 when none does.
int burnInCueAt(const QVector<BurnInCue> &cues, qint64 frame);

// The same choice for frames asked in rising order, without walking the whole
// list per frame. A frame below the previous one starts the walk again.
class BurnInCueCursor
{
public:
    explicit BurnInCueCursor(const QVector<BurnInCue> &cues);
    int cueAt(qint64 frame);

private:
    void reset();

    const QVector<BurnInCue> &m_cues;
    QVector<int> m_byStart;  // cue positions sorted by start frame
    int m_next = 0;          // first entry of m_byStart not yet started
    QVector<int> m_active;   // started cues not yet known to have ended
    qint64 m_lastFrame = -1;
};

// The encoder's rate settings derived from the source's bit rate.
struct BurnInBitRate
{
    qint64 bitRate = 0;
    qint64 minRate = 0;
    qint64 maxRate = 0;
    int bufferSize = 0;
};
BurnInBitRate burnInBitRate(qint64 sourceBitRate);

// The raw sample format word of ffmpeg's "-f" for a decoder's sample format;
// empty for formats without one.
QString burnInPcmFormatWord(int sampleFormat);

// A frame rate usable for time stamps: the measured one when it is at least
// 1, else the stream's, else 0 (no usable rate).
double burnInFrameRate(double measured, double streamRate);

// How many frames of the size the decoder's threads or the encoder's
// references may hold at once: `wanted`, but never more pixels than five 4K
// frames (an 8K picture gets one), and at least one.
int burnInFramesHeld(int width, int height, int wanted);

#endif // BURNINRULES_H
