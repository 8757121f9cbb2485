#ifndef HELPERS_H
#define HELPERS_H

#include <QString>

class QWidget;

// Moves the widget to the middle of the primary screen's available area.
void centerWidget(QWidget *widget);

// Shows a folder in the desktop's file manager, or the folder of a file with
// the file selected; falls back to opening the folder.
void showInExplorer(const QString &path);

// Opens an address with the desktop's default handler; a bad address opens
// nothing.
void openUrl(const QString &url);

#endif // HELPERS_H
