/*
 * Small desktop, path, image and file helpers. The file-manager calls go over the session D-Bus
 * and fall back to QDesktopServices. The image helpers convert between QImage and OpenCV matrices
 * so that blurring runs in OpenCV and comes back as a QImage or QPixmap. Saving and copying write
 * through WholeFileWriter and report any cause through an optional string pointer.
 */
#include "core/helpers.h"

#include "core/appconfig.h"
#include "core/wholefilewriter.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QScreen>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <QtDebug>

#include <opencv2/imgproc.hpp>

void centerWidget(QWidget *widget)
{
    if (!widget)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    widget->move(centredTopLeft(screen->availableGeometry(), widget->size()));
}

QPoint centredTopLeft(const QRect &area, const QSize &size)
{
    // Area 1920x1080 at (0,0) with size 800x600 gives (560,240); the same area at x 1920 gives
    // (2480,240). Each side is halved on its own, each truncating.
    return QPoint(area.x() + area.width() / 2 - size.width() / 2,
                  area.y() + area.height() / 2 - size.height() / 2);
}

namespace {

// Asks the file manager over D-Bus; false when no file manager answered.
bool askFileManager(const QString &method, const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    // The interface takes a list of URIs and a startup id; the empty string sends none.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the calling thread up to 3000 ms; an error reply or the timeout counts as no answer.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void showInExplorer(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const bool isDir = info.isDir();
    const QString absolute = info.absoluteFilePath();
    // ShowFolders opens the folder itself; ShowItems opens the folder holding the file with the
    // file selected.
    if (askFileManager(isDir ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"), absolute))
        return;
    const QString folder = isDir ? absolute : info.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void openUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    // Tolerant parsing repairs common slips such as spaces; an address still invalid, or empty,
    // opens nothing.
    if (!parsed.isValid() || parsed.isEmpty())
        return;
    QDesktopServices::openUrl(parsed);
}

void openUserGuide()
{
    openUrl(AppConfig::current().productSite + QStringLiteral("/tutorial/kelo-user-guide/"));
}

QString makeUuidString()
{
    // Id128 drops the braces and hyphens, leaving 32 hexadecimal digits.
    return QUuid::createUuid().toString(QUuid::Id128);
}

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString absolutePathOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString baseNameOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).baseName();
}

QString fileNameOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

QString suffixOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).suffix();
}

namespace ASM {

cv::Mat QImageToCvMat(const QImage &image, bool cloneImageData)
{
    // OpenCV wants a non-const pointer; without cloning the caller accepts
    // that the matrix and the image share their pixels.
    uchar *bits = const_cast<uchar *>(image.constBits());
    const size_t stride = static_cast<size_t>(image.bytesPerLine());
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: {
        // On a little-endian machine the ARGB32 bytes lie in blue, green, red, alpha order, which
        // matches OpenCV's 4-channel convention.
        cv::Mat mat(image.height(), image.width(), CV_8UC4, bits, stride);
        return cloneImageData ? mat.clone() : mat;
    }
    case QImage::Format_RGB32: {
        if (!cloneImageData)
            qWarning() << "ASM::QImageToCvMat() - Conversion requires cloning so we don't modify the original QImage data";
        cv::Mat mat(image.height(), image.width(), CV_8UC4, bits, stride);
        cv::Mat bgr;
        cv::cvtColor(mat, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    case QImage::Format_RGB888: {
        if (!cloneImageData)
            qWarning() << "ASM::QImageToCvMat() - Conversion requires cloning so we don't modify the original QImage data";
        // RGB888 stores red first; swapping gives blue-green-red. The clone is needed because the
        // swapped image dies at return.
        const QImage swapped = image.rgbSwapped();
        return cv::Mat(swapped.height(), swapped.width(), CV_8UC3, const_cast<uchar *>(swapped.constBits()),
                       static_cast<size_t>(swapped.bytesPerLine()))
            .clone();
    }
    case QImage::Format_Indexed8: {
        // The raw palette indices become gray values; the colour table is not used.
        cv::Mat mat(image.height(), image.width(), CV_8UC1, bits, stride);
        return cloneImageData ? mat.clone() : mat;
    }
    default:
        qWarning() << "ASM::QImageToCvMat() - QImage format not handled in switch:" << image.format();
        return cv::Mat();
    }
}

QImage cvMatToQImage(const cv::Mat &mat)
{
    // Every result is copied out of the matrix, so it stays valid after the
    // matrix is released.
    const int stride = static_cast<int>(mat.step);
    switch (mat.type()) {
    case CV_8UC4:
        return QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_ARGB32).copy();
    case CV_8UC3:
        return QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_RGB888).rgbSwapped();
    case CV_8UC1:
        return QImage(mat.data, mat.cols, mat.rows, stride, QImage::Format_Grayscale8).copy();
    default:
        qWarning() << "ASM::cvMatToQImage() - cv::Mat image type not handled in switch:" << mat.type();
        return QImage();
    }
}

} // namespace ASM

