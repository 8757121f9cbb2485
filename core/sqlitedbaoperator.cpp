/*
 * Keeps the program's drafts, templates and styles in one SQLite file, through four QSqlTableModel
 * views that share a single connection. Rows are added through the models. Header and style rows
 * are written and read with prepared statements built from the fixed column tables, and StyleParam
 * fields are mapped to columns by index or by TrackField. Each keyed write or read works on the
 * first row that has that filename, and adds one with the column defaults when asked to. A failed
 * user-facing write emits writeFailed with a cause. Changes that span tables run in a transaction
 * and reselect the models after a rollback, so the models show the file again.
 */
#include "core/sqlitedbaoperator.h"

#include "core/styleparam.h"
#include "core/wholefilewriter.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QVector>
#include <QtDebug>

#include <iterator>

namespace {

// The cause of a failed write in the user's words.
QString writeCause(const QSqlError &error)
{
    // Only these three exact codes get a text of their own; any other code, an extended one too,
    // falls back to the driver's text.
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("13")) // SQLITE_FULL
        return QStringLiteral("磁盘空间不足");
    if (code == QLatin1String("10")) // SQLITE_IOERR
        return QStringLiteral("磁盘写入失败");
    if (code == QLatin1String("8")) // SQLITE_READONLY
        return QStringLiteral("没有写入权限");
    return error.text();
}

