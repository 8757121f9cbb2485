#ifndef TEMPLATERULES_H
#define TEMPLATERULES_H

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QString>

#include <atomic>

#include "core/styleparam.h"
#include "style/mobanitem.h"

// The template rules that need no widget: the list format and its parser,
// the local files of the pictures and their download, the fetch of a list,
// applying a template or a preset to a style, and the recent slots.
namespace TemplateRules {

// Time limits of the list request and of each picture; tests lower them.
struct Limits
{
    int listMs = 9000;
    int pictureMs = 4000;
};
Limits &limits();

// Picture downloads running at once.
constexpr int kPictureParallel = 6;
// The largest picture side written to the template folder.
constexpr int kMaxPictureSide = 8192;
// The most a template list or one template picture may bring.
constexpr qint64 kListMaxBytes = 4 * 1024 * 1024;
constexpr qint64 kPictureMaxBytes = 32 * 1024 * 1024;

// folder + "//" + the text after the URL's last "/".
QString localPath(const QString &folder, const QString &url);

// Parses a list into batch.records (appended in document order) with their
// local files under `folder`. False when the bytes are not a document or it
// has no "datalist"; the records of a false parse are deleted.
bool parseList(const QByteArray &xml, const QString &folder, TemplateBatch &batch);
// One "item" element's fields over the start values.
void parseItem(mobanitem &record, const QDomElement &item, const QString &folder);

// What a list thread is handed before it starts.
struct ListJob
{
    QString url;
    QByteArray body;       // a POST when not empty
    QString openid;
    QString folder;        // Global::appDataPathMoban
    QString cacheFile;     // where a good list is kept
    int listTimeoutMs = 9000;
    int pictureTimeoutMs = 4000;
    struct Picture
    {
        QString url;
        QString localPath;
        bool force = false; // the record's mustbe
    };
    QList<Picture> otherPictures; // of the records of the other part
    const std::atomic_bool *abort = nullptr;
};

// Fetches and parses the list (only from an http or https address); writes
// the cache file only after a good parse. batch.ok tells whether the list may
// replace the held records; a cache file that cannot be written is logged
// and does not keep a good list from them.
void fetchList(const ListJob &job, TemplateBatch &batch);

// The pictures a record needs: frame 1 top, thumbnail; frame 2 left, right,
// thumbnail; none otherwise.
QList<ListJob::Picture> pictureJobs(const QList<mobanitem *> &records);
// Only http and https addresses whose file name is a real name.
bool fetchable(const QString &url);
// Missing, empty, or forced.
bool needsFetch(const ListJob::Picture &picture);
// Decodes as a picture of at most kMaxPictureSide on each side.
bool acceptablePicture(const QByteArray &bytes);

struct PictureCount
{
    int requested = 0;
    int written = 0;
};
// Downloads what is needed, kPictureParallel at once; a file is replaced
// only by a complete, acceptable picture. A path is fetched once per call.
PictureCount fetchPictures(const QList<ListJob::Picture> &pictures, int timeoutMs,
                           const std::atomic_bool *abort);

// "openid=" and the percent-encoded id.
QByteArray userListBody(const QString &openid);
// The template web page for the user.
QString templateLoginUrl(const QString &openid);

// Copies the record into the style: header, colours into all five tracks,
// track 1's box on and fitted to the picture width.
void applyTemplate(StyleParam &style, const mobanitem &record);
// Fills the slot the flag names and flips the flag.
void rememberRecent(const StyleParam &style, StyleParam &slot1, StyleParam &slot2, bool &flag);
// Applies record `index` of Global::m_listinfo to the current style and
// remembers it; the link item opens the template web page. True when the
// style changed.
bool chooseTemplate(int index);

// Preset 1 to 12 on track `trackIndex`; the header's frame mode goes to 0
// whatever the track.
void applyPreset(StyleParam &style, int trackIndex, int number);
// The preset's picture under ":/editor/image/right/".
QString presetPicture(int number);

} // namespace TemplateRules

#endif // TEMPLATERULES_H
