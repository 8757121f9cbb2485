#ifndef SUBTITLEENTRY_H
#define SUBTITLEENTRY_H

#include <QString>
#include <QTime>

// One timed subtitle line (cue). Held by pointer; the list that holds it
// owns it. start/end (ms) and starttime/endtime always name the same
// instants: change them through setStart/setEnd.
class SubtitleEntry
{
public:
    SubtitleEntry();
    // Parses one SRT block.
    explicit SubtitleEntry(const QString &block);

    int oldstart = 0;
    int oldend = 0;
    int start = 0;
    int end = 0;
    QString text;
    QTime starttime;
    QTime endtime;
    unsigned int index = 0;
    int startframe = 0;
    int endframe = 0;
    QString attachedfile;

    // Sets the millisecond field and its QTime mirror together.
    void setStart(int ms);
    void setEnd(int ms);

    // Milliseconds as a time of day: modulo 24 hours; a negative value gives
    // a null time.
    static QTime timeOfDay(int ms);
};

#endif // SUBTITLEENTRY_H
