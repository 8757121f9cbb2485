#ifndef STYLERULES_H
#define STYLERULES_H

#include <QColor>
#include <QFont>
#include <QString>

#include "core/styleparam.h"

// The style panel's rules that need no widget: which record a control
// edits, the slider kinds with their percent stepping, the colour kinds,
// the font toggles, the copy to all tracks and the reset values.
namespace StyleRules {

// The record of track 1 to 5; nullptr for any other index, so a write
// outside the range changes nothing.
TrackStyle *currentTrack(StyleParam &style, int index);
const TrackStyle *currentTrack(const StyleParam &style, int index);

// Sets an opacity and the alpha of its colour to the same value; red,
// green and blue stay.
void setOpacity(QColor &color, int &opacity, int value);

// value x 100 / 255, truncated.
int percentOf255(int value);

// Slider kinds: 1 font pixel size, 2 text opacity, 3 outline width,
// 4 outline opacity, 5 box opacity, 6 shadow opacity, 7 blur,
// 8 shadow distance, 9 shadow angle, 10 vertical position of track 1.
int sliderMaximum(int kind);
QString sliderLabel(int kind, int value);
// The arrows: each step moves the shown value by exactly one unit (one
// percent for the kinds shown as percent of 255).
int stepUp(int kind, int value);
int stepDown(int kind, int value);
// The value of a kind in track `index`; `fallback` when there is no record.
int readSlider(const StyleParam &style, int index, int kind, int fallback);
// Writes a kind into track `index` (track 1 for kind 10). A font pixel
// size below 1 keeps the previous size, as QFont refuses it.
void writeSlider(StyleParam &style, int index, int kind, int value);

// Brings every slider number of every track into its slider's range, as
// the panel's refresh would: a template or a stored style may carry any
// value, and one far out of range (an outline of 5000) costs every render.
// An opacity brought back sets its colour's alpha with it.
void clampToSliders(StyleParam &style);

// Colour kinds: 1 text, 2 outline, 3 box, 4 shadow.
QColor *colorField(TrackStyle &track, int kind);
int *opacityField(TrackStyle &track, int kind);
// "background-color: rgba(r, g, b, opacity);"
QString swatchSheet(const QColor &color, int opacity);
// The swatch of a kind in track `index`; empty without a record or kind.
QString swatchSheetFor(const StyleParam &style, int index, int kind);
// Stores the picked colour with the track's own opacity of that kind and
// returns the swatch sheet; nothing is stored (and the sheet is empty)
// without a record or kind.
QString writeColor(StyleParam &style, int index, int kind, const QColor &picked);

// Font toggles: the toggled property flips, the other two are normalised
// (weight above 57 is bold 75, else 50; any slant is italic).
enum class FontToggle { Bold, Italic, Underline };
bool isBold(const QFont &font);
bool isItalic(const QFont &font);
void toggleFont(QFont &font, FontToggle which);

// A picture button's style sheet: pictures under ":/editor/image/right/"
// for the normal, the hover and pressed, and the disabled state.
QString pictureButtonSheet(const QString &normal, const QString &hover, const QString &disabled);

// Position codes 1 bottom, 2 middle, 3 top, written into track 1 with
// their percentages 10, 50 and 90.
float positionPercent(int code);
void setPosition(StyleParam &style, int code);

// The box fit: to the subtitle text or to the picture width, exactly one.
void setBorderFit(TrackStyle &track, bool toSubtitle);

// Copies the look of track `source` into the four others, field by field:
// font size and family (not weight, slant or underline), colours with
// their opacities, the three switches with their values and the box fit.
// The position is shared and stays. Nothing without a source record.
void applyToAll(StyleParam &style, int source);

// The three section resets.
void resetOutline(TrackStyle &track);
void resetBorder(TrackStyle &track);
void resetShadow(TrackStyle &track);
// The default look: bottom position, "微软雅黑" at 40 px on tracks 1 and 2
// (tracks 3 to 5 keep family and size), black text without outline, box
// or shadow on every track. The template header stays.
void resetToDefault(StyleParam &style);

} // namespace StyleRules

#endif // STYLERULES_H
