/*
 * Holds widget-free functions over StyleParam that the panel widgets call. currentTrack maps an
 * index of 1 to 5 to a track record, and every read and write goes through it, so any other index
 * becomes a fallback or a no-op. Slider kinds pair an int field with a range, and the kinds shown
 * as a percent of 255 step so that the label moves by exactly one percent. Colour kinds pair a
 * QColor with its own opacity int, and setOpacity keeps that int equal to the colour's alpha. The
 * resets, the default look and the copy to all tracks write fields directly.
 */
#include "style/stylerules.h"

namespace StyleRules {

TrackStyle *currentTrack(StyleParam &style, int index)
{
    // Index 0, 6 and anything beyond falls to the default; callers either check for nullptr or
    // pass only 1 to 5.
    switch (index) {
    case 1: return &style.track1;
    case 2: return &style.track2;
    case 3: return &style.track3;
    case 4: return &style.track4;
    case 5: return &style.track5;
    default: return nullptr;
    }
}

const TrackStyle *currentTrack(const StyleParam &style, int index)
{
    return currentTrack(const_cast<StyleParam &>(style), index);
}

void setOpacity(QColor &color, int &opacity, int value)
{
    opacity = value;
    color.setAlpha(value);
}

int percentOf255(int value)
{
    // Integer division truncates: 128 gives 12800 / 255 = 50, and 254 gives 99, so only 255 shows
    // as 100.
    return value * 100 / 255;
}

int sliderMaximum(int kind)
{
    // Outline width and position are plain percents up to 100 and the angle goes up to 360; every
    // other kind, font size included, goes up to 255.
    switch (kind) {
    case 3:
    case 10: return 100;
    case 9: return 360;
    default: return 255;
    }
}

QString sliderLabel(int kind, int value)
{
    switch (kind) {
    case 3:
    case 10: return QString::number(value) + QLatin1Char('%');
    case 8: return QString::number(value) + QStringLiteral("像素");
    case 9: return QString::number(value) + QStringLiteral("°");
    // Kinds left to the default, font size and blur among them, show their value as a percent of
    // 255.
    default: return QString::number(percentOf255(value)) + QLatin1Char('%');
    }
}

int stepUp(int kind, int value)
{
    switch (kind) {
    case 3:
    case 10: return value < 100 ? value + 1 : value;
    case 9: return value < 360 ? value + 1 : value;
    case 8: return value < 255 ? value + 1 : value;
    default: {
        // Values above 255 are left as they are. At 255, shown as 100%, the next percent would be
        // 101, so the value stays.
        if (value > 255)
            return value;
        const int next = percentOf255(value) + 1;
        if (next > 100)
            return value;
        // The smallest value shown as the next percent.
        const int product = next * 255;
        // Rounds next x 255 / 100 up. For 128, next is 51 and the product is 13005, which gives
        // 130 with a remainder, so 131; 130 would still show 50%.
        const int up = product / 100 + (product % 100 > 0 ? 1 : 0);
        return up > 255 ? 255 : up;
    }
    }
}

int stepDown(int kind, int value)
{
    if (value <= 0)
        return value;
    int down = value;
    switch (kind) {
    case 3:
    case 10: down = value - 1; break;
    case 9: down = value <= 360 ? value - 1 : value; break;
    case 8: down = value <= 255 ? value - 1 : value; break;
    default: {
        // Finds the smallest value shown one percent lower. For 131, shown as 51, the product is
        // 50 x 255 = 12750, so q is 127 with a remainder and the result is 128, the first value
        // shown as 50%.
        const int product = (percentOf255(value) - 1) * 255;
        const int q = product / 100;
        down = q + (product - q * 100 > 0 ? 1 : 0);
        break;
    }
    }
    // A value of 1 shows 0%, which makes the product -255 and q -2; the floor at 0 catches such
    // results.
    return down < 0 ? 0 : down;
}

int readSlider(const StyleParam &style, int index, int kind, int fallback)
{
    const TrackStyle *t = currentTrack(style, index);
    if (!t)
        return fallback;
    switch (kind) {
    // Each kind reads one field of the track, and opacities read the separate int, not the
    // colour's alpha.
    case 1: return t->font.pixelSize();
    case 2: return t->fontalpha;
    case 3: return t->outlinesize;
    case 4: return t->outlinealpha;
    case 5: return t->borderalpha;
    case 6: return t->yinyingcoloralpha;
    case 7: return t->yinyingblurnum;
    case 8: return t->yinyingdistance;
    case 9: return t->yinyingangle;
    // Kind 10 ignores the index and always reads track 1's position.
    case 10: return int(style.track1.m_location_hanggao);
    default: return fallback;
    }
}

void writeSlider(StyleParam &style, int index, int kind, int value)
{
    TrackStyle *t = currentTrack(style, index);
    if (!t)
        return;
    switch (kind) {
    case 1:
        if (value >= 1)
            t->font.setPixelSize(value);
        break;
    // Through setOpacity the opacity int and the colour's alpha never differ after a slider write.
    case 2: setOpacity(t->fontcolor, t->fontalpha, value); break;
    case 3: t->outlinesize = value; break;
    case 4: setOpacity(t->outlinecolor, t->outlinealpha, value); break;
    case 5: setOpacity(t->bordercolor, t->borderalpha, value); break;
    case 6: setOpacity(t->yinyingcolor, t->yinyingcoloralpha, value); break;
    case 7: t->yinyingblurnum = value; break;
    case 8: t->yinyingdistance = value; break;
    case 9: t->yinyingangle = value; break;
    case 10: style.track1.m_location_hanggao = float(value); break;
    default: break;
    }
}

void clampToSliders(StyleParam &style)
{
    // For example, an outline width of 250 reads back as 250, is bounded to 100 by
    // sliderMaximum(3) and written back. An opacity of -20 becomes 0, and the colour's alpha with
    // it.
    for (int n = 1; n <= 5; ++n) {
        for (int kind = 1; kind <= 10; ++kind) {
            // The position is track 1's only.
            if (kind == 10 && n != 1)
                continue;
            const int value = readSlider(style, n, kind, 0);
            const int bounded = qBound(0, value, sliderMaximum(kind));
            if (bounded != value)
                writeSlider(style, n, kind, bounded);
        }
    }
}

// colorField and opacityField use the same numbering, so a kind that has a colour also has an
// opacity; the callers below check only colorField.
QColor *colorField(TrackStyle &track, int kind)
{
    switch (kind) {
    case 1: return &track.fontcolor;
    case 2: return &track.outlinecolor;
    case 3: return &track.bordercolor;
    case 4: return &track.yinyingcolor;
    default: return nullptr;
    }
}

int *opacityField(TrackStyle &track, int kind)
{
    switch (kind) {
    case 1: return &track.fontalpha;
    case 2: return &track.outlinealpha;
    case 3: return &track.borderalpha;
    case 4: return &track.yinyingcoloralpha;
    default: return nullptr;
    }
}

QString swatchSheet(const QColor &color, int opacity)
{
    return QStringLiteral("background-color: rgba(%1, %2, %3, %4);")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(opacity);
}

QString swatchSheetFor(const StyleParam &style, int index, int kind)
{
    // The const_cast lets the non-const colorField serve a read, and nothing is written here.
    TrackStyle *t = currentTrack(const_cast<StyleParam &>(style), index);
    if (!t || !colorField(*t, kind))
        return QString();
    return swatchSheet(*colorField(*t, kind), *opacityField(*t, kind));
}

QString writeColor(StyleParam &style, int index, int kind, const QColor &picked)
{
    TrackStyle *t = currentTrack(style, index);
    if (!t || !colorField(*t, kind))
        return QString();
    // The picked colour's own alpha is dropped. For example, a picked rgba(255, 0, 0, 10) on a
    // track opacity of 191 is stored with alpha 191.
    const int opacity = *opacityField(*t, kind);
    QColor stored = picked;
    stored.setAlpha(opacity);
    *colorField(*t, kind) = stored;
    return swatchSheet(picked, opacity);
}

bool isBold(const QFont &font)
{
    return font.weight() > 57;
}

bool isItalic(const QFont &font)
{
    return font.style() != QFont::StyleNormal;
}

void toggleFont(QFont &font, FontToggle which)
{
    bool bold = isBold(font);
    bool italic = isItalic(font);
    bool underline = font.underline();
    switch (which) {
    case FontToggle::Bold: bold = !bold; break;
    case FontToggle::Italic: italic = !italic; break;
    case FontToggle::Underline: underline = !underline; break;
    }
    // All three properties are rewritten, so a font of weight 63 toggled for underline comes back
    // with weight Bold.
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(underline);
}

QString pictureButtonSheet(const QString &normal, const QString &hover, const QString &disabled)
{
    return QStringLiteral("QPushButton{border-image: url(:/editor/image/right/%1)  ;color:#b2b2b2;}"
                          "QPushButton:hover{border-image: url(:/editor/image/right/%2)  ;}"
                          "QPushButton:pressed{border-image: url(:/editor/image/right/%2) ;}"
                          "QPushButton:disabled{border-image: url(:/editor/image/right/%3) ;}"
                          "QPushButton:focus{outline: none;}")
        .arg(normal, hover, disabled);
}

float positionPercent(int code)
{
    switch (code) {
    // Codes other than 2 and 3, 1 included, give the bottom value of 10.
    case 2: return 50.0f;
    case 3: return 90.0f;
    default: return 10.0f;
    }
}

void setPosition(StyleParam &style, int code)
{
    style.track1.m_location = code;
    style.track1.m_location_hanggao = positionPercent(code);
}

void setBorderFit(TrackStyle &track, bool toSubtitle)
{
    track.m_bordersubflag = toSubtitle;
    track.m_borderscreenflag = !toSubtitle;
}

void applyToAll(StyleParam &style, int source)
{
    const TrackStyle *from = currentTrack(style, source);
    if (!from)
        return;
    for (int n = 1; n <= 5; ++n) {
        if (n == source)
            continue;
        // n runs only over 1 to 5, so this lookup never yields nullptr.
        TrackStyle &to = *currentTrack(style, n);
        // A source size below 1 leaves the target's size as it is, just as writeSlider does.
        if (from->font.pixelSize() >= 1)
            to.font.setPixelSize(from->font.pixelSize());
        to.font.setFamily(from->font.family());
        to.fontcolor = from->fontcolor;
        // The colour is copied first, and setOpacity then sets its alpha from the source opacity,
        // keeping the pair equal on the target.
        setOpacity(to.fontcolor, to.fontalpha, from->fontalpha);
        to.outlineswitch = from->outlineswitch;
        to.outlinecolor = from->outlinecolor;
        setOpacity(to.outlinecolor, to.outlinealpha, from->outlinealpha);
        to.outlinesize = from->outlinesize;
        to.borderswitch = from->borderswitch;
        to.m_bordersubflag = from->m_bordersubflag;
        to.m_borderscreenflag = from->m_borderscreenflag;
        to.bordercolor = from->bordercolor;
        setOpacity(to.bordercolor, to.borderalpha, from->borderalpha);
        to.yinyingswitch = from->yinyingswitch;
        to.yinyingcolor = from->yinyingcolor;
        setOpacity(to.yinyingcolor, to.yinyingcoloralpha, from->yinyingcoloralpha);
        to.yinyingblurnum = from->yinyingblurnum;
        to.yinyingdistance = from->yinyingdistance;
        to.yinyingangle = from->yinyingangle;
    }
}

void resetOutline(TrackStyle &track)
{
    // The outline reset gives white at full opacity and width 6, while resetToDefault gives black.
    track.outlinecolor = QColor(255, 255, 255);
    setOpacity(track.outlinecolor, track.outlinealpha, 255);
    track.outlinesize = 6;
}

void resetBorder(TrackStyle &track)
{
    track.bordercolor = QColor(0, 0, 0);
    // 191 shows as 74% on the box slider, since 19100 / 255 = 74.9 is truncated.
    setOpacity(track.bordercolor, track.borderalpha, 191);
    setBorderFit(track, false);
}

void resetShadow(TrackStyle &track)
{
    track.yinyingcolor = QColor(0, 0, 0);
    // 205 shows as 80%, and a blur of 85 shows as 33%, both through percentOf255.
    setOpacity(track.yinyingcolor, track.yinyingcoloralpha, 205);
    track.yinyingblurnum = 85;
    track.yinyingdistance = 5;
    track.yinyingangle = 45;
}

void resetToDefault(StyleParam &style)
{
    setPosition(style, 1);
    for (int n = 1; n <= 5; ++n) {
        TrackStyle &t = *currentTrack(style, n);
        // Only tracks 1 and 2 get the size and family, while every track loses bold, italic and
        // underline.
        if (n <= 2) {
            t.font.setPixelSize(40);
            t.font.setFamily(QStringLiteral("微软雅黑"));
        }
        t.font.setWeight(QFont::Normal);
        t.font.setStyle(QFont::StyleNormal);
        t.font.setUnderline(false);
        t.fontcolor = QColor(0, 0, 0);
        setOpacity(t.fontcolor, t.fontalpha, 255);
        t.outlineswitch = false;
        t.outlinecolor = QColor(0, 0, 0);
        setOpacity(t.outlinecolor, t.outlinealpha, 255);
        t.outlinesize = 6;
        t.borderswitch = false;
        t.bordercolor = QColor(0, 0, 0);
        setOpacity(t.bordercolor, t.borderalpha, 191);
        setBorderFit(t, false);
        t.yinyingswitch = false;
        // The shadow values come from resetShadow, so both resets give the same numbers.
        resetShadow(t);
    }
}

} // namespace StyleRules
