// Feeds arbitrary bytes to the shared line reader and the SRT reader and
// checks what they promise: no line holds a line end, content with NUL bytes
// and no wide byte-order mark is refused as a whole, no cue with a negative
// or unparsed time, times and milliseconds in step, every cue taken counted,
// valid UTF-8 lines decoded as UTF-8.
// Start it on the wild files in tests/fuzz/seeds:
//   fuzz_srt corpus/ tests/fuzz/seeds
#include "core/srtreader.h"
#include "core/subtitleentry.h"

#include <QByteArray>
#include <QList>
#include <QTextCodec>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool hasWideMark(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("\xFF\xFE", 2)) || bytes.startsWith(QByteArray("\xFE\xFF", 2))
        || bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const bool refused = !hasWideMark(bytes) && std::memchr(bytes.constData(), 0, size_t(bytes.size()));

    SubtitleLineReader reader(bytes);
    if ((reader.status() == SubtitleFileStatus::UnknownEncoding) != refused)
        __builtin_trap();
    QByteArray line;
    int lines = 0;
    while (reader.next(&line)) {
        if (line.contains('\n') || line.contains('\r'))
            __builtin_trap();
        ++lines;
    }
    if (refused && lines != 0)
        __builtin_trap();

    QList<SubtitleEntry *> list;
    const SrtReadResult result = readSrtData(bytes, &list);
    if (result.added != list.size() || result.skipped < 0 || result.unknownEncoding != refused)
        __builtin_trap();
    for (const SubtitleEntry *entry : list) {
        if (!entry->timesValid() || entry->start < 0 || entry->end < 0)
            __builtin_trap();
        if (entry->starttime.msecsSinceStartOfDay() != entry->start
            || entry->endtime.msecsSinceStartOfDay() != entry->end)
            __builtin_trap();
    }
    qDeleteAll(list);

    // The line decoder takes UTF-8 exactly when Qt's own decoder finds no
    // fault in it.
    const QByteArray head = bytes.left(256);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForName("UTF-8")->toUnicode(head.constData(), head.size(), &state);
    const bool qtValid = state.invalidChars == 0 && state.remainingChars == 0;
    const QString decoded = decodeSubtitleLine(head);
    const QString asUtf8 = QString::fromUtf8(head);
    const QString asGbk = QTextCodec::codecForName("GBK")->toUnicode(head);
    if (qtValid ? decoded != asUtf8 : (decoded != asGbk))
        __builtin_trap();

    // The time-code parser alone, on the same bytes as text.
    const QTime time = parseTimeCode(decodeSubtitleLine(bytes.left(64)));
    if (time.isValid() && (time.msecsSinceStartOfDay() < 0 || time.msecsSinceStartOfDay() >= 86400000))
        __builtin_trap();
    return 0;
}
