/*
 * Helpers for the burn-in: copying cues off the subtitle list, choosing the cue of a frame, and
 * deriving the encoder's rates, a PCM format word, a usable frame rate and a frame budget. The
 * cursor gives burnInCueAt's answer for rising frames without a full walk.
 */
#include "player/burninrules.h"

#include <algorithm>

#include "core/subtitleentry.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

QVector<BurnInCue> burnInCuesFrom(const QList<SubtitleEntry *> *list)
{
    QVector<BurnInCue> cues;
    // A null list gives no cues, and null entries in it are skipped.
    if (!list)
        return cues;
    cues.reserve(list->size());
    for (const SubtitleEntry *entry : *list) {
        if (entry)
            cues.append({entry->startframe, entry->endframe, entry->text, entry->attachedfile});
    }
    return cues;
}

int burnInCueAt(const QVector<BurnInCue> &cues, qint64 frame)
{
    int found = -1;
    // The loop goes on past a match, so among overlapping cues the later one in the list wins.
    for (int i = 0; i < cues.size(); ++i) {
        if (cues.at(i).startframe <= frame && frame <= cues.at(i).endframe)
            found = i;
    }
    return found;
}

BurnInCueCursor::BurnInCueCursor(const QVector<BurnInCue> &cues)
    : m_cues(cues)
{
    for (int i = 0; i < cues.size(); ++i) {
        // Cues that start after they end hold no frame and are left out. stable_sort keeps list
        // order among equal starts.
        if (cues.at(i).startframe <= cues.at(i).endframe)
            m_byStart.append(i);
    }
    std::stable_sort(m_byStart.begin(), m_byStart.end(), [&cues](int a, int b) {
        return cues.at(a).startframe < cues.at(b).startframe;
    });
}

void BurnInCueCursor::reset()
{
    m_next = 0;
    m_active.clear();
}

int BurnInCueCursor::cueAt(qint64 frame)
{
    // A frame below the previous one restarts the walk from the first start.
    if (frame < m_lastFrame)
        reset();
    m_lastFrame = frame;
    while (m_next < m_byStart.size() && m_cues.at(m_byStart.at(m_next)).startframe <= frame)
        m_active.append(m_byStart.at(m_next++));
    int found = -1;
    // Ended cues are dropped for good, which holds only for rising frames. The highest list
    // position left wins, as in burnInCueAt.
    for (int i = m_active.size() - 1; i >= 0; --i) {
        const int position = m_active.at(i);
        if (m_cues.at(position).endframe < frame)
            m_active.removeAt(i);
        else
            found = std::max(found, position);
    }
    return found;
}

BurnInBitRate burnInBitRate(qint64 sourceBitRate)
{
    // Example: 500000 gives 1000000 for all three rates and a 2000000 buffer; 8000000 gives
    // 8000000 and 16000000.
    const qint64 rate = sourceBitRate >= 1000000 ? sourceBitRate : 1000000;
    return {rate, rate, rate, int(rate * 2)};
}

QString burnInPcmFormatWord(int sampleFormat)
{
    switch (sampleFormat) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
        return QStringLiteral("u8");
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
        return QStringLiteral("s16le");
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
        return QStringLiteral("s32le");
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
        return QStringLiteral("f32le");
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
        return QStringLiteral("f64le");
    default:
        return QString();
    }
}

double burnInFrameRate(double measured, double streamRate)
{
    if (measured >= 1.0)
        return measured;
    if (streamRate >= 1.0)
        return streamRate;
    return 0.0;
}

int burnInFramesHeld(int width, int height, int wanted)
{
    // The pixels of five 4K frames: the slow preset's references at 4K.
    const qint64 budget = qint64(5) * 3840 * 2160;
    // The budget is 41472000 pixels: 1920 × 1080 fits 20, and 7680 × 4320 fits 1. Zero or negative
    // sizes fall back to wanted, and the result is never below 1.
    const qint64 pixels = qint64(width) * qint64(height);
    const qint64 fit = pixels > 0 ? budget / pixels : wanted;
    return int(std::max<qint64>(1, std::min<qint64>(wanted, fit)));
}
