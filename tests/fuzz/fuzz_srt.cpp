// Feeds arbitrary bytes to the SRT reader and checks what it promises: no
// cue with a negative or unparsed time, times and milliseconds in step, every
// cue taken counted, valid UTF-8 lines decoded as UTF-8.
#include "core/srtreader.h"
#include "core/subtitleentry.h"

#include <QByteArray>
#include <QList>
#include <QTextCodec>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<SubtitleEntry *> list;
    const SrtReadResult result = readSrtData(bytes, &list);
    if (result.added != list.size() || result.skipped < 0)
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
    const QByteArray line = bytes.left(256);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QTextCodec::codecForName("UTF-8")->toUnicode(line.constData(), line.size(), &state);
    const bool qtValid = state.invalidChars == 0 && state.remainingChars == 0;
    const QString decoded = decodeSubtitleLine(line);
    const QString asUtf8 = QString::fromUtf8(line);
    const QString asGbk = QTextCodec::codecForName("GBK")->toUnicode(line);
    if (qtValid ? decoded != asUtf8 : (decoded != asGbk))
        __builtin_trap();

    // The time-code parser alone, on the same bytes as text.
    const QTime time = parseTimeCode(decodeSubtitleLine(bytes.left(64)));
    if (time.isValid() && (time.msecsSinceStartOfDay() < 0 || time.msecsSinceStartOfDay() >= 86400000))
        __builtin_trap();
    return 0;
}