QPixmap cvMatToQPixmap(const cv::Mat &mat)
{
    return QPixmap::fromImage(ASM::cvMatToQImage(mat));
}

int blurKernelSize(int amount)
{
    // Bounded first: the product of a stored amount may not fit in an int.
    return qBound(3, qBound(0, amount, 255) * 40 / 255, 40);
}

QImage blurImageToImage(const QImage &image, int amount)
{
    const cv::Mat source = ASM::QImageToCvMat(image, true);
    if (source.empty())
        return QImage();
    const int k = blurKernelSize(amount);
    cv::Mat blurred;
    cv::blur(source, blurred, cv::Size(k, k));
    // The result keeps the source's channel count: a 4-channel source comes back as ARGB32, an
    // RGB32 or RGB888 source as RGB888.
    return ASM::cvMatToQImage(blurred);
}

QPixmap blurImage(const QImage &image, int amount)
{
    return QPixmap::fromImage(blurImageToImage(image, amount));
}

bool saveImageAtomically(const QImage &image, const QString &path, const char *format, QString *error)
{
    // Stores the cause only when asked for, and yields false so it can be returned directly.
    const auto failed = [error](const QString &cause) {
        if (error)
            *error = cause;
        return false;
    };
    if (image.isNull())
        return failed(QStringLiteral("图片为空"));
    WholeFileWriter file(path);
    // The target is opened before encoding, so nothing is encoded for a path that cannot be
    // written.
    if (!file.open())
        return failed(file.errorString());
    const QByteArray suffix = QFileInfo(path).suffix().toLatin1();
    // Encoded in memory: the file writer then sees every failed byte and its cause.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format ? QByteArray(format) : suffix);
    if (writer.write(image))
        file.write(encoded.data());
    else
        file.fail(writer.errorString());
    return file.commit() || failed(file.errorString());
}

QString displayPath(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

bool copyFileToPath(const QString &source, QString destination, bool overwrite, QString *error)
{
    const auto failed = [error](const QString &cause) {
        if (error)
            *error = cause;
        return false;
    };
    // A path such as "C:\out\a.png" becomes "C:/out/a.png" before it is compared or opened.
    destination.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Absolute and cleaned, so "./a.srt" and the same file's full path compare equal; links are
    // not followed.
    const auto normal = [](const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); };
    if (normal(source) == normal(destination))
        return true;
    // The source is opened first, so a missing source reports its own error even when the
    // destination exists.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    if (QFileInfo::exists(destination) && !overwrite)
        return failed(QStringLiteral("文件已存在"));
    WholeFileWriter out(destination);
    if (!out.open())
        return failed(out.errorString());
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            // A read error's message is handed to the writer before the loop ends.
            out.fail(in.errorString());
            break;
        }
        // Zero bytes means end of file; a refused write also ends the loop, leaving commit to
        // report it.
        if (n == 0 || !out.write(buffer, n))
            break;
    }
    return out.commit() || failed(out.errorString());
}
