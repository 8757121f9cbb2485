#ifndef SRTREADER_H
#define SRTREADER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

class SubtitleEntry;

// Outcome of reading an SRT file: how many cues were appended and how many
// blocks were dropped because their time line did not parse.
struct SrtReadResult
{
    bool opened = false;
    int added = 0;
    int skipped = 0;
};

// One line of a subtitle file: UTF-8 when the bytes are valid UTF-8,
// otherwise GBK. Files mixing both encodings are read line by line.
QString decodeSubtitleLine(const QByteArray &line);

// "hh:mm:ss,zzz", "hh:mm:ss.zzz" or "hh:mm:ss"; a null time for anything out
// of range or with too few pieces. Milliseconds are a number, not a fraction.
QTime parseTimeCode(const QString &text);

// Parses a time line "start --> end"; false unless both sides give valid
// times.
bool parseTimeLine(const QString &line, QTime *start, QTime *end);

// Appends the cues of SRT content to the list (the list takes ownership).
SrtReadResult readSrtData(const QByteArray &data, QList<SubtitleEntry *> *list);

// Appends the cues of an SRT file to the list. A file that cannot be opened
// adds nothing and reports opened = false.
SrtReadResult readSrtFile(const QString &path, QList<SubtitleEntry *> *list);

#endif // SRTREADER_H
