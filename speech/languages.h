#ifndef LANGUAGES_H
#define LANGUAGES_H

#include <QList>
#include <QString>
#include <QStringList>

// The target languages the program offers, shared by the translation window,
// the translation job, the translators and the recognition settings.
struct Language
{
    QString name;       // display name, as the combo boxes list it
    QString outputCode; // used in the output file name
    QString bingCode;   // empty: Bing has no entry for it
    QString googleCode; // empty: Google has no entry for it
};

namespace Languages {

// The twelve display names in combo order (English first), then Bing's
// eight English names, which only the Bing back-end knows.
const QList<Language> &all();

// The twelve display names in combo order.
QStringList displayNames();

// The code for the output name; "unknown" for a name not in the table.
QString outputCode(const QString &name);
// The services' codes; "en" for a name the service has no entry for.
QString bingCode(const QString &name);
QString googleCode(const QString &name);

} // namespace Languages

#endif // LANGUAGES_H