// An empty text stays text in a text column (never NULL, never a number).
QVariant textValue(const QString &text)
{
    // A null QString would be bound as NULL. An empty but non-null string makes the driver write
    // ''.
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

// What a draft row's cell takes: the text for the text columns (1, 3 and 4:
// an emptied name stays empty, never the number), else the text when there
// is one and the number when there is none.
QVariant historyCellValue(int column, const QString &text, int number)
{
    // Example: column 1 with an empty text gets ''. Column 2 with an empty text and number 7 gets
    // 7, and with the text "7" it gets the text.
    if (column == 1 || column == 3 || column == 4)
        return textValue(text);
    return text.isEmpty() ? QVariant(number) : QVariant(text);
}

// The statements use these names as they stand, so changing one points the code at another table.
const QString kGeneralTable = QStringLiteral("Generalmobantalbe");
const QString kHistoryTable = QStringLiteral("historytalbev3");
const QString kMobanTable = QStringLiteral("mobantalbe");
const QString kStyleTable = QStringLiteral("sytletable4");

// What a track column of the style table holds.
enum class TrackField {
    FontName, FontBold, FontItalic, FontUnderline,
    FontRed, FontGreen, FontBlue, FontAlpha, FontSize,
    OutlineSwitch, OutlineRed, OutlineGreen, OutlineBlue, OutlineAlpha, OutlineSize,
    BorderSwitch, BorderRed, BorderGreen, BorderBlue, BorderAlpha,
    LocationHeight, Location, BorderSubFlag,
    ShadowSwitch, ShadowRed, ShadowGreen, ShadowBlue, ShadowAlpha, ShadowBlur, ShadowDistance, ShadowAngle,
    Reserved,
};

// One column of track 1. The columns marked firstTrackOnly exist once in the table; the others are
// repeated for tracks 2 to 5.
struct TrackColumn
{
    const char *name;
    const char *type;
    const char *defaultValue; // nullptr: no default
    TrackField field;
    bool firstTrackOnly;
};

// Track 1's columns in stored order; tracks 2 to 5 repeat those not marked
// first-track-only with "_<n>" appended.
const TrackColumn kTrackColumns[] = {
    {"fontname", "text", "'微软雅黑'", TrackField::FontName, false},
    {"fontbold", "int", "'0'", TrackField::FontBold, false},
    {"fontita", "int", "'0'", TrackField::FontItalic, false},
    {"fontunder", "int", "'0'", TrackField::FontUnderline, false},
    {"fontred", "int", "'0'", TrackField::FontRed, false},
    {"fontgreen", "int", "'0'", TrackField::FontGreen, false},
    {"fontblue", "int", "'0'", TrackField::FontBlue, false},
    {"fontalpha", "int", "'255'", TrackField::FontAlpha, false},
    {"fontsize", "int", "'40'", TrackField::FontSize, false},
    {"outlineswitch", "int", "'0'", TrackField::OutlineSwitch, false},
    {"outlinered", "int", "'0'", TrackField::OutlineRed, false},
    {"outlinegreen", "int", "'0'", TrackField::OutlineGreen, false},
    {"outlineblue", "int", "'0'", TrackField::OutlineBlue, false},
    {"outlinealpha", "int", "'255'", TrackField::OutlineAlpha, false},
    {"outlinesize", "int", "'6'", TrackField::OutlineSize, false},
    {"borderswitch", "int", "'0'", TrackField::BorderSwitch, false},
    {"borderred", "int", "'0'", TrackField::BorderRed, false},
    {"bordergreen", "int", "'0'", TrackField::BorderGreen, false},
    {"borderblue", "int", "'0'", TrackField::BorderBlue, false},
    {"borderalpha", "int", "'255'", TrackField::BorderAlpha, false},
    {"m_location_hanggao", "int", "'10'", TrackField::LocationHeight, true},
    {"m_location", "int", "'1'", TrackField::Location, true},
    {"bordersubflag", "int", "'0'", TrackField::BorderSubFlag, false},
    {"yinyingswitch", "int", "'0'", TrackField::ShadowSwitch, false},
    {"yinyingcolorred", "int", "'0'", TrackField::ShadowRed, false},
    {"yinyingcolorgreen", "int", "'0'", TrackField::ShadowGreen, false},
    {"yinyingcolorblue", "int", "'0'", TrackField::ShadowBlue, false},
    {"yinyingcoloralpha", "int", "'205'", TrackField::ShadowAlpha, false},
    {"yinyingblurnum", "int", "'85'", TrackField::ShadowBlur, false},
    {"yinyingdistance", "int", "'5'", TrackField::ShadowDistance, false},
    {"yinyingangle", "int", "'45'", TrackField::ShadowAngle, false},
    {"baoliu1", "int", nullptr, TrackField::Reserved, true},
    {"baoliu2", "text", nullptr, TrackField::Reserved, true},
};

struct StyleColumn
{
    QString name;
    QString definition;
    QVariant defaultValue; // what a row added with only its key holds
    TrackField field;
    int track;
};

// The 150 columns of the style table after its key.
const QVector<StyleColumn> &styleColumns()
{
    // Built once, on first use. Example: "fontalpha" with the default "'255'" gives, for track 2,
    // the name "fontalpha_2", the definition "fontalpha_2 int DEFAULT '255'" and the default value
    // "255".
    static const QVector<StyleColumn> columns = [] {
        QVector<StyleColumn> list;
        // The track loop is the outer one, so the list holds all of track 1, then all of track 2,
        // and so on. The CREATE, UPDATE and SELECT statements all take the columns in this order.
        for (int track = 1; track <= 5; ++track) {
            for (const TrackColumn &c : kTrackColumns) {
                if (track > 1 && c.firstTrackOnly)
                    continue;
                StyleColumn column;
                column.name = QString::fromUtf8(c.name);
                if (track > 1)
                    column.name += QLatin1Char('_') + QString::number(track);
                column.definition = column.name + QLatin1Char(' ') + QString::fromUtf8(c.type);
                if (c.defaultValue) {
                    // The quotes are stripped below: mid(1, size - 2) turns the five characters
                    // '255' into 255, a text value that setTrackValue converts when it applies the
                    // default.
                    const QString literal = QString::fromUtf8(c.defaultValue);
                    column.definition += QStringLiteral(" DEFAULT ") + literal;
                    // Every default is one quoted word.
                    column.defaultValue = literal.mid(1, literal.size() - 2);
                }
                column.field = c.field;
                column.track = track;
                list.append(column);
            }
        }
        return list;
    }();
    return columns;
}

// The header columns that update and read carry (the key aside).
const char *const kHeaderColumns[] = {
    "nametitle", "itemversion", "width", "height", "IsZoom", "frameNum", "startx", "starty",
    "subwidth", "subheight", "backimgfile1", "backimgfileB", "backimgfileC", "backimgfileD",
    "backimgfileE", "baoliutext1",
};

// The index follows kHeaderColumns; the default branch serves index 15, baoliutext1. A new header
// column needs a case at the same index here and in setHeaderValue.
QVariant headerValue(const StyleParam &s, int i)
{
    switch (i) {
    case 0: return s.nametitle;
    case 1: return s.itemversion;
    case 2: return s.width;
    case 3: return s.height;
    case 4: return s.IsZoom ? 1 : 0;
    case 5: return s.frameNum;
    case 6: return s.startx;
    case 7: return s.starty;
    case 8: return s.subwidth;
    case 9: return s.subheight;
    case 10: return s.backimgfile1;
    case 11: return s.backimgfileB;
    case 12: return s.backimgfileC;
    case 13: return s.backimgfileD;
    case 14: return s.backimgfileE;
    default: return s.baoliutext1;
    }
}

// An invalid QVariant gives empty texts, zero numbers and IsZoom false. readHeader uses this to
// reset a header.
void setHeaderValue(StyleParam &s, int i, const QVariant &v)
{
    switch (i) {
    case 0: s.nametitle = v.toString(); break;
    case 1: s.itemversion = v.toString(); break;
    case 2: s.width = v.toInt(); break;
    case 3: s.height = v.toInt(); break;
    case 4: s.IsZoom = v.toInt() != 0; break;
    case 5: s.frameNum = v.toInt(); break;
    case 6: s.startx = v.toInt(); break;
    case 7: s.starty = v.toInt(); break;
    case 8: s.subwidth = v.toInt(); break;
    case 9: s.subheight = v.toInt(); break;
    case 10: s.backimgfile1 = v.toString(); break;
    case 11: s.backimgfileB = v.toString(); break;
    case 12: s.backimgfileC = v.toString(); break;
    case 13: s.backimgfileD = v.toString(); break;
    case 14: s.backimgfileE = v.toString(); break;
    default: s.baoliutext1 = v.toString(); break;
    }
}

// Reserved gives an invalid QVariant. writtenStyleColumns leaves those columns out, so such a
// value is never bound.
QVariant trackValue(const TrackStyle &t, TrackField field)
{
    switch (field) {
    case TrackField::FontName: return t.font.family();
    // Any weight above Medium counts as bold, so DemiBold is stored as 1 and reads back as Bold.
    case TrackField::FontBold: return t.font.weight() > QFont::Medium ? 1 : 0;
    // Italic and oblique both store 1, and both read back as italic.
    case TrackField::FontItalic: return t.font.style() != QFont::StyleNormal ? 1 : 0;
    case TrackField::FontUnderline: return t.font.underline() ? 1 : 0;
    case TrackField::FontRed: return t.fontcolor.red();
    case TrackField::FontGreen: return t.fontcolor.green();
    case TrackField::FontBlue: return t.fontcolor.blue();
    case TrackField::FontAlpha: return t.fontcolor.alpha();
    case TrackField::FontSize: return t.font.pixelSize();
    case TrackField::OutlineSwitch: return t.outlineswitch ? 1 : 0;
    case TrackField::OutlineRed: return t.outlinecolor.red();
    case TrackField::OutlineGreen: return t.outlinecolor.green();
    case TrackField::OutlineBlue: return t.outlinecolor.blue();
    case TrackField::OutlineAlpha: return t.outlinecolor.alpha();
    case TrackField::OutlineSize: return t.outlinesize;
    case TrackField::BorderSwitch: return t.borderswitch ? 1 : 0;
    case TrackField::BorderRed: return t.bordercolor.red();
    case TrackField::BorderGreen: return t.bordercolor.green();
    case TrackField::BorderBlue: return t.bordercolor.blue();
    case TrackField::BorderAlpha: return t.bordercolor.alpha();
    // Returned as a double even though the column is declared int.
    case TrackField::LocationHeight: return double(t.m_location_hanggao);
    case TrackField::Location: return t.m_location;
    case TrackField::BorderSubFlag: return t.m_bordersubflag ? 1 : 0;
    case TrackField::ShadowSwitch: return t.yinyingswitch ? 1 : 0;
    case TrackField::ShadowRed: return t.yinyingcolor.red();
    case TrackField::ShadowGreen: return t.yinyingcolor.green();
    case TrackField::ShadowBlue: return t.yinyingcolor.blue();
    case TrackField::ShadowAlpha: return t.yinyingcolor.alpha();
    case TrackField::ShadowBlur: return t.yinyingblurnum;
    case TrackField::ShadowDistance: return t.yinyingdistance;
    case TrackField::ShadowAngle: return t.yinyingangle;
    case TrackField::Reserved: break;
    }
    return QVariant();
}

void setTrackValue(TrackStyle &t, TrackField field, const QVariant &v)
{
    // Converted once, for the integer fields; the font name case uses the text instead.
    const int n = v.toInt();
    switch (field) {
    case TrackField::FontName: t.font.setFamily(v.toString()); break;
    case TrackField::FontBold: t.font.setWeight(n != 0 ? QFont::Bold : QFont::Normal); break;
    case TrackField::FontItalic: t.font.setItalic(n != 0); break;
    case TrackField::FontUnderline: t.font.setUnderline(n != 0); break;
    case TrackField::FontRed: t.fontcolor.setRed(n); break;
    case TrackField::FontGreen: t.fontcolor.setGreen(n); break;
    case TrackField::FontBlue: t.fontcolor.setBlue(n); break;
    // Each alpha is written twice: into the colour, and into the separate alpha field that the
    // track keeps.
    case TrackField::FontAlpha: t.fontcolor.setAlpha(n); t.fontalpha = n; break;
    // A size of 0 or less, which is what a NULL cell reads as, leaves the font's size alone.
    case TrackField::FontSize:
        if (n > 0)
            t.font.setPixelSize(n);
        break;
    case TrackField::OutlineSwitch: t.outlineswitch = n != 0; break;
    case TrackField::OutlineRed: t.outlinecolor.setRed(n); break;
    case TrackField::OutlineGreen: t.outlinecolor.setGreen(n); break;
    case TrackField::OutlineBlue: t.outlinecolor.setBlue(n); break;
    case TrackField::OutlineAlpha: t.outlinecolor.setAlpha(n); t.outlinealpha = n; break;
    case TrackField::OutlineSize: t.outlinesize = n; break;
    case TrackField::BorderSwitch: t.borderswitch = n != 0; break;
    case TrackField::BorderRed: t.bordercolor.setRed(n); break;
    case TrackField::BorderGreen: t.bordercolor.setGreen(n); break;
    case TrackField::BorderBlue: t.bordercolor.setBlue(n); break;
    case TrackField::BorderAlpha: t.bordercolor.setAlpha(n); t.borderalpha = n; break;
    // A fractional height is kept as its whole part.
    case TrackField::LocationHeight: t.m_location_hanggao = float(int(v.toDouble())); break;
    case TrackField::Location: t.m_location = n; break;
    // The two flags are always opposite: a stored 0 sets the screen flag, and any other value sets
    // the sub flag.
    case TrackField::BorderSubFlag:
        t.m_bordersubflag = n != 0;
        t.m_borderscreenflag = n == 0;
        break;
    case TrackField::ShadowSwitch: t.yinyingswitch = n != 0; break;
    case TrackField::ShadowRed: t.yinyingcolor.setRed(n); break;
    case TrackField::ShadowGreen: t.yinyingcolor.setGreen(n); break;
    case TrackField::ShadowBlue: t.yinyingcolor.setBlue(n); break;
    case TrackField::ShadowAlpha: t.yinyingcolor.setAlpha(n); t.yinyingcoloralpha = n; break;
    case TrackField::ShadowBlur: t.yinyingblurnum = n; break;
    case TrackField::ShadowDistance: t.yinyingdistance = n; break;
    case TrackField::ShadowAngle: t.yinyingangle = n; break;
    case TrackField::Reserved: break;
    }
}

// The names come in styleColumns order, without the reserved ones. updatestylerecord and
// readstylerecord bind or read values in this same order, so both loops must skip exactly the same
// columns.
QStringList writtenStyleColumns()
{
    QStringList names;
    for (const StyleColumn &c : styleColumns()) {
        if (c.field != TrackField::Reserved)
            names << c.name;
    }
    return names;
}

// The names come in the index order of headerValue and setHeaderValue, which the statements rely
// on.
QStringList headerColumnNames()
{
    QStringList names;
    for (const char *name : kHeaderColumns)
        names << QString::fromLatin1(name);
    return names;
}

// "a = ?, b = ?" for an UPDATE.
QString assignments(const QStringList &names)
{
    QStringList parts;
    for (const QString &name : names)
        parts << name + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(", "));
}

} // namespace

