#ifndef MOBANITEM_H
#define MOBANITEM_H

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

// One template: category, border pictures with their local files, frame and
// subtitle-area geometry, and the colours it gives every track.
class mobanitem : public QObject
{
    Q_OBJECT
public:
    explicit mobanitem(QObject *parent = nullptr);

    int typenum = 0;
    int mustbe = 0;
    QString name;
    QString itemversion;
    int width = 0;
    int height = 0;
    int isZoom = 0;
    int frameNum = 0;
    int startx = 0;
    int starty = 0;
    int subwidth = 0;
    int subheight = 0;
    QString thum;
    QString left;
    QString top;
    QString right;
    QString bottom;
    QString center;
    QString thum_loc;
    QString left_loc;
    QString top_loc;
    QString right_loc;
    QString bottom_loc;
    QString center_loc;
    int index = 0;
    int fontcolorred = 0;
    int fontcolorgreen = 0;
    int fontcolorblue = 0;
    int fontcoloralpha = 255;
    int outlineflag = 0;
    int outlinecolorred = 0;
    int outlinecolorgreen = 0;
    int outlinecolorblue = 0;
    int outlinecoloralpha = 255;
    int outlinewidth = 6;
    int yinyingflag = 0;
    int yinyingcolorred = 0;
    int yinyingcolorgreen = 0;
    int yinyingcolorblue = 0;
    int yinyingcoloralpha = 205;
    int yinyingmuohu = 85;
    int yinyingjuli = 5;
    int yinyingjiaodu = 45;

    // The entry to the template web page among the user's own templates.
    bool isLink() const { return typenum == 99 && frameNum == 99; }
};

// Records a template thread parsed, on their way to the GUI thread. What
// nobody took is deleted with the batch, also when the receiver is gone
// before the queued hand-over arrives.
struct TemplateBatch
{
    bool ok = false;        // the list was fetched and parsed
    QString openid;         // the user the list was fetched for
    QString xmlversion;
    QString softversion;
    QList<mobanitem *> records;

    TemplateBatch() = default;
    TemplateBatch(const TemplateBatch &) = delete;
    TemplateBatch &operator=(const TemplateBatch &) = delete;
    ~TemplateBatch() { qDeleteAll(records); }

    QList<mobanitem *> take()
    {
        QList<mobanitem *> taken = records;
        records.clear();
        return taken;
    }
};
using TemplateBatchPtr = QSharedPointer<TemplateBatch>;
Q_DECLARE_METATYPE(TemplateBatchPtr)

// Global::m_listinfo is kept as three parts, changed on the GUI thread only:
// the catalogue records, the link item and the user's own records. The list
// is always their concatenation in that order.
class MobanList
{
public:
    MobanList() = delete;

    // Replaces the catalogue part; the user part's records of another
    // category go as well. Old records are deleted later, so a click being
    // handled on one of them finishes first.
    static void replaceCatalogue(const QList<mobanitem *> &records);
    // Replaces the user part and names the id it belongs to.
    static void replaceUserRecords(const QList<mobanitem *> &records, const QString &openid);
    static QString userRecordsId();

    // The link item (made on first use) and the user part behind the
    // catalogue.
    static void addCustomerItem();

    static QList<mobanitem *> catalogue();
    static QList<mobanitem *> userRecords();

    // Deletes every record at once and empties the list (program end, tests).
    static void clear();
};

#endif // MOBANITEM_H
