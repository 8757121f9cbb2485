#ifndef ASRDATA_H
#define ASRDATA_H

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

// "hh:mm:ss,zzz" (hours not capped) and "h:mm:ss.cc"; a negative time is
// written as 0.
QString formatSrtTime(int ms);
QString formatAssTime(int ms);

// One timed segment with its source text and its translation.
struct ASRDataSeg
{
    QString original_subtitle;
    QString translated_subtitle; // empty when there is none
    qint32 start_time = 0;       // milliseconds
    qint32 end_time = 0;

    // "00:00:01,000 --> 00:00:02,500"
    QString srtTimeLine() const;
    QPair<QString, QString> assTimes() const;
};

// The segment list that recognition and translation pass around. Every list
// it holds has no segment with a blank source text and is sorted by start
// time (equal starts keep their order).
class ASRData
{
public:
    // The four layouts; any other string falls to each writer's fallback.
    static const QString kSourceAbove;      // "原文在上"
    static const QString kTranslationAbove; // "译文在上"
    static const QString kSourceOnly;       // "仅原文"
    static const QString kTranslationOnly;  // "仅译文"

    ASRData() = default;
    explicit ASRData(QList<ASRDataSeg> segments);

    const QList<ASRDataSeg> &segments() const { return m_segments; }
    int size() const { return m_segments.size(); }
    bool isEmpty() const { return m_segments.isEmpty(); }

    // Reads a ".srt" or ".json" file (suffix case-sensitive) through the
    // program's subtitle decoder; anything unreadable gives an empty list.
    static ASRData fromFile(const QString &path);
    static ASRData fromSrtText(const QString &text);
    static ASRData fromJsonObject(const QJsonObject &object);
    // The JSON segment file's bytes; a document that does not parse gives an
    // empty list.
    static ASRData fromJsonBytes(const QByteArray &json);

    // Both texts trimmed and stripped of trailing "，" and "。".
    ASRData withoutTrailingPunctuation() const;

    QString toSrtText(const QString &layout) const;
    QString toTxtText(const QString &layout) const;
    QJsonObject toJsonObject() const;
    // The same bytes as QJsonDocument(toJsonObject()).toJson(Indented),
    // written without building the object.
    QByteArray toJsonBytes() const;
    QString toJsonText() const;
    // assStyle empty: the default Default and Secondary styles.
    QString toAssText(const QString &assStyle, const QString &layout) const;

    // Writes the format the suffix names (".srt", ".txt", ".json", ".ass",
    // case-sensitive) as UTF-8 without byte-order mark, LF line ends, through
    // a save file; missing folders are made. False for another suffix, a
    // folder that cannot be made or a failed write, which keeps any previous
    // file; the last two give their cause in *error.
    bool save(const QString &path, const QString &assStyle, const QString &layout, QString *error = nullptr) const;

    // The default style section (no line end after its last line).
    static QString defaultAssStyle();

private:
    QList<ASRDataSeg> m_segments;
};

Q_DECLARE_METATYPE(ASRData)

// Registers "ASRData" for queued signals and QVariant; safe to call often.
void registerAsrDataType();

#endif // ASRDATA_H
