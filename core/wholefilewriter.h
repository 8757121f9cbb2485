#ifndef WHOLEFILEWRITER_H
#define WHOLEFILEWRITER_H

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// The one way the program replaces a whole file. The bytes go to a temporary
// file beside the target; commit() flushes them, checks the flush and the
// sync (QSaveFile::commit() alone drops the error of its last flush, so a
// full disk would rename a short file over the good one) and only then puts
// the new file in place. Any failure leaves the old file byte for byte and
// keeps its cause. A target that is a symbolic link, a folder or any other
// non-regular file is refused and never followed.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString &path);
    ~WholeFileWriter(); // cancels a write that was not committed
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // False (with the cause) for a refused target or a temporary file that
    // cannot be made.
    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // A failure of the caller's own (an encoder); the write is cancelled.
    void fail(const QString &cause);
    bool failed() const { return !m_error.isEmpty(); }
    // Puts the new file in place when everything so far succeeded.
    bool commit();
    // The cause of the first failure, in words for the user.
    QString errorString() const { return m_error; }

private:
    bool check(bool ok);

    QSaveFile m_file;
    QString m_error;
    bool m_open = false;
    bool m_done = false;
};

// Replaces the file with the bytes; false with the cause in *error.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Why the program must not read or write its own data file at the path:
// empty for a regular file or nothing there, else the cause (a link, a
// folder, another kind of file). Links are never followed.
QString ownFileProblem(const QString &path);

// "保存失败", with the cause when there is one: what a failed export says.
QString saveFailedText(const QString &cause);

// The cause in words for a system error number (a full disk, no permission,
// a missing folder, else the system's own text).
QString writeErrorText(int error);

// Makes the folder with its missing parents. False when it cannot, with the
// cause in *error naming the part in the way ("无法创建文件夹 <part>：<why>").
bool makeFolder(const QString &folder, QString *error = nullptr);

#endif // WHOLEFILEWRITER_H
