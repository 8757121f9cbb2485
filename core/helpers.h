#ifndef HELPERS_H
#define HELPERS_H

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

class QWidget;

// Moves the widget to the middle of the primary screen's available area.
void centerWidget(QWidget *widget);

// Top-left corner that puts a window of the size in the middle of the area:
// each half divided on its own, the area's offset added so that a side panel
// or a primary screen right of another one is honoured.
QPoint centredTopLeft(const QRect &area, const QSize &size);

// Shows a folder in the desktop's file manager, or the folder of a file with
// the file selected; falls back to opening the folder.
void showInExplorer(const QString &path);

// Opens an address with the desktop's default handler; a bad address opens
// nothing.
void openUrl(const QString &url);

// Opens the user guide page of the product site (configuration) in the
// desktop browser; both title bars' menus use it.
void openUserGuide();

// A new random UUID as 32 hexadecimal characters.
QString makeUuidString();

// True when a file or folder exists at the path.
bool fileExists(const QString &path);

// Absolute folder holding the file; empty for an empty path.
QString absolutePathOf(const QString &path);

// File name without folder and without anything from its first ".".
QString baseNameOf(const QString &path);

// Copies a file, replacing the destination only once the copy is whole
// (the whole-file writer). Backslashes in the destination become "/"; a destination that
// names the source itself (after cleaning both) succeeds without copying.
// False for a missing source, an existing destination without overwrite, or
// a failed write, with the cause in *error.
bool copyFileToPath(const QString &source, QString destination, bool overwrite, QString *error = nullptr);

// File name without folder.
QString fileNameOf(const QString &path);

// A path as messages and labels show it: separators cleaned (the program
// joins some paths with "//" to folders that end in "/") and in the
// system's form. Only for showing: files are reached by the path as it is.
QString displayPath(const QString &path);

// Text after the last "." of the file name; empty for an empty path.
QString suffixOf(const QString &path);

namespace ASM {

// ARGB32 (premultiplied or not) gives 4 channels, RGB32 and RGB888 give 3
// channels in blue-green-red order, Indexed8 one channel. Without cloning the
// 4- and 1-channel results share the image's pixels. Other formats give an
// empty matrix.
cv::Mat QImageToCvMat(const QImage &image, bool cloneImageData = true);

// 4 channels give ARGB32, 3 channels (blue-green-red) RGB888, 1 channel
// Grayscale8; the image owns its pixels. Other types give a null image.
QImage cvMatToQImage(const cv::Mat &mat);

} // namespace ASM

QPixmap cvMatToQPixmap(const cv::Mat &mat);

// Side of the square box-blur kernel for a blur amount 0 to 255 (3 to 40).
int blurKernelSize(int amount);

// Box blur for subtitle shadows; blurImageToImage is safe off the GUI thread.
// An image whose format cannot be converted gives a null result.
QImage blurImageToImage(const QImage &image, int amount);
QPixmap blurImage(const QImage &image, int amount);

// Writes the picture through a temporary file, so an interrupted write keeps
// the previous file; the format comes from the file name's suffix when none
// is given. False for a null picture or a failed write, with the cause in
// *error; a link or folder in the picture's place is refused.
bool saveImageAtomically(const QImage &image, const QString &path, const char *format = nullptr,
                         QString *error = nullptr);

#endif // HELPERS_H
