/*
 * Picks the UI scale from the smaller DPI axis; for example, 144 by 120 gives 1.25.
 */
#include "home/homerules.h"

float HomeRules::scaleForDpi(int dpiX, int dpiY)
{
    float scale = dpiX / 96.0f;
    const float scaleY = dpiY / 96.0f;
    if (scaleY <= scale)
        scale = scaleY;
    return scale;
}
