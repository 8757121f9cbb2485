/*
 * Reads segment lists from SRT and JSON segment files and writes them out as SRT, plain text, JSON
 * or ASS. Loading runs fromFile, then byte reading and decoding, then fromSrtText or
 * fromJsonObject, and ends in the constructor, which drops segments whose source is blank and
 * stable-sorts by start time. The writers append into one reserved QString through small helpers
 * that format times and numbers without temporary strings. toJsonText writes keys in the order a
 * JSON object sorts them, so its text matches the object's indented form. save picks a writer by
 * the path's suffix and hands the text to the shared file writer.
 */
#include "speech/asrdata.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/srtreader.h"
#include "core/subtitlewriter.h"
#include "core/wholefilewriter.h"

const QString ASRData::kSourceAbove = QStringLiteral("原文在上");
const QString ASRData::kTranslationAbove = QStringLiteral("译文在上");
const QString ASRData::kSourceOnly = QStringLiteral("仅原文");
const QString ASRData::kTranslationOnly = QStringLiteral("仅译文");

namespace {

struct TimeParts
{
    int h, m, s, ms;
};

// Clamps a negative time to 0, then splits it by subtraction rather than modulo. For 3723456 ms:
// h=1, r=123456, m=2, r2=3456, s=3, and 456 ms are left.
TimeParts split(int ms)
{
    const int t = qMax(ms, 0);
    const int h = t / 3600000;
    const int r = t - h * 3600000;
    const int m = r / 60000;
    const int r2 = r - m * 60000;
    const int s = r2 / 1000;
    return {h, m, s, r2 - s * 1000};
}

// Appends n with at least `width` digits.
void appendNumber(QString &out, int n, int width)
{
    // Digits are gathered least significant first, then zero-padded and emitted in reverse. Twelve
    // slots hold any non-negative int's digits. n=7 with width 3 gives "007", while n=1234 with
    // width 2 gives "1234", since width is only a minimum.
    QChar digits[12];
    int count = 0;
    // The do-while writes one digit even for n=0, so zero becomes "0" and not an empty text.
    do {
        digits[count++] = QLatin1Char(char('0' + n % 10));
        n /= 10;
    } while (n > 0);
    for (int i = count; i < width; ++i)
        out += QLatin1Char('0');
    while (count > 0)
        out += digits[--count];
}

// 3723456 ms becomes "01:02:03,456". Hours of 100 or more take three digits, because the width is
// a minimum.
void appendSrtTime(QString &out, int ms)
{
    const TimeParts p = split(ms);
    appendNumber(out, p.h, 2);
    out += QLatin1Char(':');
    appendNumber(out, p.m, 2);
    out += QLatin1Char(':');
    appendNumber(out, p.s, 2);
    out += QLatin1Char(',');
    appendNumber(out, p.ms, 3);
}

// Centiseconds come from truncating division, so 3723456 ms becomes "1:02:03.45", not rounded to
// .46.
void appendAssTime(QString &out, int ms)
{
    const TimeParts p = split(ms);
    appendNumber(out, p.h, 1);
    out += QLatin1Char(':');
    appendNumber(out, p.m, 2);
    out += QLatin1Char(':');
    appendNumber(out, p.s, 2);
    out += QLatin1Char('.');
    appendNumber(out, p.ms / 10, 2);
}

void appendSrtTimeLine(QString &out, const ASRDataSeg &seg)
{
    appendSrtTime(out, seg.start_time);
    out += QLatin1String(" --> ");
    appendSrtTime(out, seg.end_time);
}

enum class Layout { SourceAbove, TranslationAbove, SourceOnly, TranslationOnly, Other };

// Any text other than the four constants, including an empty one, maps to Other. Each writer has
// its own fallback for Other.
Layout layoutOf(const QString &layout)
{
    if (layout == ASRData::kSourceAbove)
        return Layout::SourceAbove;
    if (layout == ASRData::kTranslationAbove)
        return Layout::TranslationAbove;
    if (layout == ASRData::kSourceOnly)
        return Layout::SourceOnly;
    if (layout == ASRData::kTranslationOnly)
        return Layout::TranslationOnly;
    return Layout::Other;
}

// The SRT and plain-text layouts: a translation counts when it is not empty.
void appendLayoutText(QString &out, const ASRDataSeg &seg, Layout layout)
{
    // With no translation, every layout writes the source alone, so TranslationOnly does not give
    // an empty cue. Here a whitespace-only translation still counts as present, unlike in
    // toAssText, which tests with isBlank.
    if (seg.translated_subtitle.isEmpty()) {
        out += seg.original_subtitle;
        return;
    }
    switch (layout) {
    case Layout::SourceAbove:
        out += seg.original_subtitle;
        out += QLatin1Char('\n');
        out += seg.translated_subtitle;
        return;
    case Layout::TranslationAbove:
        out += seg.translated_subtitle;
        out += QLatin1Char('\n');
        out += seg.original_subtitle;
        return;
    case Layout::TranslationOnly:
        out += seg.translated_subtitle;
        return;
    case Layout::SourceOnly:
    case Layout::Other:
        out += seg.original_subtitle;
        return;
    }
}

// Empty or white space only, as trimmed() sees it, without a copy.
bool isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// A line break would end the Dialogue line: ASS writes it as "\N".
QString assText(const QString &text)
{
    // A text without line ends is returned as it is, with no copy. CR LF is replaced first, so it
    // becomes one "\N" and not two.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\\N"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\N"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\N"));
    return out;
}

void appendDialogue(QString &out, const ASRDataSeg &seg, const QString &style, const QString &text)
{
    // The empty Name, the zero margins and the empty Effect fill the fields between Style and
    // Text, in the Format line toAssText writes.
    out += QLatin1String("Dialogue: 0,");
    appendAssTime(out, seg.start_time);
    out += QLatin1Char(',');
    appendAssTime(out, seg.end_time);
    out += QLatin1Char(',');
    out += style;
    out += QLatin1String(",,0,0,0,,");
    out += assText(text);
    out += QLatin1Char('\n');
}

// A whole number that fits in 32 bits, else 0.
qint32 wholeNumber(const QJsonValue &value)
{
    // Strings, null, booleans and missing keys all give 0.
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The negated range test also rejects NaN, because every comparison with NaN is false. 1.5
    // fails the floor test, 3e10 falls outside the range, and both give 0.
    if (!(d >= double(INT_MIN) && d <= double(INT_MAX)) || std::floor(d) != d)
        return 0;
    return qint32(d);
}

// QJsonDocument's escaping of a text. A text with a UTF-16 surrogate takes
// Qt's own route, which writes a lone one as an escape.
void appendJsonString(QString &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const int start = out.size();
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // On any surrogate, the partial output is cut back to start and Qt escapes the whole text
        // inside a one-element compact array. Skipping the first byte and dropping two removes the
        // array's brackets.
        if (u >= 0xd800 && u <= 0xdfff) {
            const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            out.truncate(start);
            out += QString::fromUtf8(array.constData() + 1, array.size() - 2);
            return;
        }
        // Characters from 0x20 up pass unchanged, except the quote and the backslash. This
        // includes all non-ASCII ones outside the surrogate range.
        if (u >= 0x20 && u != '"' && u != '\\') {
            out += c;
            continue;
        }
        out += QLatin1Char('\\');
        switch (u) {
        case '"': out += QLatin1Char('"'); break;
        case '\\': out += QLatin1Char('\\'); break;
        case '\b': out += QLatin1Char('b'); break;
        case '\f': out += QLatin1Char('f'); break;
        case '\n': out += QLatin1Char('n'); break;
        case '\r': out += QLatin1Char('r'); break;
        case '\t': out += QLatin1Char('t'); break;
        default:
            out += QLatin1String("u00");
            out += QLatin1Char(hex[u >> 4]);
            out += QLatin1Char(hex[u & 0xf]);
        }
    }
    out += QLatin1Char('"');
}

