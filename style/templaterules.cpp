/*
 * Turns a template list from the server into mobanitem records, fetches their pictures, and
 * applies either a chosen template or a numbered preset to the style. fetchList sends the list
 * request and parses the XML into a scratch batch. Only then does it fill the caller's batch and
 * keep a cache copy. pictureJobs lists the pictures each record needs by its frame count, and
 * fetchPictures downloads them in slices while the previous slice is checked and written on a pool
 * thread. chooseTemplate applies a record to Global::m_config_StyleParam and stores the result in
 * one of two recent slots, taking them in turn.
 */
#include "style/templaterules.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QUrl>
#include <QtDebug>
#include <QtConcurrent>

#include <functional>

#include "core/global.h"
#include "core/helpers.h"
#include "core/networklib.h"
#include "core/wholefilewriter.h"
#include "style/stylerules.h"

namespace TemplateRules {

// A single Limits object is shared by all callers and built on first use.
Limits &limits()
{
    static Limits l;
    return l;
}

QString localPath(const QString &folder, const QString &url)
{
    // The text after the last "/", as QFileInfo::fileName gives it here,
    // without building a QFileInfo for each of the six addresses of a record.
    return folder + QStringLiteral("//") + url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

using IntField = int mobanitem::*;
using TextField = QString mobanitem::*;

// Maps an item's child tag to the int member it fills; tags must match exactly, case included.
const QHash<QString, IntField> &intFields()
{
    static const QHash<QString, IntField> fields = {
        {QStringLiteral("width"), &mobanitem::width},
        {QStringLiteral("height"), &mobanitem::height},
        {QStringLiteral("isZoom"), &mobanitem::isZoom},
        {QStringLiteral("frameNum"), &mobanitem::frameNum},
        {QStringLiteral("startx"), &mobanitem::startx},
        {QStringLiteral("starty"), &mobanitem::starty},
        {QStringLiteral("subwidth"), &mobanitem::subwidth},
        {QStringLiteral("subheight"), &mobanitem::subheight},
        {QStringLiteral("mustbe"), &mobanitem::mustbe},
        {QStringLiteral("typenum"), &mobanitem::typenum},
        {QStringLiteral("fontcolorred"), &mobanitem::fontcolorred},
        {QStringLiteral("fontcolorgreen"), &mobanitem::fontcolorgreen},
        {QStringLiteral("fontcolorblue"), &mobanitem::fontcolorblue},
        {QStringLiteral("fontcoloralpha"), &mobanitem::fontcoloralpha},
        {QStringLiteral("outlineflag"), &mobanitem::outlineflag},
        {QStringLiteral("outlinecolorred"), &mobanitem::outlinecolorred},
        {QStringLiteral("outlinecolorgreen"), &mobanitem::outlinecolorgreen},
        {QStringLiteral("outlinecolorblue"), &mobanitem::outlinecolorblue},
        {QStringLiteral("outlinecoloralpha"), &mobanitem::outlinecoloralpha},
        {QStringLiteral("outlinewidth"), &mobanitem::outlinewidth},
        {QStringLiteral("yinyingflag"), &mobanitem::yinyingflag},
        {QStringLiteral("yinyingcolorred"), &mobanitem::yinyingcolorred},
        {QStringLiteral("yinyingcolorgreen"), &mobanitem::yinyingcolorgreen},
        {QStringLiteral("yinyingcolorblue"), &mobanitem::yinyingcolorblue},
        {QStringLiteral("yinyingcoloralpha"), &mobanitem::yinyingcoloralpha},
        {QStringLiteral("yinyingmuohu"), &mobanitem::yinyingmuohu},
        {QStringLiteral("yinyingjuli"), &mobanitem::yinyingjuli},
        {QStringLiteral("yinyingjiaodu"), &mobanitem::yinyingjiaodu},
    };
    return fields;
}

const QHash<QString, TextField> &textFields()
{
    static const QHash<QString, TextField> fields = {
        {QStringLiteral("name"), &mobanitem::name},
        {QStringLiteral("itemversion"), &mobanitem::itemversion},
        {QStringLiteral("left"), &mobanitem::left},
        {QStringLiteral("top"), &mobanitem::top},
        {QStringLiteral("right"), &mobanitem::right},
        {QStringLiteral("bottom"), &mobanitem::bottom},
        {QStringLiteral("center"), &mobanitem::center},
        {QStringLiteral("thum"), &mobanitem::thum},
    };
    return fields;
}

// Each direct child element, in document order.
void forEachElement(const QDomElement &parent, const std::function<void(const QDomElement &)> &take)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        take(e);
}

int clamp255(int value)
{
    // Template channels may hold any int, so 300 becomes 255 and -5 becomes 0.
    return qBound(0, value, 255);
}

QColor colour(int red, int green, int blue, int alpha)
{
    return QColor(clamp255(red), clamp255(green), clamp255(blue), clamp255(alpha));
}

} // namespace

