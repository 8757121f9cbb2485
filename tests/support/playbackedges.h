#ifndef PLAYBACKEDGES_H
#define PLAYBACKEDGES_H

#include <QStringList>
#include <QtTest>

#include "tests/support/numberedclip.h"

// The pictures painted from the `from`th on, with their time after `since`
// (watch clock): "12@40 13@81 ...".
inline QString picturesFrom(const PaintedWatch &watch, size_t from, qint64 since, size_t count = 12)
{
    QStringList out;
    for (size_t i = from; i < watch.samples.size() && i < from + count; ++i)
        out << QStringLiteral("%1@%2").arg(watch.samples[i].frame).arg(watch.samples[i].at - since);
    return out.join(QLatin1Char(' '));
}

// Waits until a picture from `frame` to some 2 s past it is painted, from
// the `from`th picture on (a picture of the old place further on does not
// count).
inline bool reaches(const PaintedWatch &watch, size_t from, int frame, int timeout = 5000)
{
    return QTest::qWaitFor(
        [&] {
            for (size_t i = from; i < watch.samples.size(); ++i) {
                if (watch.samples[i].frame >= frame && watch.samples[i].frame < frame + 60)
                    return true;
            }
            return false;
        },
        timeout);
}

#endif // PLAYBACKEDGES_H
