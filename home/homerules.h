#ifndef HOMERULES_H
#define HOMERULES_H

// Rules of the home window that need no widget.
class HomeRules
{
public:
    // The UI scale: the smaller of the two logical DPI values divided by 96.
    static float scaleForDpi(int dpiX, int dpiY);
};

#endif // HOMERULES_H