void parseItem(mobanitem &record, const QDomElement &item, const QString &folder)
{
    const auto &ints = intFields();
    const auto &texts = textFields();
    forEachElement(item, [&](const QDomElement &e) {
        const QString tag = e.tagName();
        // Unknown tags are skipped and a repeated tag keeps its last value. Text that is not a
        // number stores 0.
        if (const auto i = ints.constFind(tag); i != ints.constEnd())
            record.*(i.value()) = e.text().toInt();
        else if (const auto t = texts.constFind(tag); t != texts.constEnd())
            record.*(t.value()) = e.text();
    });
    // Local paths are derived only after all tags are read, so they follow the final picture
    // addresses. An absent address gives a path ending in the folder's "//".
    record.thum_loc = localPath(folder, record.thum);
    record.left_loc = localPath(folder, record.left);
    record.top_loc = localPath(folder, record.top);
    record.right_loc = localPath(folder, record.right);
    record.bottom_loc = localPath(folder, record.bottom);
    record.center_loc = localPath(folder, record.center);
}

bool parseList(const QByteArray &xml, const QString &folder, TemplateBatch &batch)
{
    QDomDocument document;
    if (!document.setContent(xml, false) || document.isNull())
        return false;
    bool lists = false;
    QList<mobanitem *> records;
    // Only direct children of the root are looked at, and only the item children of a datalist
    // become records; several datalists add up.
    forEachElement(document.documentElement(), [&](const QDomElement &e) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("xmlversion")) {
            batch.xmlversion = e.text();
        } else if (tag == QLatin1String("softversion")) {
            batch.softversion = e.text();
        } else if (tag == QLatin1String("datalist")) {
            lists = true;
            forEachElement(e, [&](const QDomElement &item) {
                if (item.tagName() != QLatin1String("item"))
                    return;
                // Records are heap objects. On success the batch receives the pointers, and on
                // failure they are deleted here.
                auto *record = new mobanitem;
                parseItem(*record, item, folder);
                records.append(record);
            });
        }
    });
    // A document without any datalist is refused even when both versions were read, while a
    // datalist with no items is accepted as an empty list.
    if (!lists) {
        qDeleteAll(records);
        return false;
    }
    batch.records.append(records);
    return true;
}