// The numbers 1..count in the order of their decimal texts (1, 10, 100, 11,
// ..., 2, ...), the order in which a JSON object keeps such keys.
QVector<int> keyOrder(int count)
{
    // Walks the decimal tree depth-first. Roots 9..1 are pushed high to low so that 1 pops first.
    // Each popped n pushes n*10+digit for digits 9..0, so its smallest child comes next. For count
    // 12 this gives 1, 10, 11, 12, 2, 3, ..., 9.
    QVector<int> order;
    order.reserve(count);
    QVector<int> stack;
    for (int first = qMin(9, count); first >= 1; --first)
        stack.append(first);
    while (!stack.isEmpty()) {
        const int n = stack.takeLast();
        order.append(n);
        for (int digit = 9; digit >= 0; --digit) {
            // qint64 keeps n*10 from overflowing int when count is near INT_MAX.
            const qint64 child = qint64(n) * 10 + digit;
            if (child <= count)
                stack.append(int(child));
        }
    }
    return order;
}

// A file's bytes without a UTF-8 byte-order mark.
bool readBytes(const QString &path, QByteArray *bytes)
{
    // Fails only when the file cannot be opened. An empty file gives true with empty bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    if (bytes->startsWith("\xEF\xBB\xBF"))
        bytes->remove(0, 3);
    return true;
}

