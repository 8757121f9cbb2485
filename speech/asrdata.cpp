#include "speech/asrdata.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/bilingualcheck.h"
#include "core/subtitlewriter.h"

const QString ASRData::kSourceAbove = QStringLiteral("原文在上");
const QString ASRData::kTranslationAbove = QStringLiteral("译文在上");
const QString ASRData::kSourceOnly = QStringLiteral("仅原文");
const QString ASRData::kTranslationOnly = QStringLiteral("仅译文");

namespace {

struct TimeParts
{
    int h, m, s, ms;
};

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

// The SRT and plain-text layouts: a translation counts when it is not empty.
QString layoutText(const ASRDataSeg &seg, const QString &layout)
{
    if (seg.translated_subtitle.isEmpty())
        return seg.original_subtitle;
    if (layout == ASRData::kSourceAbove)
        return seg.original_subtitle + QLatin1Char('\n') + seg.translated_subtitle;
    if (layout == ASRData::kTranslationAbove)
        return seg.translated_subtitle + QLatin1Char('\n') + seg.original_subtitle;
    if (layout == ASRData::kTranslationOnly)
        return seg.translated_subtitle;
    return seg.original_subtitle;
}

// A line break would end the Dialogue line: ASS writes it as "\N".
QString assText(const QString &text)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\\N"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\N"));
    out.replace(QLatin1Char('\r'), QLatin1String("\\N"));
    return out;
}

void appendDialogue(QString &out, const QPair<QString, QString> &times, const QString &style,
                    const QString &text)
{
    out += QLatin1String("Dialogue: 0,");
    out += times.first;
    out += QLatin1Char(',');
    out += times.second;
    out += QLatin1Char(',');
    out += style;
    out += QLatin1String(",,0,0,0,,");
    out += assText(text);
    out += QLatin1Char('\n');
}

// A whole number that fits in 32 bits, else 0.
qint32 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!(d >= double(INT_MIN) && d <= double(INT_MAX)) || std::floor(d) != d)
        return 0;
    return qint32(d);
}

// Characters QJsonDocument writes as they are.
bool isPlainJsonText(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == '"' || u == '\\' || u == 0x7f || (u >= 0xd800 && u <= 0xdfff))
            return false;
    }
    return true;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    if (isPlainJsonText(text)) {
        out += '"';
        out += text.toUtf8();
        out += '"';
        return;
    }
    // Rare texts take Qt's own escaping, so the bytes stay identical.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += array.mid(1, array.size() - 2);
}

} // namespace

QString formatSrtTime(int ms)
{
    const TimeParts p = split(ms);
    return QStringLiteral("%1:%2:%3,%4")
        .arg(p.h, 2, 10, QLatin1Char('0'))
        .arg(p.m, 2, 10, QLatin1Char('0'))
        .arg(p.s, 2, 10, QLatin1Char('0'))
        .arg(p.ms, 3, 10, QLatin1Char('0'));
}

QString formatAssTime(int ms)
{
    const TimeParts p = split(ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(p.h)
        .arg(p.m, 2, 10, QLatin1Char('0'))
        .arg(p.s, 2, 10, QLatin1Char('0'))
        .arg(p.ms / 10, 2, 10, QLatin1Char('0'));
}

QString ASRDataSeg::srtTimeLine() const
{
    return formatSrtTime(start_time) + QLatin1String(" --> ") + formatSrtTime(end_time);
}

QPair<QString, QString> ASRDataSeg::assTimes() const
{
    return qMakePair(formatAssTime(start_time), formatAssTime(end_time));
}

ASRData::ASRData(QList<ASRDataSeg> segments)
{
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                                  [](const ASRDataSeg &seg) { return seg.original_subtitle.trimmed().isEmpty(); }),
                   segments.end());
    std::stable_sort(segments.begin(), segments.end(),
                     [](const ASRDataSeg &a, const ASRDataSeg &b) { return a.start_time < b.start_time; });
    m_segments = std::move(segments);
}

ASRData ASRData::fromFile(const QString &path)
{
    const bool srt = path.endsWith(QLatin1String(".srt"));
    if (!srt && !path.endsWith(QLatin1String(".json")))
        return ASRData();
    bool ok = false;
    const QString text = BilingualCheck::readFile(path, &ok);
    if (!ok)
        return ASRData();
    return srt ? fromSrtText(text) : fromJsonBytes(text.toUtf8());
}