void fetchList(const ListJob &job, TemplateBatch &batch)
{
    // ok is cleared first, so every early return below reports failure, with openid already set.
    batch.ok = false;
    batch.openid = job.openid;
    NetworkLib::Request request;
    request.url = QUrl(job.url);
    const QString scheme = request.url.scheme().toLower();
    // Only valid addresses with an http or https scheme are requested.
    if (!request.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    request.timeoutMs = job.listTimeoutMs;
    request.maxBytes = kListMaxBytes;
    request.abort = job.abort;
    // A non-empty body turns the request into a form POST; otherwise the request keeps its default
    // method.
    if (!job.body.isEmpty()) {
        request.method = "POST";
        request.body = job.body;
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    }
    const NetworkLib::Result result = NetworkLib::send(request);
    if (!result.ok())
        return;
    QByteArray body = result.body;
    // Bytes from the first NUL onward are dropped, for parsing and for the cache copy alike, so a
    // reply that starts with NUL counts as empty.
    const int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    if (body.isEmpty())
        return;
    TemplateBatch parsed;
    // Parsing into a scratch batch leaves the caller's records untouched when the list is refused.
    if (!parseList(body, job.folder, parsed))
        return;
    // The copy is only a cache: a list that cannot be kept is shown all the same.
    QString error;
    if (!makeFolder(QFileInfo(job.cacheFile).absolutePath(), &error) || !writeWholeFile(job.cacheFile, body, &error))
        qWarning() << "cannot keep the template list in" << job.cacheFile << error;
    batch.xmlversion = parsed.xmlversion;
    batch.softversion = parsed.softversion;
    batch.records.append(parsed.take());
    batch.ok = true;
}

QList<ListJob::Picture> pictureJobs(const QList<mobanitem *> &records)
{
    QList<ListJob::Picture> jobs;
    for (const mobanitem *r : records) {
        // Any non-zero mustbe forces a download even when the file is already there.
        const bool force = r->mustbe != 0;
        // Frame count 1 needs the top picture, and frame count 2 the left and right, each with the
        // thumbnail. Any other count adds no job, and the bottom and center pictures are never
        // listed.
        if (r->frameNum == 1) {
            jobs.append({r->top, r->top_loc, force});
            jobs.append({r->thum, r->thum_loc, force});
        } else if (r->frameNum == 2) {
            jobs.append({r->left, r->left_loc, force});
            jobs.append({r->right, r->right_loc, force});
            jobs.append({r->thum, r->thum_loc, force});
        }
    }
    return jobs;
}

bool fetchable(const QString &url)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool needsFetch(const ListJob::Picture &picture)
{
    // A forced picture is always fetched again; otherwise only a missing, non-regular or empty
    // file is.
    if (picture.force)
        return true;
    const QFileInfo file(picture.localPath);
    return !file.isFile() || file.size() == 0;
}

bool acceptablePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header, so a huge picture is refused unread.
    const QSize size = reader.size();
    // An unknown format gives an invalid size, so it is refused as well.
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return false;
    return !reader.read().isNull();
}

PictureCount fetchPictures(const QList<ListJob::Picture> &pictures, int timeoutMs,
                           const std::atomic_bool *abort)
{
    PictureCount count;
    QSet<QString> seen;
    QList<ListJob::Picture> wanted;
    // Duplicates are judged by local path, and the first entry decides: a later entry with the
    // same path is skipped even if it would be forced.
    for (const ListJob::Picture &picture : pictures) {
        if (seen.contains(picture.localPath))
            continue;
        seen.insert(picture.localPath);
        if (fetchable(picture.url) && needsFetch(picture))
            wanted.append(picture);
    }
    // In slices, so a long catalogue never holds all its pictures in memory;
    // a slice is checked and written on a pool thread while the next one
    // downloads.
    const int slice = kPictureParallel * 8;
    // With a parallelism of 4, for example, a slice holds 32 pictures. writing holds the pool task
    // for the previous slice, and writes tells whether such a task exists.
    QFuture<int> writing;
    bool writes = false;
    for (int from = 0; from < wanted.size(); from += slice) {
        // Abort is checked here only between slices; a slice that is already downloading is left
        // to getBatch, which receives the same flag.
        if (abort && abort->load())
            break;
        QList<NetworkLib::Request> requests;
        const QList<ListJob::Picture> part = wanted.mid(from, slice);
        for (const ListJob::Picture &picture : part) {
            NetworkLib::Request request;
            request.url = QUrl(picture.url);
            request.timeoutMs = timeoutMs;
            request.maxBytes = kPictureMaxBytes;
            requests.append(request);
        }
        // requested counts the addresses sent and written the files stored, so the difference is
        // the pictures that failed, were refused or could not be written.
        count.requested += requests.size();
        const QList<NetworkLib::Result> results = NetworkLib::getBatch(requests, kPictureParallel, abort);
        // The previous slice's task is awaited only after this slice has downloaded, so at most
        // one writing task runs, and it overlaps the next download.
        if (writes)
            count.written += writing.result();
        writes = true;
        // The lambda captures part and results by value, so it does not depend on this loop's
        // variables; result i is paired with picture i of the slice.
        writing = QtConcurrent::run([part, results] {
            int written = 0;
            for (int i = 0; i < results.size(); ++i) {
                const NetworkLib::Result &result = results.at(i);
                // A failed reply or a picture refused by acceptablePicture is skipped, which
                // leaves any existing file in place.
                if (!result.ok() || !acceptablePicture(result.body))
                    continue;
                if (writeWholeFile(part.at(i).localPath, result.body))
                    ++written;
            }
            return written;
        });
    }
    // The last slice's task is awaited too, so nothing is still writing when the count returns,
    // even after an abort.
    if (writes)
        count.written += writing.result();
    return count;
}