// Bytes that may be taken as UTF-8 whole: no NUL and no UTF-16 mark, so the
// file is no UTF-16 or UTF-32 text the line decoder has to sort out.
bool mayBeUtf8(const QByteArray &bytes)
{
    return !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") && !bytes.contains('\0');
}

// The file's text as the program's line decoder gives it (CR LF read as LF).
// A file that is valid UTF-8 throughout is decoded at once, which gives the
// same text as decoding each of its lines.
bool decodeSegmentFile(const QByteArray &bytes, QString *text)
{
    if (mayBeUtf8(bytes)) {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        QString decoded = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
        // An invalid sequence, or an incomplete one at the very end, sends the bytes to the
        // general decoder below.
        if (state.invalidChars == 0 && state.remainingChars == 0) {
            // Every line end the line reader knows (CR CR LF, CR LF, CR) as LF.
            if (decoded.contains(QLatin1Char('\r'))) {
                // The order matters. Reversed, "\r\r\n" would first become "\r\n" and then "\n\n",
                // two line ends instead of one.
                decoded.replace(QLatin1String("\r\r\n"), QLatin1String("\n"));
                decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                decoded.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            }
            *text = decoded;
            return true;
        }
    }
    // Any status other than Read counts as failure, and fromFile then returns an empty list.
    SubtitleFileStatus status = SubtitleFileStatus::Read;
    *text = subtitleText(bytes, &status);
    return status == SubtitleFileStatus::Read;
}

} // namespace

QString formatSrtTime(int ms)
{
    QString out;
    appendSrtTime(out, ms);
    return out;
}

QString formatAssTime(int ms)
{
    QString out;
    appendAssTime(out, ms);
    return out;
}

QPair<QString, QString> ASRDataSeg::assTimes() const
{
    return qMakePair(formatAssTime(start_time), formatAssTime(end_time));
}

QString ASRDataSeg::srtTimeLine() const
{
    QString out;
    // 29 is the length with two-digit hours: 12 characters per time plus the 5 of the arrow.
    out.reserve(29);
    appendSrtTimeLine(out, *this);
    return out;
}


ASRData::ASRData(QList<ASRDataSeg> segments)
{
    // Only the source text is tested, so a segment holding only a translation is dropped.
    // stable_sort keeps equal start times in input order, which for JSON is numeric key order and
    // for SRT is block order.
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                                  [](const ASRDataSeg &seg) { return isBlank(seg.original_subtitle); }),
                   segments.end());
    std::stable_sort(segments.begin(), segments.end(),
                     [](const ASRDataSeg &a, const ASRDataSeg &b) { return a.start_time < b.start_time; });
    m_segments = std::move(segments);
}

