#ifndef SUBTITLEWRITER_H
#define SUBTITLEWRITER_H

#include <QByteArray>
#include <QList>
#include <QString>

class SubtitleEntry;

// Writes the cues as SRT: byte-order mark, CR LF line ends, blocks numbered
// from 0, times from starttime/endtime. The previous file stays whole unless
// the new one was written completely; false, with the cause in *error, when
// the file cannot be written.
bool writeSrtFile(const QString &path, QList<SubtitleEntry *> list, const QByteArray &codecName,
                  QString *error = nullptr);

// Writes each cue's text followed by an empty line, CR LF line ends, no
// byte-order mark. Same failure rules as writeSrtFile.
bool writeTxtFile(const QString &path, QList<SubtitleEntry *> list, const QByteArray &codecName,
                  QString *error = nullptr);

enum class LineEnds { CrLf, Lf };

// Writes text whose lines end in "\n" with every line end as CR LF (or kept
// as LF), in the named codec, with its byte-order mark when asked. Same
// failure rules as writeSrtFile.
bool writeTextFile(const QString &path, const QString &text, const QByteArray &codecName, bool withMark,
                   LineEnds lineEnds = LineEnds::CrLf, QString *error = nullptr);

#endif // SUBTITLEWRITER_H