QByteArray userListBody(const QString &openid)
{
    // The openid is percent-encoded, so characters such as & or = cannot split the form field.
    return QByteArrayLiteral("openid=") + QUrl::toPercentEncoding(openid);
}

QString templateLoginUrl(const QString &openid)
{
    return Global::mobanloginUrl + QString::fromLatin1(QUrl::toPercentEncoding(openid));
}

void applyTemplate(StyleParam &style, const mobanitem &r)
{
    // Only track 1 gets its box switched on and fitted to the picture width; the other tracks keep
    // their box settings.
    style.track1.borderswitch = true;
    style.track1.m_bordersubflag = false;
    style.track1.m_borderscreenflag = true;

    style.mobantype = r.typenum;
    style.nametitle = r.name;
    style.itemversion = r.itemversion;
    style.width = r.width;
    style.height = r.height;
    style.IsZoom = r.isZoom != 0;
    style.frameNum = r.frameNum;
    style.startx = r.startx;
    style.starty = r.starty;
    style.subwidth = r.subwidth;
    style.subheight = r.subheight;
    style.backimgfile1 = r.top_loc;
    style.backimgfileB = r.bottom_loc;
    style.backimgfileC = r.left_loc;
    style.backimgfileD = r.right_loc;
    style.backimgfileE = r.center_loc;
    style.baoliutext1 = r.thum_loc;

    // Every track takes the same colours and values, while the font and the box colour are left as
    // they were.
    for (int n = 1; n <= 5; ++n) {
        TrackStyle &t = style.track(n);
        t.fontcolor = colour(r.fontcolorred, r.fontcolorgreen, r.fontcolorblue, r.fontcoloralpha);
        // The opacity int gets the same clamped alpha as the colour, which keeps the pair equal.
        t.fontalpha = clamp255(r.fontcoloralpha);
        t.outlineswitch = r.outlineflag != 0;
        t.outlinecolor = colour(r.outlinecolorred, r.outlinecolorgreen, r.outlinecolorblue, r.outlinecoloralpha);
        t.outlinealpha = clamp255(r.outlinecoloralpha);
        // Widths, blur, distance and angle are copied unbounded here. clampToSliders below brings
        // them into the sliders' ranges, for example an outline width of 250 down to 100.
        t.outlinesize = r.outlinewidth;
        t.yinyingswitch = r.yinyingflag != 0;
        t.yinyingcolor = colour(r.yinyingcolorred, r.yinyingcolorgreen, r.yinyingcolorblue, r.yinyingcoloralpha);
        t.yinyingcoloralpha = clamp255(r.yinyingcoloralpha);
        t.yinyingblurnum = r.yinyingmuohu;
        t.yinyingdistance = r.yinyingjuli;
        t.yinyingangle = r.yinyingjiaodu;
    }
    StyleRules::clampToSliders(style);
}