ASRData ASRData::fromFile(const QString &path)
{
    // The suffix test is case-sensitive. Any other suffix returns an empty list without opening
    // the file.
    const bool srt = path.endsWith(QLatin1String(".srt"));
    if (!srt && !path.endsWith(QLatin1String(".json")))
        return ASRData();
    QByteArray bytes;
    if (!readBytes(path, &bytes))
        return ASRData();
    // Bytes with no NUL and no UTF-16 mark are parsed as they are. Every outcome other than
    // illegal UTF-8 is final, so a syntax error gives an empty object and so an empty list.
    if (!srt && mayBeUtf8(bytes)) {
        // UTF-8 goes to the parser as it is; only other bytes need decoding.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::IllegalUTF8String)
            return fromJsonObject(document.object());
    }
    QString text;
    // This path takes SRT files and JSON that was not valid UTF-8. Decoded JSON is re-encoded to
    // UTF-8 for the parser.
    if (!decodeSegmentFile(bytes, &text))
        return ASRData();
    return srt ? fromSrtText(text) : fromJsonBytes(text.toUtf8());
}

ASRData ASRData::fromSrtText(const QString &text)
{
    // \s also matches newlines, so a run of blank or whitespace-only lines counts as one block
    // break.
    static const QRegularExpression blockBreak(QStringLiteral("\\n\\s*\\n"));
    // Hours and minutes need two digits, seconds one or two and milliseconds three, with a dot or
    // a comma before them. The pattern is not anchored, so other text on the time line is
    // tolerated.
    static const QRegularExpression timeLine(QStringLiteral(
        "(\\d{2}):(\\d{2}):(\\d{1,2})[.,](\\d{3})\\s-->\\s(\\d{2}):(\\d{2}):(\\d{1,2})[.,](\\d{3})"));

    QList<ASRDataSeg> segments;
    const QVector<QStringRef> blocks = text.splitRef(blockBreak, Qt::SkipEmptyParts);
    segments.reserve(blocks.size());
    for (const QStringRef &block : blocks) {
        const QVector<QStringRef> lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A block needs an index line, a time line and at least one text line. The index line's
        // content is not checked, and empty lines were already skipped.
        if (lines.size() < 3)
            continue;
        const QRegularExpressionMatch match = timeLine.match(lines.at(1));
        if (!match.hasMatch())
            continue;
        auto field = [&match](int n) { return match.capturedRef(n).toInt(); };
        ASRDataSeg seg;
        // 00:01:02,345 gives ((0*60+1)*60+2)*1000+345 = 62345. Even 99:99:99,999 comes to
        // 362439999, within int.
        seg.start_time = ((field(1) * 60 + field(2)) * 60 + field(3)) * 1000 + field(4);
        seg.end_time = ((field(5) * 60 + field(6)) * 60 + field(7)) * 1000 + field(8);
        // Further text lines are joined with spaces, so a multi-line cue becomes one line. The
        // translation stays empty.
        QString joined = lines.at(2).toString();
        for (int i = 3; i < lines.size(); ++i) {
            joined += QLatin1Char(' ');
            joined += lines.at(i);
        }
        seg.original_subtitle = joined;
        segments.append(seg);
    }
    return ASRData(segments);
}

ASRData ASRData::fromJsonObject(const QJsonObject &object)
{
    // Keys in numeric order; a key that is no number counts as 0.
    QList<QPair<int, QJsonObject>> items;
    items.reserve(object.size());
    // A value that is no object gives an empty object. Its texts then read as empty and its times
    // as 0, and its blank source makes the constructor drop it.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        items.append(qMakePair(it.key().toInt(), it.value().toObject()));
    // QJsonObject iterates keys as strings ("1", "10", "2"); the stable sort restores 1, 2, 10.
    // Keys that are not numbers all become 0 and keep their string order. After the constructor's
    // sort by start time, this order only decides ties.
    std::stable_sort(items.begin(), items.end(), [](const QPair<int, QJsonObject> &a, const QPair<int, QJsonObject> &b) {
        return a.first < b.first;
    });

    QList<ASRDataSeg> segments;
    segments.reserve(items.size());
    for (const auto &item : qAsConst(items)) {
        ASRDataSeg seg;
        seg.original_subtitle = item.second.value(QLatin1String("original_subtitle")).toString();
        seg.translated_subtitle = item.second.value(QLatin1String("translated_subtitle")).toString();
        seg.start_time = wholeNumber(item.second.value(QLatin1String("start_time")));
        seg.end_time = wholeNumber(item.second.value(QLatin1String("end_time")));
        segments.append(seg);
    }
    return ASRData(segments);
}

