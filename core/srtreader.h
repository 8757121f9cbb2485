#ifndef SRTREADER_H
#define SRTREADER_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTime>

#include <memory>

class QTextDecoder;
class SubtitleEntry;

// What became of an attempt to read a subtitle file.
enum class SubtitleFileStatus {
    Read,
    CannotOpen,
    // NUL bytes without a UTF-16 or UTF-32 byte-order mark: UTF-16 without a
    // mark, or not a text file at all.
    UnknownEncoding,
};

// Outcome of reading an SRT file: how many cues were appended and how many
// blocks were dropped because their time line did not parse.
struct SrtReadResult
{
    bool opened = false;
    // The file was opened but refused as a whole; no cue was added.
    bool unknownEncoding = false;
    int added = 0;
    int skipped = 0;
};

// The lines of a subtitle file as every reader of the program sees them.
// A UTF-8 mark is dropped; a file with a UTF-16 or UTF-32 mark (either byte
// order) is converted to UTF-8; any other file holding a NUL byte is refused.
// LF, CR LF, a lone CR and CR CR LF each end one line. Lines come as bytes,
// UTF-8 or GBK, to be decoded one by one with decodeSubtitleLine. A file is
// read in chunks and may turn out refused part way through: a reader looks
// at status() after the last line and drops what it read unless it is Read.
class SubtitleLineReader
{
public:
    explicit SubtitleLineReader(const QString &path);
    explicit SubtitleLineReader(const QByteArray &data);
    ~SubtitleLineReader();
    SubtitleLineReader(const SubtitleLineReader &) = delete;
    SubtitleLineReader &operator=(const SubtitleLineReader &) = delete;

    SubtitleFileStatus status() const { return m_status; }

    // The next line without its line end; the bytes stay valid until the
    // next call. hasBreak tells whether a line end followed it. False after
    // the last line and once status() is not Read.
    bool next(QByteArray *line, bool *hasBreak = nullptr);

private:
    void start();
    bool fill();
    void append(const char *data, int size);

    SubtitleFileStatus m_status = SubtitleFileStatus::Read;
    QFile m_file;
    bool m_fromFile = false;
    bool m_atEnd = false;
    QByteArray m_buffer;
    int m_pos = 0;
    // Bytes from m_pos up to here hold no line end.
    int m_scanned = 0;
    // The next LF at or after m_scanned, the buffer's size when it has none,
    // below m_scanned when not known.
    int m_lf = -1;
    std::unique_ptr<QTextDecoder> m_wide;
};

// One line of a subtitle file: UTF-8 when the bytes are valid UTF-8,
// otherwise GBK. Files mixing both encodings are read line by line.
QString decodeSubtitleLine(const QByteArray &line);

// A whole subtitle file as text: its lines decoded one by one and joined
// by "\n", the last one followed by "\n" when a line end followed it in the
// file. Empty unless the status is Read.
QString readSubtitleText(const QString &path, SubtitleFileStatus *status = nullptr);
QString subtitleText(const QByteArray &data, SubtitleFileStatus *status = nullptr);

// "无法识别字幕文件的编码。" with the file's name, for the place where the
// reader's result is shown.
QString unknownEncodingMessage(const QString &path);

// "hh:mm:ss,zzz", "hh:mm:ss.zzz" or "hh:mm:ss"; a null time for anything out
// of range, signed or with too few pieces. Milliseconds are a number, not a
// fraction.
QTime parseTimeCode(const QString &text);

// Parses a time line "start --> end"; false unless both sides give valid
// times. Text after the end time (coordinates, cue settings) is ignored.
bool parseTimeLine(const QString &line, QTime *start, QTime *end);

// A cue number line: digits only once spaces and tabs around them are gone.
bool isNumberLine(const QString &line);

// Appends the cues of SRT content to the list (the list takes ownership).
SrtReadResult readSrtData(const QByteArray &data, QList<SubtitleEntry *> *list);

// Appends the cues of an SRT file to the list. A file that cannot be opened
// adds nothing and reports opened = false; a refused one adds nothing and
// reports unknownEncoding.
SrtReadResult readSrtFile(const QString &path, QList<SubtitleEntry *> *list);

#endif // SRTREADER_H
