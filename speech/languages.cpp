/*
 * Lookups over one static table of target languages, where each row joins a display name to its
 * output-name code and the two services' codes. Rows without an output code are English names that
 * only Bing uses. They are hidden from displayNames but are still found by the code lookups. A
 * name missing from the table and a row whose code is empty fall back to the same default.
 */
#include "speech/languages.h"

namespace Languages {

namespace {

// Linear search by exact name: the first matching row wins, and an unknown name gives null.
const Language *find(const QString &name)
{
    for (const Language &language : all()) {
        if (language.name == name)
            return &language;
    }
    return nullptr;
}

QString codeOr(const QString &code, const QString &fallback)
{
    return code.isEmpty() ? fallback : code;
}

} // namespace

const QList<Language> &all()
{
    // Built once on first use and then shared, so the row pointers that find returns stay valid.
    static const QList<Language> table = {
        {QStringLiteral("英语"), QStringLiteral("en"), QStringLiteral("en"), QStringLiteral("en")},
        {QStringLiteral("简体中文"), QStringLiteral("zh-CN"), QStringLiteral("zh-Hans"), QStringLiteral("zh-CN")},
        {QStringLiteral("繁体中文"), QStringLiteral("zh-TW"), QStringLiteral("zh-Hant"), QStringLiteral("zh-TW")},
        {QStringLiteral("日本語"), QStringLiteral("ja"), QStringLiteral("ja"), QStringLiteral("ja")},
        {QStringLiteral("韩语"), QStringLiteral("ko"), QStringLiteral("ko"), QStringLiteral("ko")},
        {QStringLiteral("粤语"), QStringLiteral("yue"), QStringLiteral("yue"), QStringLiteral("yue")},
        {QStringLiteral("法语"), QStringLiteral("fr"), QStringLiteral("fr"), QStringLiteral("fr")},
        {QStringLiteral("德语"), QStringLiteral("de"), QStringLiteral("de"), QStringLiteral("de")},
        {QStringLiteral("西班牙语"), QStringLiteral("es"), QStringLiteral("es"), QStringLiteral("es")},
        {QStringLiteral("俄语"), QStringLiteral("ru"), QStringLiteral("ru"), QStringLiteral("ru")},
        {QStringLiteral("葡萄牙语"), QStringLiteral("pt"), QStringLiteral("pt"), QStringLiteral("pt")},
        {QStringLiteral("土耳其语"), QStringLiteral("tr"), QStringLiteral("tr"), QStringLiteral("tr")},
        {QStringLiteral("Chinese"), QString(), QStringLiteral("zh-Hans"), QString()},
        {QStringLiteral("English"), QString(), QStringLiteral("en"), QString()},
        {QStringLiteral("Japanese"), QString(), QStringLiteral("ja"), QString()},
        {QStringLiteral("Korean"), QString(), QStringLiteral("ko"), QString()},
        {QStringLiteral("French"), QString(), QStringLiteral("fr"), QString()},
        {QStringLiteral("German"), QString(), QStringLiteral("de"), QString()},
        {QStringLiteral("Russian"), QString(), QStringLiteral("ru"), QString()},
        {QStringLiteral("Spanish"), QString(), QStringLiteral("es"), QString()},
    };
    return table;
}

QStringList displayNames()
{
    QStringList names;
    for (const Language &language : all()) {
        // An empty output code marks the Bing-only rows, so only the first twelve names reach the
        // combo boxes.
        if (!language.outputCode.isEmpty())
            names.append(language.name);
    }
    return names;
}

QString outputCode(const QString &name)
{
    const Language *language = find(name);
    // For example, "Chinese" has no output code and yields "unknown", just as a name absent from
    // the table does.
    return language ? codeOr(language->outputCode, QStringLiteral("unknown")) : QStringLiteral("unknown");
}

QString bingCode(const QString &name)
{
    const Language *language = find(name);
    return language ? codeOr(language->bingCode, QStringLiteral("en")) : QStringLiteral("en");
}

QString googleCode(const QString &name)
{
    const Language *language = find(name);
    // "Chinese" gives "en" here but "zh-Hans" from bingCode, since only its Bing code is set.
    return language ? codeOr(language->googleCode, QStringLiteral("en")) : QStringLiteral("en");
}

} // namespace Languages