ASRData ASRData::fromJsonBytes(const QByteArray &json)
{
    return fromJsonObject(QJsonDocument::fromJson(json).object());
}

ASRData ASRData::withoutTrailingPunctuation() const
{
    // Only the two full-width marks at the very end are removed, after trimming. A text made only
    // of them becomes empty, and if that is the source, the constructor drops the segment.
    static const QRegularExpression trailing(QStringLiteral("[，。]+$"));
    QList<ASRDataSeg> segments = m_segments;
    for (ASRDataSeg &seg : segments) {
        seg.original_subtitle = seg.original_subtitle.trimmed().remove(trailing);
        seg.translated_subtitle = seg.translated_subtitle.trimmed().remove(trailing);
    }
    return ASRData(segments);
}

QString ASRData::toSrtText(const QString &layout) const
{
    const Layout which = layoutOf(layout);
    QString out;
    out.reserve(m_segments.size() * 80);
    int n = 0;
    for (const ASRDataSeg &seg : m_segments) {
        // Each block ends in LF, and one more LF goes before every block but the first, which
        // leaves one blank line between blocks.
        if (n > 0)
            out += QLatin1Char('\n');
        // Cue numbers restart at 1 and follow the current list order.
        appendNumber(out, ++n, 1);
        out += QLatin1Char('\n');
        appendSrtTimeLine(out, seg);
        out += QLatin1Char('\n');
        appendLayoutText(out, seg, which);
        out += QLatin1Char('\n');
    }
    return out;
}

QString ASRData::toTxtText(const QString &layout) const
{
    const Layout which = layoutOf(layout);
    QString out;
    out.reserve(m_segments.size() * 48);
    // Segments are joined by LF with no trailing LF. A two-text layout gives two lines per
    // segment.
    for (int i = 0; i < m_segments.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        appendLayoutText(out, m_segments.at(i), which);
    }
    return out;
}

QJsonObject ASRData::toJsonObject() const
{
    QJsonObject object;
    int n = 0;
    for (const ASRDataSeg &seg : m_segments) {
        QJsonObject item;
        item.insert(QLatin1String("start_time"), seg.start_time);
        item.insert(QLatin1String("end_time"), seg.end_time);
        item.insert(QLatin1String("original_subtitle"), seg.original_subtitle);
        item.insert(QLatin1String("translated_subtitle"), seg.translated_subtitle);
        // Keys are 1-based list positions as text; the object keeps them in string order itself.
        object.insert(QString::number(++n), item);
    }
    return object;
}

QByteArray ASRData::toJsonBytes() const
{
    return toJsonText().toUtf8();
}

QString ASRData::toJsonText() const
{
    // Handled apart because the loop below writes at least one member and its closing brace.
    if (m_segments.isEmpty())
        return QStringLiteral("{\n}\n");
    const QVector<int> order = keyOrder(m_segments.size());
    QString out;
    out.reserve(m_segments.size() * 200);
    out += QLatin1String("{\n");
    // Members follow keyOrder, to match the object's string-sorted keys. Inside each member the
    // fields appear alphabetically: end_time, original_subtitle, start_time, translated_subtitle.
    for (int k = 0; k < order.size(); ++k) {
        // order holds 1-based numbers, hence the minus one.
        const ASRDataSeg &seg = m_segments.at(order.at(k) - 1);
        out += QLatin1String("    \"");
        appendNumber(out, order.at(k), 1);
        out += QLatin1String("\": {\n        \"end_time\": ");
        out += QString::number(seg.end_time);
        out += QLatin1String(",\n        \"original_subtitle\": ");
        appendJsonString(out, seg.original_subtitle);
        out += QLatin1String(",\n        \"start_time\": ");
        out += QString::number(seg.start_time);
        out += QLatin1String(",\n        \"translated_subtitle\": ");
        appendJsonString(out, seg.translated_subtitle);
        // Only the last member goes without a trailing comma.
        out += QLatin1String(k + 1 < order.size() ? "\n    },\n" : "\n    }\n");
    }
    out += QLatin1String("}\n");
    return out;
}

