/*
 * Defines per-track subtitle styles and a template holding five of them alongside its own layout
 * and image fields. A new TrackStyle starts with a fixed font family at 40 pixels; the first track
 * gets white text, the others black text with the screen border flag set. Copies between tracks go
 * through copyTrackStyle, which moves every style field but keeps the target's position, so
 * swapping tracks one and two exchanges their looks while each stays in place. Equality compares
 * field by field.
 */
#include "core/styleparam.h"

namespace {

QColor opaque(Qt::GlobalColor c, int alpha = 255)
{
    // Converting the Qt colour name gives an opaque colour, and alpha then replaces its opacity,
    // as 205 for the shadow colour.
    QColor color(c);
    color.setAlpha(alpha);
    return color;
}

} // namespace

TrackStyle::TrackStyle(bool firstTrack)
    : fontcolor(firstTrack ? opaque(Qt::white) : opaque(Qt::black)),
      outlinecolor(opaque(Qt::black)),
      bordercolor(opaque(Qt::black)),
      m_borderscreenflag(!firstTrack),
      yinyingcolor(opaque(Qt::black, 205))
{
    font.setFamily(QStringLiteral("微软雅黑"));
    font.setPixelSize(40);
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
}

bool TrackStyle::operator==(const TrackStyle &o) const
{
    // Every field listed must match, so a field added to TrackStyle but not listed here does not
    // affect equality.
    return font == o.font && fontcolor == o.fontcolor && fontalpha == o.fontalpha
        && outlineswitch == o.outlineswitch && outlinecolor == o.outlinecolor
        && outlinealpha == o.outlinealpha && outlinesize == o.outlinesize
        && borderswitch == o.borderswitch && bordercolor == o.bordercolor
        && borderalpha == o.borderalpha && m_bordersubflag == o.m_bordersubflag
        && m_borderscreenflag == o.m_borderscreenflag && yinyingswitch == o.yinyingswitch
        && yinyingcolor == o.yinyingcolor && yinyingcoloralpha == o.yinyingcoloralpha
        && yinyingblurnum == o.yinyingblurnum && yinyingdistance == o.yinyingdistance
        && yinyingangle == o.yinyingangle && m_location == o.m_location
        && m_location_hanggao == o.m_location_hanggao;
}

void copyTrackStyle(TrackStyle &to, const TrackStyle &from)
{
    // Saved first because the plain assignment below overwrites them.
    const int location = to.m_location;
    const float hanggao = to.m_location_hanggao;
    to = from;
    to.m_location = location;
    to.m_location_hanggao = hanggao;
}

StyleParam::StyleParam()
    : track1(true)
{
}

TrackStyle &StyleParam::track(int n)
{
    // Numbers 2 to 5 pick those tracks; 1 and any other value, such as 0 or 6, fall back to
    // track1.
    switch (n) {
    case 2: return track2;
    case 3: return track3;
    case 4: return track4;
    case 5: return track5;
    default: return track1;
    }
}

const TrackStyle &StyleParam::track(int n) const
{
    return const_cast<StyleParam *>(this)->track(n);
}

void StyleParam::swapTracks12()
{
    // Each of the three copies keeps its target's position, so scratch ends with its own starting
    // position while track1 and track2 keep theirs.
    TrackStyle scratch;
    copyTrackStyle(scratch, track1);
    copyTrackStyle(track1, track2);
    copyTrackStyle(track2, scratch);
}

bool StyleParam::operator==(const StyleParam &o) const
{
    return mobantype == o.mobantype && nametitle == o.nametitle && itemversion == o.itemversion
        && backimgfile1 == o.backimgfile1 && backimgfileB == o.backimgfileB
        && backimgfileC == o.backimgfileC && backimgfileD == o.backimgfileD
        && backimgfileE == o.backimgfileE && frameNum == o.frameNum && IsZoom == o.IsZoom
        && width == o.width && height == o.height && subwidth == o.subwidth
        && subheight == o.subheight && startx == o.startx && starty == o.starty
        && baoliutext1 == o.baoliutext1 && track1 == o.track1 && track2 == o.track2
        && track3 == o.track3 && track4 == o.track4 && track5 == o.track5;
}