SqliteDBAOperator::SqliteDBAOperator(QObject *parent, const QString &connection)
    : QObject(parent)
{
    // Creating the folder first lets SQLite make the file on the first open.
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A connection already registered under this name is reused as it stands: it is neither
    // pointed at the path again nor opened, because the false argument keeps database() from
    // opening it.
    if (QSqlDatabase::contains(connection)) {
        database = QSqlDatabase::database(connection, false);
    } else {
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(path);
        qDebug() << "dbname===================" << path;
    }
    // All four models share the connection and stay empty until a select names their table.
    modelhistory = new QSqlTableModel(this, database);
    modelstyle = new QSqlTableModel(this, database);
    modelmoban = new QSqlTableModel(this, database);
    modelGeneralmoban = new QSqlTableModel(this, database);
}

QString SqliteDBAOperator::databasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tarn.db");
}

bool SqliteDBAOperator::openDb()
{
    // Only a regular file is the store: a link in its place is never followed.
    const QString problem = ownFileProblem(database.databaseName());
    // A non-empty answer refuses the store before SQLite opens the file, and the caller sees false
    // as it would for a failed open.
    if (!problem.isEmpty()) {
        qWarning() << "store refused:" << database.databaseName() << problem;
        return false;
    }
    return database.open();
}

bool SqliteDBAOperator::isUsable()
{
    // All four tables must exist, so a store whose tables were never created counts as unusable.
    if (!database.isOpen() || !existhistorytable() || !existstyletable() || !existmobantable()
        || !existGeneralmobantable())
        return false;
    // A damaged page reads as rows that are not there, not as an error.
    {
        QSqlQuery check(database);
        // quick_check answers a single row "ok" when it finds nothing wrong. Any other first row,
        // or no row, counts as damage.
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
            || check.value(0).toString() != QLatin1String("ok"))
            return false;
    }
    // A write inside a transaction that is rolled back: it fails at once on
    // a file that can only be read.
    QSqlQuery query(database);
    // BEGIN IMMEDIATE takes the write lock at once, so a store that another connection holds
    // locked also counts as unusable.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const bool writable = query.exec(QStringLiteral("CREATE TABLE caplume_write_probe (x INTEGER)"));
    // The rollback drops the probe table, so the check leaves the file as it found it; the
    // rollback's own outcome is not checked.
    query.exec(QStringLiteral("ROLLBACK"));
    return writable;
}

