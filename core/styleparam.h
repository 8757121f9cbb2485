#ifndef STYLEPARAM_H
#define STYLEPARAM_H

#include <QColor>
#include <QFont>
#include <QString>

// The look of one subtitle track. Track 1 also holds the vertical position,
// which applies to every track.
class TrackStyle
{
public:
    // Track 1 differs from tracks 2 to 5 in its text colour and box flag.
    explicit TrackStyle(bool firstTrack = false);

    QFont font;
    QColor fontcolor;
    int fontalpha = 255;
    bool outlineswitch = false;
    QColor outlinecolor;
    int outlinealpha = 255;
    int outlinesize = 6;
    bool borderswitch = false;
    QColor bordercolor;
    int borderalpha = 255;
    bool m_bordersubflag = false;
    bool m_borderscreenflag = false;
    bool yinyingswitch = false;
    QColor yinyingcolor;
    int yinyingcoloralpha = 205;
    int yinyingblurnum = 85;
    int yinyingdistance = 5;
    int yinyingangle = 45;
    // Meaningful in track 1 only: 1 bottom, 2 middle, 3 top, and the centre
    // line's height above the bottom edge in percent of the picture height.
    int m_location = 1;
    float m_location_hanggao = 10.0f;

    bool operator==(const TrackStyle &other) const;
    bool operator!=(const TrackStyle &other) const { return !(*this == other); }
};

// Copies every field of a track style except the two position fields.
void copyTrackStyle(TrackStyle &to, const TrackStyle &from);

// The complete subtitle style: the header of the template it came from and
// five track styles. A plain value: assignment copies everything.
class StyleParam
{
public:
    StyleParam();

    int mobantype = 0;
    QString nametitle;
    QString itemversion;
    QString backimgfile1;
    QString backimgfileB;
    QString backimgfileC;
    QString backimgfileD;
    QString backimgfileE;
    int frameNum = 0;
    bool IsZoom = false;
    int width = 0;
    int height = 0;
    int subwidth = 0;
    int subheight = 0;
    int startx = 0;
    int starty = 0;
    QString baoliutext1;
    TrackStyle track1;
    TrackStyle track2;
    TrackStyle track3;
    TrackStyle track4;
    TrackStyle track5;

    // Track n (1 to 5); out-of-range numbers address track 1.
    TrackStyle &track(int n);
    const TrackStyle &track(int n) const;

    // Exchanges the looks of tracks 1 and 2; the position stays in track 1.
    void swapTracks12();

    bool operator==(const StyleParam &other) const;
    bool operator!=(const StyleParam &other) const { return !(*this == other); }
};

#endif // STYLEPARAM_H
