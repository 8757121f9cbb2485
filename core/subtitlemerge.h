#ifndef SUBTITLEMERGE_H
#define SUBTITLEMERGE_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include "core/srtreader.h"

// One cue read for merging: its text as one line followed by "\n".
struct MergeCue
{
    QString text;
    QTime start;
    QTime end;
};

// Merges two subtitle files of one video (SRT or WebVTT) into one
// two-language SRT text by their cue times.
namespace SubtitleMerge {

// Matching tolerance of start and end times.
constexpr int kToleranceMs = 1000;

// A time line: two times "hh:mm:ss,zzz" (or both with ".") at positions 0
// and 17 after trimming; anything after the end time is ignored.
bool parseTimeLine(const QString &line, QTime *start, QTime *end);

// The cues of a file's content, its lines as the shared line reader gives
// them (each decoded on its own, UTF-8 else GBK; content refused for its
// encoding gives no cue). NOTE lines are skipped; a number line of at most six characters after
// an empty line ends the current cue; other lines, their tags stripped, join
// the current cue's text.
QList<MergeCue> readSubtitleData(const QByteArray &data);

// Appends the cues of a file to the list; false, list unchanged, when the
// file cannot be opened or its encoding is not recognised (status tells
// which).
bool readSubtitleFile(QList<MergeCue> *list, const QString &path, SubtitleFileStatus *status = nullptr);

// Removes WebVTT and HTML styling tags; "&nbsp;" becomes a space.
QString stripTags(QString text);

// Joins a cue's lines into one: a space between them, nothing between two
// CJK characters (Han, kana, Hangul, CJK punctuation, full-width forms).
QString joinLines(const QStringList &lines);

// Gives each first cue the text of a second cue within the tolerance
// (first both times, then either), each second cue used at most once, and
// returns the first cues as SRT numbered from 1. Unmatched second cues are
// dropped.
QString mergeCues(const QList<MergeCue> &first, QList<MergeCue> second);

// mergeCues of two files; a file that cannot be read contributes no cues.
// The files refused for their encoding are added to refused.
QString mergeFiles(const QString &file1, const QString &file2, QStringList *refused = nullptr);

// The suggested export name: file 1's folder, its name up to the first dot,
// "_merge.srt".
QString exportFileName(const QString &file1Path);

// The path with ".srt" appended unless it already ends with it.
QString withSrtSuffix(const QString &path);

} // namespace SubtitleMerge

#endif // SUBTITLEMERGE_H
