/*
 * Destroying a record hides its tile and defers the tile's deletion.
 */
#include "home/historyrecord.h"

#include "home/bottomsegform.h"

historyrecord::~historyrecord()
{
    if (tile) {
        tile->hide();
        tile->deleteLater();
    }
}