void SqliteDBAOperator::closeDb()
{
    database.close();
}

bool SqliteDBAOperator::existGeneralmobantable()
{
    return database.tables().contains(kGeneralTable);
}

bool SqliteDBAOperator::existhistorytable()
{
    return database.tables().contains(kHistoryTable);
}

bool SqliteDBAOperator::existmobantable()
{
    return database.tables().contains(kMobanTable);
}

bool SqliteDBAOperator::existstyletable()
{
    return database.tables().contains(kStyleTable);
}

// Shared by both template tables. filename is the key. baoliuint1, baoliuint2 and baoliutext2
// exist only in the schema and are never read or written here.
QString SqliteDBAOperator::headerTableStatement(const QString &table)
{
    return QStringLiteral("create table ") + table
           + QStringLiteral("(filename text DEFAULT '',nametitle text DEFAULT '',itemversion text DEFAULT '',"
                            "width int DEFAULT '0',height int DEFAULT '0',IsZoom int DEFAULT '0',"
                            "frameNum int DEFAULT '0',startx int DEFAULT '0',starty int DEFAULT '0',"
                            "subwidth int DEFAULT '0',subheight int DEFAULT '0',backimgfile1 text,"
                            "backimgfileB text,backimgfileC text,backimgfileD text,backimgfileE text,"
                            "baoliuint1 int DEFAULT '0',baoliuint2 int DEFAULT '0',baoliutext1 text,"
                            "baoliutext2 text)");
}