void rememberRecent(const StyleParam &style, StyleParam &slot1, StyleParam &slot2, bool &flag)
{
    // The flag picks the slot in turn: true writes slot1 and then turns false, so the next
    // template goes to slot2.
    if (flag)
        slot1 = style;
    else
        slot2 = style;
    flag = !flag;
}

bool chooseTemplate(int index)
{
    // Any index outside the list, negative ones included, applies nothing.
    if (index < 0 || index >= Global::m_listinfo.size())
        return false;
    const mobanitem *record = Global::m_listinfo.at(index);
    // A link record applies nothing: it opens the login page with the user's openid and returns
    // false.
    if (record->isLink()) {
        openUrl(templateLoginUrl(Global::m_openid));
        return false;
    }
    applyTemplate(Global::m_config_StyleParam, *record);
    rememberRecent(Global::m_config_StyleParam, Global::m_recent_StyleParam1, Global::m_recent_StyleParam2,
                   Global::m_recentSlotFlag);
    return true;
}

namespace {

struct Preset
{
    const char *picture;
    QColor text;
    bool outline;
    QColor outlineColour;
    bool box;
    QColor boxColour;
};

const Preset &preset(int number)
{
    const QColor black(0, 0, 0);
    static const Preset presets[12] = {
        {"xingzhuang0.png", QColor(0, 0, 0), false, black, false, black},
        {"xingzhuang1.png", QColor(255, 255, 255), false, black, false, black},
        {"xingzhuang2.png", QColor(0, 0, 0), true, QColor(255, 255, 255), false, black},
        {"xingzhuang3.png", QColor(255, 217, 26), false, black, false, black},
        {"xingzhuang4.png", QColor(255, 255, 255), true, QColor(0, 110, 255), false, black},
        {"xingzhuang5.png", QColor(255, 255, 255), true, QColor(255, 0, 0), false, black},
        {"xingzhuang6.png", QColor(194, 242, 242), true, QColor(0, 110, 255), false, black},
        {"xingzhuang7.png", QColor(255, 235, 238), true, QColor(229, 57, 53), false, black},
        {"xingzhuang83.jpg", QColor(255, 255, 255), false, black, true, QColor(0, 0, 0)},
        {"xingzhuang9.png", QColor(0, 0, 0), false, black, true, QColor(255, 255, 255)},
        {"xingzhuang10.png", QColor(0, 0, 0), false, black, true, QColor(255, 217, 26)},
        {"xingzhuang11.png", QColor(255, 255, 255), false, black, true, QColor(0, 110, 255)},
    };
    // Numbers are clamped, so 0 gives the first preset and 13 the last.
    return presets[qBound(1, number, 12) - 1];
}

} // namespace

QString presetPicture(int number)
{
    return QString::fromLatin1(preset(number).picture);
}

void applyPreset(StyleParam &style, int trackIndex, int number)
{
    // frameNum is cleared before the checks, so even a refused track or number clears the template
    // frame.
    style.frameNum = 0;
    if (trackIndex < 1 || trackIndex > 5 || number < 1 || number > 12)
        return;
    const Preset &p = preset(number);
    TrackStyle &t = style.track(trackIndex);
    t.fontcolor = p.text;
    // Every preset colour is made fully opaque, with its opacity int set to match.
    t.fontcolor.setAlpha(255);
    t.fontalpha = 255;
    t.outlineswitch = p.outline;
    t.outlinecolor = p.outlineColour;
    t.outlinecolor.setAlpha(255);
    t.outlinealpha = 255;
    t.outlinesize = 6;
    t.borderswitch = p.box;
    t.bordercolor = p.boxColour;
    t.bordercolor.setAlpha(255);
    t.borderalpha = 255;
    // The shadow is switched off but given the same values as StyleRules::resetShadow, and the
    // font is not touched.
    t.yinyingswitch = false;
    t.yinyingcolor = QColor(0, 0, 0, 205);
    t.yinyingcoloralpha = 205;
    t.yinyingblurnum = 85;
    t.yinyingdistance = 5;
    t.yinyingangle = 45;
}

} // namespace TemplateRules
