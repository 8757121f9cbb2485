#include "tonephase.h"

#include <algorithm>
#include <cmath>

namespace TonePhase {

namespace {

constexpr double kPerMs = ToneCode::kRate / 1000.0;
// Sound below this is the sink's silence, not the tone's edge.
constexpr int kQuiet = 64;
// A sample that strays this far from the track (of the tone's loudness) is
// not the track.
constexpr double kStray = 0.3;

// Upward zero crossings in [from, to), placed between samples.
std::vector<double> crossings(const std::vector<qint16> &pcm, double from, double to)
{
    std::vector<double> out;
    const long first = std::max(1L, long(std::floor(from)));
    const long last = std::min(long(pcm.size()), long(std::ceil(to)));
    for (long i = first; i < last; ++i) {
        const int a = pcm[size_t(i - 1)];
        const int b = pcm[size_t(i)];
        if (a < 0 && b >= 0)
            out.push_back(double(i - 1) + double(a) / (a - b));
    }
    return out;
}

double wrapped(double ms)
{
    double m = std::fmod(ms, kCycleMs);
    if (m < -kCycleMs / 2)
        m += kCycleMs;
    if (m >= kCycleMs / 2)
        m -= kCycleMs;
    return m;
}

} // namespace

double hzOf(int quarter)
{
    const int q = ((quarter % ToneCode::kQuarters) + ToneCode::kQuarters) % ToneCode::kQuarters;
    return 300 + 40.0 * q;
}

double valueAt(double trackMs)
{
    double t = std::fmod(trackMs, kCycleMs);
    if (t < 0)
        t += kCycleMs;
    t /= 1000;
    const double q = std::floor(t * 4);
    return std::sin(2 * M_PI * hzOf(int(q)) * (t - q / 4));
}

double locateEdge(const std::vector<qint16> &pcm, double approx, int quarter, double searchMs)
{
    const double after = ToneCode::kRate / hzOf(quarter);
    const double before = ToneCode::kRate / hzOf(quarter - 1);
    // Each side 8 ms, and four periods at least.
    const double side = std::max(8 * kPerMs, 4 * std::max(after, before));
    const std::vector<double> c = crossings(pcm, approx - searchMs * kPerMs - side - 2 * kPerMs,
                                            approx + searchMs * kPerMs + side + 2 * kPerMs);
    auto nearest = [&](double at) {
        const auto it = std::lower_bound(c.begin(), c.end(), at);
        double d = it == c.end() ? 1e9 : *it - at;
        if (it != c.begin() && std::fabs(*(it - 1) - at) < std::fabs(d))
            d = *(it - 1) - at;
        return d;
    };
    auto silentAround = [&](double at, double half) {
        const long from = std::max(0L, long(at - half));
        const long to = std::min(long(pcm.size()), long(at + half) + 1);
        for (long i = from; i < to; ++i) {
            if (std::abs(pcm[size_t(i)]) >= kQuiet)
                return false;
        }
        return true;
    };
    double best = -1;
    double bestCost = 0;
    for (size_t j = 0; j < c.size(); ++j) {
        if (std::fabs(c[j] - approx) > searchMs * kPerMs)
            continue;
        double cost = 0;
        int matched = 0;
        for (int k = 1; k * after <= side; ++k) {
            const double d = std::min(std::fabs(nearest(c[j] + k * after)), after / 2);
            cost += d * d;
            // A codec smears the step over its frame: near the edge the
            // crossings stray a little.
            matched += d < std::max(1.0, 0.1 * after) ? 1 : 0;
        }
        // The previous quarter's, as far back as anything is heard.
        for (int k = 1; k * before <= side; ++k) {
            const double at = c[j] - k * before;
            if (at < 0 || silentAround(at, before / 2))
                break;
            const double d = std::min(std::fabs(nearest(at)), before / 2);
            cost += d * d;
        }
        if (matched < 3)
            continue;
        if (best < 0 || cost < bestCost) {
            best = c[j];
            bestCost = cost;
        }
    }
    return best;
}

Onset onsetBefore(const std::vector<qint16> &pcm, double edge, double edgeTrackMs, double backMs)
{
    Onset out;
    const int quarter = int(std::floor(std::fmod(edgeTrackMs + kCycleMs, kCycleMs) / ToneCode::kQuarterMs + 0.5));
    const double period = ToneCode::kRate / hzOf(quarter - 1); // before the edge
    const double from = std::max(0.0, edge - backMs * kPerMs - 2 * period);
    const std::vector<double> c = crossings(pcm, from, edge + 1);
    if (c.empty() || std::fabs(c.back() - edge) > 1) {
        out.why = QStringLiteral("no crossing at the edge");
        return out;
    }
    // Back from the edge period by period, following the crossings' own
    // pace (libVLC may resample a little): each crossing is one period of
    // the track earlier. Loudness and shape may stray at the track's start
    // (a codec's first frames); the crossings stay where they are.
    double pace = 1;
    int periods = 0;
    size_t k = c.size() - 1;
    for (; k > 0; --k) {
        const double spacing = c[k] - c[k - 1];
        if (std::fabs(spacing - period * pace) > 0.1 * period)
            break;
        ++periods;
        pace += (spacing / period - pace) / std::min(periods, 8);
    }
    // Out of crossings: the track went on past where they were looked for.
    if (k == 0 && c[0] < from + 1.5 * period) {
        out.why = QStringLiteral("the track went on more than %1 ms before the edge").arg(backMs);
        return out;
    }
    const double last = c[k]; // the earliest crossing of the track heard
    const double lastTrackMs = edgeTrackMs - periods * 1000.0 / hzOf(quarter - 1);
    // Within the period before it, sample by sample: the tone's shape from
    // the next periods' loudness, back while the samples follow it.
    const double step = period * pace;
    double xm = 0, mm = 0;
    for (long i = long(std::ceil(last)); i < long(last + 2 * step) && i < long(pcm.size()); ++i) {
        const double m = std::sin(2 * M_PI * (double(i) - last) / step);
        xm += pcm[size_t(i)] * m;
        mm += m * m;
    }
    const double loud = mm > 0 ? xm / mm : 0;
    if (loud < 1000) {
        out.why = QStringLiteral("no tone before the edge");
        return out;
    }
    long i = long(std::floor(last));
    int strays = 0;
    const long bound = std::max(0L, long(last - 1.2 * step));
    for (; i >= bound; --i) {
        const double expected = loud * std::sin(2 * M_PI * (double(i) - last) / step);
        if (std::fabs(pcm[size_t(i)] - expected) > kStray * loud) {
            if (++strays == 3)
                break;
        } else {
            strays = 0;
        }
    }
    long first = std::max(i + 3, bound);
    // Out of the sink's silence, the first sample that is not silent (near
    // the tone's own zero a sample or two match silence too).
    while (first < long(last) && std::abs(pcm[size_t(first)]) < 3)
        ++first;
    out.found = true;
    out.index = double(first);
    out.trackMs = lastTrackMs - (last - double(first)) / (kPerMs * pace);
    return out;
}

StartOnset startOnset(const std::vector<qint16> &pcm, qint64 firstUs, const std::vector<SoundWindow> &windows,
                      qint64 fromUs, qint64 toUs, int pointMs)
{
    StartOnset out;
    const StartSound coarse = analyseStart(windows, fromUs, toUs, pointMs);
    if (!coarse.heard) {
        out.why = coarse.oldMs > 0 ? QStringLiteral("the old place's sound went on") : QStringLiteral("nothing heard");
        return out;
    }
    // The first stretch: from its first window to its next quarter's edge.
    const double heardUs = double(fromUs) + coarse.gapMs * 1000;
    auto indexOf = [&](double us) { return (us - double(firstUs)) * ToneCode::kRate / 1e6; };
    const std::vector<QuarterEdge> edges = quarterEdges(windows, qint64(heardUs), qint64(heardUs) + 400000);
    const SoundWindow *wrap = nullptr;
    // quarterEdges does not see the tone's cycle come round (79 to 0).
    for (size_t k = 1; k < windows.size(); ++k) {
        if (windows[k].at > heardUs && windows[k].at < heardUs + 400000 && windows[k].quarter == 0
            && windows[k - 1].quarter == ToneCode::kQuarters - 1) {
            wrap = &windows[k];
            break;
        }
    }
    double approx = -1;
    int quarter = 0;
    if (!edges.empty() && (!wrap || edges.front().at < wrap->at)) {
        approx = indexOf(double(edges.front().at));
        quarter = edges.front().quarter;
    } else if (wrap) {
        approx = indexOf(double(wrap->at) - 2500);
        quarter = 0;
    }
    if (approx < 0) {
        out.why = QStringLiteral("no quarter's edge heard in the first 400 ms");
        return out;
    }
    const double edge = locateEdge(pcm, approx, quarter);
    if (edge < 0) {
        out.why = QStringLiteral("the quarter's edge could not be placed");
        return out;
    }
    // The edge's track time, the cycle's turn taken from the coarse start.
    const double coarseTrack = double(pointMs) + coarse.offsetMs;
    double edgeTrack = quarter * double(ToneCode::kQuarterMs);
    edgeTrack += kCycleMs * std::round((coarseTrack - edgeTrack) / kCycleMs);
    if (edgeTrack < coarseTrack - 20)
        edgeTrack += kCycleMs;
    const Onset onset = onsetBefore(pcm, edge, edgeTrack);
    if (!onset.found) {
        out.why = onset.why;
        return out;
    }
    out.found = true;
    out.offsetMs = wrapped(onset.trackMs - pointMs);
    out.atUs = double(firstUs) + onset.index * 1e6 / ToneCode::kRate;
    return out;
}

Continuity continuity(const std::vector<qint16> &pcm, qint64 firstUs, const std::vector<SoundWindow> &windows,
                      qint64 fromUs, qint64 toUs)
{
    Continuity out;
    auto indexOf = [&](double us) { return (us - double(firstUs)) * ToneCode::kRate / 1e6; };
    auto fault = [&](const QString &what, qint64 at) {
        if (out.firstFault.isEmpty()) {
            out.firstFault = QStringLiteral("%1 at %2 s").arg(what).arg((at - fromUs) / 1e6, 0, 'f', 2);
            out.firstFaultUs = at;
        }
    };
    // Edges from the windows: the last tone before and the first after
    // within 20 ms; anything else between two tones is a jump.
    struct Edge
    {
        double at;
        int quarter;
    };
    std::vector<Edge> edges;
    const SoundWindow *last = nullptr;
    qint64 breakFrom = -1;
    int breakWindows = 0;
    for (const SoundWindow &w : windows) {
        if (w.at < fromUs || w.at > toUs)
            continue;
        if (w.quarter < 0) {
            if (last) {
                if (breakWindows++ == 0)
                    breakFrom = w.at;
            }
            continue;
        }
        if (last) {
            const bool edge = w.quarter != last->quarter;
            // An edge's own unclear windows are no hole: two straddle it,
            // and a codec's smear of the step may take two more.
            if (breakWindows > (edge ? 4 : 2)) {
                ++out.holes;
                out.holeMs += breakWindows * 5;
                fault(QStringLiteral("a break of %1 ms").arg(breakWindows * 5), breakFrom);
            }
            if (edge) {
                if (w.quarter == (last->quarter + 1) % ToneCode::kQuarters) {
                    edges.push_back({indexOf((double(last->at) + double(w.at)) / 2), w.quarter});
                } else {
                    ++out.twice;
                    fault(QStringLiteral("quarter %1 after %2").arg(w.quarter).arg(last->quarter), w.at);
                }
            }
        }
        last = &w;
        breakWindows = 0;
    }
    // Each edge placed to the sample, against the run of the ones before.
    std::vector<Edge> placed;
    for (const Edge &e : edges) {
        const double at = locateEdge(pcm, e.at, e.quarter);
        if (at >= 0)
            placed.push_back({at, e.quarter});
    }
    out.edges = int(placed.size());
    if (placed.size() < 2)
        return out;
    const double quarterSamples = ToneCode::kRate * ToneCode::kQuarterMs / 1000.0;
    out.expected = int(std::lround((placed.back().at - placed.front().at) / quarterSamples)) + 1;
    // Each spacing against the recent pace (libVLC may resample a little to
    // keep time), in ms.
    std::vector<double> deviations(placed.size(), 0);
    std::vector<double> spacings;
    for (size_t k = 1; k < placed.size(); ++k) {
        const double spacing = placed[k].at - placed[k - 1].at;
        const double quarters = std::round(spacing / quarterSamples);
        // As many quarters as their codes tell: more is a stretch heard
        // again without an edge between, fewer one skipped.
        const int coded = (placed[k].quarter - placed[k - 1].quarter + ToneCode::kQuarters) % ToneCode::kQuarters;
        if (int(quarters) != coded) {
            ++out.twice;
            fault(QStringLiteral("%1 quarters' time for %2").arg(quarters).arg(coded),
                  firstUs + qint64(placed[k].at * 1e6 / ToneCode::kRate));
            continue;
        }
        if (quarters < 1)
            continue;
        double pace = quarterSamples;
        if (spacings.size() >= 3) {
            std::vector<double> recent(spacings.end() - std::min<size_t>(8, spacings.size()), spacings.end());
            std::nth_element(recent.begin(), recent.begin() + recent.size() / 2, recent.end());
            pace = recent[recent.size() / 2];
        }
        deviations[k] = (spacing / quarters - pace) * quarters / kPerMs;
        if (quarters == 1 && std::fabs(deviations[k]) <= 0.25)
            spacings.push_back(spacing);
    }
    // A step moves every edge after it; an edge placed a period off (a
    // codec smears the step of the tone) moves its two spacings both ways.
    for (size_t k = 1; k < placed.size(); ++k) {
        if (std::fabs(deviations[k]) <= 0.25)
            continue;
        if (k + 1 < placed.size() && std::fabs(deviations[k] + deviations[k + 1]) < 0.1) {
            ++k;
            continue;
        }
        ++out.steps;
        out.worstStepMs = std::max(out.worstStepMs, std::fabs(deviations[k]));
        fault(QStringLiteral("a step of %1 ms").arg(deviations[k], 0, 'f', 2),
              firstUs + qint64(placed[k].at * 1e6 / ToneCode::kRate));
    }
    return out;
}

} // namespace TonePhase