QString SqliteDBAOperator::historyTableStatement()
{
    return QStringLiteral("create table historytalbev3(filename text,videoname text,id int,revideoname text,"
                          "subtitlename text,Isdoublelanguage int)");
}

QString SqliteDBAOperator::styleTableStatement()
{
    QString statement = QStringLiteral("create table sytletable4(filename text");
    // track starts at 0, so a new indented line also comes before track 1. The text begins "create
    // table sytletable4(filename text," and then one line per track.
    int track = 0;
    for (const StyleColumn &c : styleColumns()) {
        // Each track's group on a line of its own.
        statement += c.track != track ? QStringLiteral(",\n        ") : QStringLiteral(", ");
        track = c.track;
        statement += c.definition;
    }
    return statement + QLatin1Char(')');
}

// Logs and returns false on failure, which includes a table that already exists, because the
// statements carry no IF NOT EXISTS.
bool SqliteDBAOperator::createTable(const QString &statement)
{
    QSqlQuery query(database);
    if (query.exec(statement)) {
        qDebug() << "Table created!";
        return true;
    }
    qDebug() << "Error: Fail to create table." << query.lastError();
    return false;
}

bool SqliteDBAOperator::createGeneralmobantable()
{
    return createTable(headerTableStatement(kGeneralTable));
}

bool SqliteDBAOperator::createhistorytable()
{
    return createTable(historyTableStatement());
}

bool SqliteDBAOperator::createmobantable()
{
    return createTable(headerTableStatement(kMobanTable));
}

bool SqliteDBAOperator::createstyletable()
{
    return createTable(styleTableStatement());
}

void SqliteDBAOperator::selectModel(QSqlTableModel *model, const QString &table)
{
    model->setTable(table);
    // With manual submit, setData only stages a change in the model; nothing reaches the file
    // until submitAll.
    model->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model->select();
    // SQLite reports no result size: fetch every row so that row counts and
    // positions are those of the whole table.
    while (model->canFetchMore())
        model->fetchMore();
}

void SqliteDBAOperator::selectGeneralmobantable()
{
    selectModel(modelGeneralmoban, kGeneralTable);
}

void SqliteDBAOperator::selecthistorytable()
{
    selectModel(modelhistory, kHistoryTable);
}

void SqliteDBAOperator::selectmobantable()
{
    selectModel(modelmoban, kMobanTable);
}

void SqliteDBAOperator::selectstyletable()
{
    selectModel(modelstyle, kStyleTable);
}

bool SqliteDBAOperator::addRecord(QSqlTableModel *model, const QString &table, const QString &key)
{
    // A model not yet pointed at this table is selected first, with every row fetched, so the new
    // row lands after all existing rows.
    if (model->tableName() != table)
        selectModel(model, table);
    const int row = model->rowCount();
    const bool inserted = model->insertRow(row);
    if (model == modelGeneralmoban)
        qDebug() << "flag====================" << inserted << row;
    if (!inserted)
        return false;
    // Only the key is set: every other column takes its default.
    model->setData(model->index(row, model->fieldIndex(QStringLiteral("filename"))), key, Qt::EditRole);
    // Only the key was set, so every other column takes its default. On a refused write, revertAll
    // drops the staged row, so the model does not keep a row that the file lacks.
    if (!model->submitAll()) {
        qWarning() << "add record failed:" << model->lastError().text();
        model->revertAll();
        return false;
    }
    return true;
}

// Rereads every selected model from the file. It runs after a rollback, because the models may
// still show rows that the rollback removed.
void SqliteDBAOperator::reselectModels()
{
    // Staged changes are dropped first. A model that was never selected has no table name and
    // stays empty.
    for (QSqlTableModel *model : {modelhistory, modelstyle, modelmoban, modelGeneralmoban}) {
        model->revertAll();
        if (!model->tableName().isEmpty())
            selectModel(model, model->tableName());
    }
}

void SqliteDBAOperator::addGeneralmobanrecord(const QString &key)
{
    qDebug() << "addGeneralmobanrecord==========" << key;
    addRecord(modelGeneralmoban, kGeneralTable, key);
}

bool SqliteDBAOperator::addmobanrecord(const QString &key)
{
    return addRecord(modelmoban, kMobanTable, key);
}

bool SqliteDBAOperator::addstylerecord(const QString &key)
{
    return addRecord(modelstyle, kStyleTable, key);
}

bool SqliteDBAOperator::adddraftrecords(const QString &filename, int Isdoublelanguage)
{
    if (!beginTransaction()) {
        qWarning() << "add draft: no transaction:" << database.lastError().text();
        return false;
    }
    // The style and template rows are made even when the drafts row is
    // refused, so that every failure is in the log; none of them stays.
    bool ok = addhistoryrecord(filename, QString(), 0, QString(), Isdoublelanguage);
    // Each call stands before its && ok, so short-circuiting never skips it; ok stays true only
    // when all three adds succeed.
    ok = addstylerecord(filename) && ok;
    ok = addmobanrecord(filename) && ok;
    if (ok && !commitTransaction()) {
        qWarning() << "add draft: commit failed:" << database.lastError().text();
        ok = false;
    }
    if (!ok) {
        // Rolling back undoes the rows already submitted inside the transaction, and reselecting
        // brings the models back in line with the file.
        rollbackTransaction();
        reselectModels();
    }
    return ok;
}