ASRData ASRData::fromSrtText(const QString &text)
{
    static const QRegularExpression blockBreak(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression timeLine(QStringLiteral(
        "(\\d{2}):(\\d{2}):(\\d{1,2})[.,](\\d{3})\\s-->\\s(\\d{2}):(\\d{2}):(\\d{1,2})[.,](\\d{3})"));

    QList<ASRDataSeg> segments;
    const QVector<QStringRef> blocks = text.splitRef(blockBreak, Qt::SkipEmptyParts);
    segments.reserve(blocks.size());
    for (const QStringRef &block : blocks) {
        const QVector<QStringRef> lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() < 3)
            continue;
        const QRegularExpressionMatch match = timeLine.match(lines.at(1));
        if (!match.hasMatch())
            continue;
        auto field = [&match](int n) { return match.capturedRef(n).toInt(); };
        ASRDataSeg seg;
        seg.start_time = ((field(1) * 60 + field(2)) * 60 + field(3)) * 1000 + field(4);
        seg.end_time = ((field(5) * 60 + field(6)) * 60 + field(7)) * 1000 + field(8);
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
    QList<QPair<int, QString>> keys;
    const QStringList names = object.keys();
    keys.reserve(names.size());
    for (const QString &name : names)
        keys.append(qMakePair(name.toInt(), name));
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QPair<int, QString> &a, const QPair<int, QString> &b) { return a.first < b.first; });

    QList<ASRDataSeg> segments;
    segments.reserve(keys.size());
    for (const auto &key : qAsConst(keys)) {
        const QJsonObject item = object.value(key.second).toObject();
        ASRDataSeg seg;
        seg.original_subtitle = item.value(QLatin1String("original_subtitle")).toString();
        seg.translated_subtitle = item.value(QLatin1String("translated_subtitle")).toString();
        seg.start_time = wholeNumber(item.value(QLatin1String("start_time")));
        seg.end_time = wholeNumber(item.value(QLatin1String("end_time")));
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
    QString out;
    out.reserve(m_segments.size() * 64);
    int n = 0;
    for (const ASRDataSeg &seg : m_segments) {
        if (n > 0)
            out += QLatin1Char('\n');
        out += QString::number(++n);
        out += QLatin1Char('\n');
        out += seg.srtTimeLine();
        out += QLatin1Char('\n');
        out += layoutText(seg, layout);
        out += QLatin1Char('\n');
    }
    return out;
}

QString ASRData::toTxtText(const QString &layout) const
{
    QString out;
    out.reserve(m_segments.size() * 32);
    for (int i = 0; i < m_segments.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += layoutText(m_segments.at(i), layout);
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
        object.insert(QString::number(++n), item);
    }
    return object;
}

QByteArray ASRData::toJsonBytes() const
{
    if (m_segments.isEmpty())
        return QByteArrayLiteral("{\n}\n");
    // The object keeps its keys in string order: "1", "10", "11", ..., "2".
    QList<QPair<QString, int>> keys;
    keys.reserve(m_segments.size());
    for (int i = 0; i < m_segments.size(); ++i)
        keys.append(qMakePair(QString::number(i + 1), i));
    std::sort(keys.begin(), keys.end());

    QByteArray out;
    out.reserve(m_segments.size() * 160);
    out += "{\n";
    for (int k = 0; k < keys.size(); ++k) {
        const ASRDataSeg &seg = m_segments.at(keys.at(k).second);
        out += "    \"";
        out += keys.at(k).first.toLatin1();
        out += "\": {\n        \"end_time\": ";
        out += QByteArray::number(seg.end_time);
        out += ",\n        \"original_subtitle\": ";
        appendJsonString(out, seg.original_subtitle);
        out += ",\n        \"start_time\": ";
        out += QByteArray::number(seg.start_time);
        out += ",\n        \"translated_subtitle\": ";
        appendJsonString(out, seg.translated_subtitle);
        out += k + 1 < keys.size() ? "\n    },\n" : "\n    }\n";
    }
    out += "}\n";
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
    out += assStyle.isEmpty() ? defaultAssStyle() : assStyle;
    out += QLatin1String("\n\n[Events]\n"
                         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    const bool known = layout == kSourceAbove || layout == kTranslationAbove || layout == kSourceOnly
        || layout == kTranslationOnly;
    if (!known)
        return out;
    for (const ASRDataSeg &seg : m_segments) {
        const QPair<QString, QString> times = seg.assTimes();
        const bool translated = !seg.translated_subtitle.trimmed().isEmpty();
        if (translated && layout == kTranslationAbove) {
            appendDialogue(out, times, secondary, seg.original_subtitle);
            appendDialogue(out, times, primary, seg.translated_subtitle);
        } else if (translated && layout == kSourceAbove) {
            appendDialogue(out, times, secondary, seg.translated_subtitle);
            appendDialogue(out, times, primary, seg.original_subtitle);
        } else if (translated && layout == kTranslationOnly) {
            appendDialogue(out, times, primary, seg.translated_subtitle);
        } else {
            appendDialogue(out, times, primary, seg.original_subtitle);
        }
    }
    return out;
}

bool ASRData::save(const QString &path, const QString &assStyle, const QString &layout) const
{
    QString text;
    if (path.endsWith(QLatin1String(".srt")))
        text = toSrtText(layout);
    else if (path.endsWith(QLatin1String(".txt")))
        text = toTxtText(layout);
    else if (path.endsWith(QLatin1String(".ass")))
        text = toAssText(assStyle, layout);
    else if (!path.endsWith(QLatin1String(".json")))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    if (path.endsWith(QLatin1String(".json")))
        return writeTextFile(path, QString::fromUtf8(toJsonBytes()), QByteArrayLiteral("UTF-8"), false,
                             LineEnds::Lf);
    return writeTextFile(path, text, QByteArrayLiteral("UTF-8"), false, LineEnds::Lf);
}

void registerAsrDataType()
{
    static const int id = qRegisterMetaType<ASRData>("ASRData");
    Q_UNUSED(id);
}
