#ifndef SQLITEDBAOPERATOR_H
#define SQLITEDBAOPERATOR_H

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;
class QSqlTableModel;
class StyleParam;

// The local store "tarn.db" in the application-data folder: drafts, the
// template header and track styles of each draft, and the two recently
// applied template styles. Rows are found by their filename key.
class SqliteDBAOperator : public QObject
{
    Q_OBJECT

public:
    // A store on the named connection to the store file; each running copy
    // of the program has its own.
    explicit SqliteDBAOperator(QObject *parent = nullptr,
                               const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));

    // Full path of the store file.
    static QString databasePath();

    bool openDb();
    void closeDb();
    // True when the store file is open, holds its tables, passes a quick
    // integrity check and takes writes; a damaged or read-only file is kept
    // as it is, and nothing is saved.
    bool isUsable();

    bool existGeneralmobantable();
    bool existhistorytable();
    bool existmobantable();
    bool existstyletable();

    bool createGeneralmobantable();
    bool createhistorytable();
    bool createmobantable();
    bool createstyletable();

    void selectGeneralmobantable();
    void selecthistorytable();
    void selectmobantable();
    void selectstyletable();

    // A row with only its key set; false when it could not be written.
    void addGeneralmobanrecord(const QString &key);
    bool addmobanrecord(const QString &key);
    bool addstylerecord(const QString &key);
    // The id argument is not used: a row's id is its position in the table.
    // False when the row could not be written.
    bool addhistoryrecord(const QString &filename, const QString &videoname, int id, const QString &subtitlename,
                          int Isdoublelanguage);
    // The text columns (1, 3, 4) take the text even when it is empty; the
    // number is for the flag column 5.
    void updatehistoryrecord(int row, int column, const QString &text, int number);
    // The same cell write for the row keyed by the draft name: a position
    // stops matching once a rewrite is refused or another copy of the
    // program rewrites the table. False when no row was written.
    bool updatehistoryfield(const QString &filename, int column, const QString &text, int number);
    void deleteallhistoryrecord();
    // Removes the drafts rows of these names and numbers the rest again,
    // in one transaction; the rows of other drafts stay. False, and nothing
    // removed, when the store refuses.
    bool removehistoryrecords(const QStringList &names);
    // A new draft's drafts, style and template rows, all or none.
    bool adddraftrecords(const QString &filename, int Isdoublelanguage);

    // False when the row could not be written (the cause goes out with
    // writeFailed where the store gave one).
    bool updateGeneralmobanrecord(StyleParam *style, const QString &key);
    bool updatemobanrecord(StyleParam *style, const QString &key);
    bool updatestylerecord(StyleParam *style, const QString &key);

    // What a read does where no row holds the key.
    enum class MissingRow {
        Add,   // adds one and reads it: the column defaults
        Leave, // writes nothing and reads the column defaults all the same
    };

    void readGeneralmobanrecord(StyleParam *style, const QString &key);
    void readmobanrecord(StyleParam *style, const QString &key, MissingRow missing = MissingRow::Add);
    void readstylerecord(StyleParam *style, const QString &key, MissingRow missing = MissingRow::Add);
    // What the style and template rows of the key hold, every column, to
    // tell later whether another copy of the program changed them: a hash;
    // a read that fails gives a value of its own.
    QByteArray styleRowsDigest(const QString &key);

    // Wrap a rewrite of several rows (delete all drafts, add them again) so
    // that it lands completely or not at all.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();

    // The drafts: rowCount() and the data of (row, column).
    QSqlTableModel *historyModel() const { return modelhistory; }

    // The create statements, exactly as stored.
    static QString headerTableStatement(const QString &table);
    static QString historyTableStatement();
    static QString styleTableStatement();

signals:
    // A change of a draft's rows could not be written; the cause in words.
    void writeFailed(const QString &cause);

private:
    bool createTable(const QString &statement);
    void selectModel(QSqlTableModel *model, const QString &table);
    bool addRecord(QSqlTableModel *model, const QString &table, const QString &key);
    // Reads again every model that shows a table.
    void reselectModels();
    // Ends a drafts-table transaction whose steps ran on the query: committed
    // when they all went through (ok), else rolled back; the drafts model
    // reads the table again either way.
    bool endHistoryWrite(bool ok, QSqlQuery &query, const char *what);
    // The first column of the first row of a statement with one key bound.
    QVariant keyedValue(const QString &statement, const QString &key);
    qint64 firstRowId(const QString &table, const QString &key);
    int rowsWithKey(const QString &table, const QString &key);
    qint64 rowIdAddingWhenMissing(QSqlTableModel *model, const QString &table, const QString &key);
    bool updateHeader(QSqlTableModel *model, const QString &table, StyleParam *style, const QString &key);
    // The row a read takes; -1 when there is none (and none was added).
    qint64 rowIdToRead(QSqlTableModel *model, const QString &table, const QString &key, MissingRow missing);
    void readHeader(QSqlTableModel *model, const QString &table, StyleParam *style, const QString &key,
                    MissingRow missing);

    QSqlDatabase database;
    QSqlTableModel *modelhistory = nullptr;
    QSqlTableModel *modelstyle = nullptr;
    QSqlTableModel *modelmoban = nullptr;
    QSqlTableModel *modelGeneralmoban = nullptr;
};

#endif // SQLITEDBAOPERATOR_H
