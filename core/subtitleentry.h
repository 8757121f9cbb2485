#ifndef SUBTITLEENTRY_H
#define SUBTITLEENTRY_H

#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

// One timed subtitle line (cue). Held by pointer; the list that holds it
// owns it. start/end (ms) and starttime/endtime always name the same
// instants: change them through setStart/setEnd.
class SubtitleEntry
{
public:
    SubtitleEntry();
    // Parses one SRT block: a number line before the time line, the first
    // line holding "-->" as the time line, every other line as text.
    explicit SubtitleEntry(const QString &block);
    // The same from the block's lines, without their line breaks; timeLine
    // is the index of the first line holding "-->" when the caller knows it.
    static SubtitleEntry *fromLines(const QVector<QString> &lines, int timeLine = -1);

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

    // False for a cue whose block had no time line or one that did not parse.
    bool timesValid() const { return starttime.isValid() && endtime.isValid(); }

private:
    void parseParts(const QStringList &parts);
    void setTimes(const QString &timeLine);
};

#endif // SUBTITLEENTRY_H
