#ifndef TRANSLATORREPLIES_H
#define TRANSLATORREPLIES_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// One batch's answer: the texts it could give, keyed by segment number, and
// why it gave no translation when it gave none.
struct ChunkResult
{
    QMap<QString, QString> texts;
    int translated = 0; // texts that are real translations, not markers
    QString failure;    // first cause of a failed request; empty when none
    QString exception;  // text of an exception the batch threw
};

// What the translation services answer, read without any network.
namespace TranslatorReplies {

// The translations of a Bing reply for the batch's keys in key order: a JSON
// array with one object per text whose "translations" array's first object
// carries "text". Items the array does not cover, or without translations,
// get "ERROR"; a body that is not an array gives nothing.
ChunkResult readBingReply(const QByteArray &body, const QStringList &keys);

// A token body is taken only as one line of printable ASCII (a final line
// end dropped): anything else would reach the request headers. Empty: none.
QString acceptBingToken(const QByteArray &body);

// Google's page address for one text: q is the text's UTF-8 percent-encoded
// once, unreserved characters kept.
QUrl googlePageUrl(const QString &page, const QString &code, const QString &text);

// The text of the first element of class "t0" or "result-container", which
// may span lines, with HTML entities decoded; false when there is none.
bool extractGoogleTranslation(const QByteArray &page, QString *text);

// Named entities of the page and numeric references decoded; anything else
// stays as written.
QString decodeHtmlEntities(const QString &html);

} // namespace TranslatorReplies

#endif // TRANSLATORREPLIES_H