bool SqliteDBAOperator::addhistoryrecord(const QString &filename, const QString &videoname, int id,
                                         const QString &subtitlename, int Isdoublelanguage)
{
    // The id passed in is not stored; the id column gets the new row's position instead.
    Q_UNUSED(id)
    if (modelhistory->tableName() != kHistoryTable)
        selectModel(modelhistory, kHistoryTable);
    // Every row is fetched first, so rowCount is the table's full count. With 12 rows, the new row
    // is row 12 and gets id 12.
    while (modelhistory->canFetchMore())
        modelhistory->fetchMore();
    const int row = modelhistory->rowCount();
    if (!modelhistory->insertRow(row))
        return false;
    auto set = [this, row](int column, const QVariant &value) {
        modelhistory->setData(modelhistory->index(row, column), value, Qt::EditRole);
    };
    set(0, filename);
    // An empty video or subtitle name leaves its cell unset instead of writing ''. Column 3 always
    // starts out as the filename.
    if (!videoname.isEmpty())
        set(1, videoname);
    set(2, row);
    set(3, filename);
    if (!subtitlename.isEmpty())
        set(4, subtitlename);
    set(5, Isdoublelanguage);
    const bool written = modelhistory->submitAll();
    if (!written) {
        qWarning() << "add history record failed:" << modelhistory->lastError().text();
        modelhistory->revertAll();
    }
    // The submit rereads the table, so the rows are fetched again to keep positions those of the
    // whole table.
    while (modelhistory->canFetchMore())
        modelhistory->fetchMore();
    return written;
}

// row and column address the model's view, and an index outside it does nothing. On failure the
// call emits writeFailed with the cause in the user's words and drops the staged cell.
void SqliteDBAOperator::updatehistoryrecord(int row, int column, const QString &text, int number)
{
    const QModelIndex index = modelhistory->index(row, column);
    if (!index.isValid())
        return;
    modelhistory->setData(index, historyCellValue(column, text, number), Qt::EditRole);
    if (!modelhistory->submitAll()) {
        qWarning() << "update history record failed:" << modelhistory->lastError().text();
        emit writeFailed(writeCause(modelhistory->lastError()));
        modelhistory->revertAll();
    }
    while (modelhistory->canFetchMore())
        modelhistory->fetchMore();
}

bool SqliteDBAOperator::updatehistoryfield(const QString &filename, int column, const QString &text, int number)
{
    // Maps a model column to its column name. filename (0) and id (2) have no entry, so they
    // cannot be changed this way.
    static const char *const names[] = {nullptr, "videoname", nullptr, "revideoname", "subtitlename",
                                        "Isdoublelanguage"};
    // A column out of range, or one without a name, returns false before anything is touched.
    if (column < 0 || column >= int(std::size(names)) || !names[column])
        return false;
    // Any staged edit is dropped before the direct write; the model is reselected after the write.
    modelhistory->revertAll();
    QSqlQuery query(database);
    // The column name comes only from the fixed table above, so it is put into the text; the
    // values themselves are bound.
    query.prepare(QStringLiteral("update historytalbev3 set %1 = ? where filename = ?")
                      .arg(QLatin1String(names[column])));
    query.addBindValue(historyCellValue(column, text, number));
    query.addBindValue(filename);
    // Every row with that filename is changed. When no row matches, the call returns false, and no
    // writeFailed is emitted because the query raised no error.
    const bool ok = query.exec() && query.numRowsAffected() > 0;
    if (!ok) {
        qWarning() << "update history field failed:" << filename << query.lastError().text();
        if (query.lastError().isValid())
            emit writeFailed(writeCause(query.lastError()));
    }
    // Releases the statement before the model rereads the table.
    query.finish();
    if (modelhistory->tableName() == kHistoryTable)
        selectModel(modelhistory, kHistoryTable);
    return ok;
}

void SqliteDBAOperator::deleteallhistoryrecord()
{
    // One statement removes every row, also rows that are exact duplicates.
    modelhistory->revertAll();
    QSqlQuery query(database);
    // A failure is only logged; no writeFailed is emitted here.
    if (!query.exec(QStringLiteral("delete from historytalbev3")))
        qWarning() << "delete history failed:" << query.lastError().text();
    // The model is reread only when it already shows the history table.
    if (modelhistory->tableName() == kHistoryTable)
        selectModel(modelhistory, kHistoryTable);
}

bool SqliteDBAOperator::beginTransaction()
{
    return database.transaction();
}

bool SqliteDBAOperator::commitTransaction()
{
    return database.commit();
}

bool SqliteDBAOperator::rollbackTransaction()
{
    return database.rollback();
}

