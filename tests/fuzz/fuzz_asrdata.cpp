// Feeds arbitrary text to the segment list's SRT and JSON readers and checks
// what the list promises: sorted by start, no blank source, and what the
// writers write reads back the same.
#include "speech/asrdata.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkList(const ASRData &data)
{
    qint32 previous = INT32_MIN;
    for (const ASRDataSeg &seg : data.segments()) {
        if (seg.original_subtitle.trimmed().isEmpty() || seg.start_time < previous)
            __builtin_trap();
        previous = seg.start_time;
    }
}

bool same(const ASRData &a, const ASRData &b, bool withTranslation)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const ASRDataSeg &x = a.segments().at(i);
        const ASRDataSeg &y = b.segments().at(i);
        if (x.original_subtitle != y.original_subtitle || x.start_time != y.start_time || x.end_time != y.end_time)
            return false;
        if (withTranslation && x.translated_subtitle != y.translated_subtitle)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    const ASRData srt = ASRData::fromSrtText(QString::fromUtf8(bytes));
    checkList(srt);
    if (!same(ASRData::fromSrtText(srt.toSrtText(ASRData::kSourceOnly)), srt, false))
        __builtin_trap();

    const ASRData json = ASRData::fromJsonBytes(bytes);
    checkList(json);
    const ASRData back = ASRData::fromJsonBytes(json.toJsonBytes());
    if (!same(back, json, true))
        __builtin_trap();

    // One Dialogue line per segment shown: no line break inside a text.
    const QString ass = json.toAssText(QString(), ASRData::kSourceOnly);
    if (ass.count(QLatin1String("\nDialogue: ")) != json.size()
        || ass.count(QLatin1Char('\n')) != ass.count(QLatin1String("\nDialogue: ")) + 12)
        __builtin_trap();
    return 0;
}