QString ASRData::defaultAssStyle()
{
    return QStringLiteral(
        "[V4+ Styles]\n"
        "Format: Name,Fontname,Fontsize,PrimaryColour,SecondaryColour,OutlineColour,BackColour,Bold,Italic,"
        "Underline,StrikeOut,ScaleX,ScaleY,Spacing,Angle,BorderStyle,Outline,Shadow,Alignment,MarginL,MarginR,"
        "MarginV,Encoding\n"
        "Style: Default,MicrosoftYaHei-Bold,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,"
        "2,0,2,10,10,15,1\n"
        "Style: Secondary,MicrosoftYaHei-Bold,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
        "1,2,0,2,10,10,15,1");
}

QString ASRData::toAssText(const QString &assStyle, const QString &layout) const
{
    static const QString secondary = QStringLiteral("Secondary");
    static const QString primary = QStringLiteral("Default");
    QString out = QStringLiteral("[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\n\n");
    out.reserve(out.size() + 512 + m_segments.size() * 120);
    // A supplied style is inserted verbatim, section header included. The Dialogue lines below
    // refer to the styles Default and Secondary by name.
    out += assStyle.isEmpty() ? defaultAssStyle() : assStyle;
    out += QLatin1String("\n\n[Events]\n"
                         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    const Layout which = layoutOf(layout);
    // An unknown layout writes only the headers and no Dialogue lines, unlike the SRT and text
    // writers, which fall back to the source.
    if (which == Layout::Other)
        return out;
    for (const ASRDataSeg &seg : m_segments) {
        // Here a whitespace-only translation counts as none, so only the source is written.
        const bool translated = !isBlank(seg.translated_subtitle);
        // In the two-text layouts, the text the layout names as above gets Default and is written
        // second. The other text gets Secondary and is written first.
        if (translated && which == Layout::TranslationAbove) {
            appendDialogue(out, seg, secondary, seg.original_subtitle);
            appendDialogue(out, seg, primary, seg.translated_subtitle);
        } else if (translated && which == Layout::SourceAbove) {
            appendDialogue(out, seg, secondary, seg.translated_subtitle);
            appendDialogue(out, seg, primary, seg.original_subtitle);
        } else if (translated && which == Layout::TranslationOnly) {
            appendDialogue(out, seg, primary, seg.translated_subtitle);
        } else {
            appendDialogue(out, seg, primary, seg.original_subtitle);
        }
    }
    return out;
}

bool ASRData::save(const QString &path, const QString &assStyle, const QString &layout, QString *error) const
{
    QString text;
    // An unsupported suffix returns false before any folder is made. The JSON text is built only
    // after the folder step.
    if (path.endsWith(QLatin1String(".srt")))
        text = toSrtText(layout);
    else if (path.endsWith(QLatin1String(".txt")))
        text = toTxtText(layout);
    else if (path.endsWith(QLatin1String(".ass")))
        text = toAssText(assStyle, layout);
    else if (!path.endsWith(QLatin1String(".json")))
        return false;
    if (!makeFolder(QFileInfo(path).absolutePath(), error))
        return false;
    if (path.endsWith(QLatin1String(".json")))
        return writeTextFile(path, toJsonText(), QByteArrayLiteral("UTF-8"), false, LineEnds::Lf, error);
    return writeTextFile(path, text, QByteArrayLiteral("UTF-8"), false, LineEnds::Lf, error);
}

void registerAsrDataType()
{
    // A function-local static is initialised once, so later calls do nothing more.
    static const int id = qRegisterMetaType<ASRData>("ASRData");
    Q_UNUSED(id);
}