// Deletes the named rows and renumbers the ids in one transaction; endHistoryWrite commits or
// rolls back, then rereads the model.
bool SqliteDBAOperator::removehistoryrecords(const QStringList &names)
{
    modelhistory->revertAll();
    if (!beginTransaction()) {
        qWarning() << "remove history: no transaction:" << database.lastError().text();
        return false;
    }
    QSqlQuery query(database);
    // A row without a name is removed by the empty name.
    bool ok = query.prepare(QStringLiteral("delete from historytalbev3 where ifnull(filename, '') = ?"));
    // The loop stops at the first delete that fails. Each delete removes every row with a matching
    // name, duplicates too, and a name that matches no row is not an error.
    for (int i = 0; ok && i < names.size(); ++i) {
        query.bindValue(0, textValue(names.at(i)));
        ok = query.exec();
    }
    // The id is the row's position.
    if (ok)
        ok = query.exec(QStringLiteral("update historytalbev3 set id = (select count(*) from historytalbev3 as h "
                                       "where h.rowid < historytalbev3.rowid)"));
    // The renumbering above gives rows with rowids 1, 4 and 9 the ids 0, 1 and 2, because each id
    // counts the rows with a smaller rowid.
    return endHistoryWrite(ok, query, "remove history");
}

// Logs the query's error, commits only when everything went well, rolls back otherwise, and
// rereads the model in both cases. The result is false on any failure, a failed commit included.
bool SqliteDBAOperator::endHistoryWrite(bool ok, QSqlQuery &query, const char *what)
{
    if (!ok)
        qWarning() << what << "failed:" << query.lastError().text();
    // Finished before the commit or rollback, so none of this query's statements is still active
    // when the transaction ends.
    query.finish();
    if (ok && !commitTransaction()) {
        qWarning() << what << "commit failed:" << database.lastError().text();
        ok = false;
    }
    if (!ok)
        rollbackTransaction();
    if (modelhistory->tableName() == kHistoryTable)
        selectModel(modelhistory, kHistoryTable);
    return ok;
}

// Returns the first column of the first row, or an invalid QVariant when the query fails or finds
// no row.
QVariant SqliteDBAOperator::keyedValue(const QString &statement, const QString &key)
{
    QSqlQuery query(database);
    query.prepare(statement);
    query.addBindValue(key);
    if (query.exec() && query.next())
        return query.value(0);
    return QVariant();
}

qint64 SqliteDBAOperator::firstRowId(const QString &table, const QString &key)
{
    // With duplicate keys the lowest rowid wins, so every keyed read and write here works on the
    // oldest row; -1 means no row.
    const QVariant id =
        keyedValue(QStringLiteral("select rowid from %1 where filename = ? order by rowid limit 1").arg(table), key);
    return id.isValid() ? id.toLongLong() : -1;
}

int SqliteDBAOperator::rowsWithKey(const QString &table, const QString &key)
{
    // A failed query reads as 0 rows, since an invalid QVariant converts to 0.
    return keyedValue(QStringLiteral("select count(*) from %1 where filename = ?").arg(table), key).toInt();
}

qint64 SqliteDBAOperator::rowIdAddingWhenMissing(QSqlTableModel *model, const QString &table, const QString &key)
{
    qint64 id = firstRowId(table, key);
    if (id < 0) {
        if (model == modelstyle)
            qDebug() << "modelstyle->rowCount()==============0";
        // When the add fails, the second lookup still finds nothing and -1 is returned.
        addRecord(model, table, key);
        id = firstRowId(table, key);
    }
    return id;
}

// Rewrites the header columns of the key's first row, adding that row first when it is missing;
// any other rows with the same key are left untouched.
bool SqliteDBAOperator::updateHeader(QSqlTableModel *model, const QString &table, StyleParam *style,
                                     const QString &key)
{
    if (!style)
        return false;
    const qint64 id = rowIdAddingWhenMissing(model, table, key);
    if (id < 0) {
        qDebug() << "=============record no exist";
        return false;
    }
    QSqlQuery query(database);
    query.prepare(QStringLiteral("update %1 set filename = ?, %2 where rowid = ?")
                      .arg(table, assignments(headerColumnNames())));
    // Bound in the statement's order: the key, then the 16 header values in kHeaderColumns order,
    // then the rowid.
    query.addBindValue(key);
    for (int i = 0; i < int(std::size(kHeaderColumns)); ++i)
        query.addBindValue(headerValue(*style, i));
    query.addBindValue(id);
    const bool written = query.exec();
    if (!written) {
        qWarning() << "update" << table << "failed:" << query.lastError().text();
        emit writeFailed(writeCause(query.lastError()));
    }
    // The model is reselected even when the write failed.
    model->select();
    return written;
}

bool SqliteDBAOperator::updateGeneralmobanrecord(StyleParam *style, const QString &key)
{
    return updateHeader(modelGeneralmoban, kGeneralTable, style, key);
}

bool SqliteDBAOperator::updatemobanrecord(StyleParam *style, const QString &key)
{
    return updateHeader(modelmoban, kMobanTable, style, key);
}

