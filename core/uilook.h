#ifndef UILOOK_H
#define UILOOK_H

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

// The shared look of the program's small frameless dialogs and panels.
namespace UiLook {

extern const char *const kMainButtonStyle;      // "#29abe2" main action
extern const char *const kSecondaryButtonStyle; // "#39393d" secondary action

// The title row: product icon (24 x scale), white title, close button
// (10 x scale, pointing hand) and the one-pixel black line under it.
void styleTitleRow(QPushButton *icon, QLabel *title, QPushButton *close, QFrame *line);

// A dialog button: main or secondary style, pointing hand, 111 x 25 x scale.
void styleDialogButton(QPushButton *button, bool mainAction);

// Frameless, with system menu and minimise button, translucent background.
void makeFrameless(QWidget *window);

// Draws a picture stretched over the whole widget, smoothly.
void paintBackground(QWidget *widget, const QString &picture);

// Fills the widget with one opaque colour clipped to a rounded rectangle of
// the radius (no clip when full screen), antialiased, without outline.
void paintRoundedPanel(QWidget *widget, const QColor &color, qreal radius = 10);

// A drop-down menu's style sheet: the frame rule, the item rule, the rule of
// the selected item and, when asked, the sub-menu arrow. In the item rule
// "%1" stands for 24 x scale, "%2" for 124 x scale and "%3" for 3 x scale.
QString menuStyleSheet(float scale, const QString &itemRule, bool subMenuArrow);

// The sub-menu arrow rule: the picture drawn for the scale when the scale
// is exactly 1.0, 1.25, 1.5 or 1.75, the plain one otherwise.
QString subMenuArrowRule(float scale);

} // namespace UiLook

#endif // UILOOK_H