bool SqliteDBAOperator::updatestylerecord(StyleParam *style, const QString &key)
{
    if (!style)
        return false;
    const qint64 id = rowIdAddingWhenMissing(modelstyle, kStyleTable, key);
    if (id < 0) {
        qDebug() << "=============record no exist";
        return false;
    }
    QSqlQuery query(database);
    query.prepare(QStringLiteral("update sytletable4 set filename = ?, %1 where rowid = ?")
                      .arg(assignments(writtenStyleColumns())));
    // Bound as the key, then one value per written column in writtenStyleColumns order, then the
    // rowid. Skipping Reserved here keeps the values aligned with the names.
    query.addBindValue(key);
    for (const StyleColumn &c : styleColumns()) {
        if (c.field != TrackField::Reserved)
            query.addBindValue(trackValue(style->track(c.track), c.field));
    }
    query.addBindValue(id);
    const bool written = query.exec();
    if (!written) {
        qWarning() << "update sytletable4 failed:" << query.lastError().text();
        emit writeFailed(writeCause(query.lastError()));
    }
    modelstyle->select();
    return written;
}

// With Add, a row with default values is made when none exists; with Leave, the row is only looked
// up.
qint64 SqliteDBAOperator::rowIdToRead(QSqlTableModel *model, const QString &table, const QString &key,
                                      MissingRow missing)
{
    return missing == MissingRow::Add ? rowIdAddingWhenMissing(model, table, key) : firstRowId(table, key);
}

void SqliteDBAOperator::readHeader(QSqlTableModel *model, const QString &table, StyleParam *style,
                                   const QString &key, MissingRow missing)
{
    if (!style)
        return;
    const qint64 id = rowIdToRead(model, table, key, missing);
    if (id < 0) {
        // The header's defaults are empty texts and zeros, as a null reads.
        if (missing == MissingRow::Leave) {
            for (int i = 0; i < int(std::size(kHeaderColumns)); ++i)
                setHeaderValue(*style, i, QVariant());
        }
        return;
    }
    QSqlQuery query(database);
    query.prepare(QStringLiteral("select %1 from %2 where rowid = ?")
                      .arg(headerColumnNames().join(QStringLiteral(", ")), table));
    query.addBindValue(id);
    // A failed read leaves the style untouched.
    if (!query.exec() || !query.next())
        return;
    for (int i = 0; i < int(std::size(kHeaderColumns)); ++i)
        setHeaderValue(*style, i, query.value(i));
}

void SqliteDBAOperator::readGeneralmobanrecord(StyleParam *style, const QString &key)
{
    qDebug() << "==================start readGeneralmobanrecord=======================";
    qDebug() << "aa================" << QStringLiteral(" filename = '%1'").arg(key);
    // Always adds a missing row; the count logged afterwards tells how many rows carry the key.
    readHeader(modelGeneralmoban, kGeneralTable, style, key, MissingRow::Add);
    qDebug() << "modelGeneralmoban======" << rowsWithKey(kGeneralTable, key);
    qDebug() << "==================END readGeneralmobanrecord=======================";
}

void SqliteDBAOperator::readmobanrecord(StyleParam *style, const QString &key, MissingRow missing)
{
    qDebug() << "readmobanrecord=============" << key;
    readHeader(modelmoban, kMobanTable, style, key, missing);
}

void SqliteDBAOperator::readstylerecord(StyleParam *style, const QString &key, MissingRow missing)
{
    if (!style)
        return;
    const qint64 id = rowIdToRead(modelstyle, kStyleTable, key, missing);
    if (id < 0) {
        // With no row, each field takes its column's declared default, the same value a freshly
        // added row holds, for example font size 40 and shadow alpha 205. The reserved columns
        // have no default, and setTrackValue ignores them.
        if (missing == MissingRow::Leave) {
            for (const StyleColumn &c : styleColumns())
                setTrackValue(style->track(c.track), c.field, c.defaultValue);
        }
        return;
    }
    const QStringList names = writtenStyleColumns();
    QSqlQuery query(database);
    query.prepare(QStringLiteral("select %1 from sytletable4 where rowid = ?").arg(names.join(QStringLiteral(", "))));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return;
    // i counts only the columns that were read, so query.value(i) follows the select list while
    // the loop walks every column.
    int i = 0;
    for (const StyleColumn &c : styleColumns()) {
        if (c.field != TrackField::Reserved)
            setTrackValue(style->track(c.track), c.field, query.value(i++));
    }
}

// Packs every style and template row with this key into bytes, in rowid order, and returns their
// SHA-256 hash; two calls give equal results when those rows have not changed in between.
QByteArray SqliteDBAOperator::styleRowsDigest(const QString &key)
{
    QByteArray rows;
    QDataStream out(&rows, QIODevice::WriteOnly);
    for (const QString &table : {kStyleTable, kMobanTable}) {
        QSqlQuery query(database);
        query.prepare(QStringLiteral("select * from %1 where filename = ? order by rowid").arg(table));
        query.addBindValue(key);
        // A failed query returns a fixed marker instead of a 32-byte hash, so it never equals a
        // real digest.
        if (!query.exec())
            return QByteArrayLiteral("unreadable");
        // Each table's name goes in before its rows, and each row starts with its column count, so
        // a row cannot move from one table to the other without changing the bytes.
        out << table;
        while (query.next()) {
            const QSqlRecord record = query.record();
            out << record.count();
            for (int i = 0; i < record.count(); ++i)
                out << record.value(i);
        }
    }
    return QCryptographicHash::hash(rows, QCryptographicHash::Sha256);
}
