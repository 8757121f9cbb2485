/*
 * Reads what a run's painted pictures and heard tone windows show: which picture begins the place
 * a start goes to, which picture names a cue's moment, when the picture moves on, and how far the
 * sound leads or lags the picture. Place's tests pick the new place's pictures for firstOfPlace,
 * cueMoment and movesOn, which scan [from, to) clamped to the vector. edgeLeads pairs each window
 * with the picture on screen then; soundAgainstPicture sorts those leads and backInStep searches
 * them.
 */
#include "runpictures.h"

#include <algorithm>
#include <cmath>

#include "tonephase.h"

namespace RunPictures {

bool Place::isNew(const Picture &p) const
{
    // A dark frame's pictures carry no number, so an unnumbered picture is new only when the frame
    // asked for is dark.
    if (p.frame == kUnnumbered)
        return askedDark;
    // The frame on screen at the start is left out even inside the reach, so a picture still
    // showing it is not taken for the new place.
    return p.frame >= askedFrame && p.frame <= askedFrame + reach && p.frame != onScreenFrame;
}

bool Place::isBefore(const Picture &p) const
{
    return p.frame == kUnnumbered ? !askedDark : p.frame < askedFrame;
}

long firstOfPlace(const std::vector<Picture> &pictures, size_t from, size_t to, const Place &place)
{
    for (size_t i = from; i < to && i < pictures.size(); ++i) {
        if (place.isNew(pictures[i]))
            return long(i);
    }
    return -1;
}

CueMoment cueMoment(const std::vector<Picture> &pictures, size_t from, size_t to, const Place &place,
                    int cueFrame, int lastFrame)
{
    CueMoment out;
    const long first = firstOfPlace(pictures, from, to, place);
    if (first < 0) {
        out.miss = QStringLiteral("no picture of the new place");
        return out;
    }
    // For example, cueFrame 100 with 104 the first frame at or after it records frame 104, leaves
    // at at -1 and reports frames 100 to 102 not painted.
    for (size_t i = size_t(first); i < to && i < pictures.size(); ++i) {
        const Picture &p = pictures[i];
        // The old place's pictures lie past where the run went.
        if (p.frame == kUnnumbered || p.frame < place.askedFrame || p.frame > lastFrame + 2 || p.frame < cueFrame)
            continue;
        out.frame = p.frame;
        // Only a picture close to the cue's frame names its moment.
        if (p.frame <= cueFrame + 2)
            out.at = p.at;
        else
            out.miss = QStringLiteral("frames %1 to %2 not painted, %3 came first")
                           .arg(cueFrame).arg(cueFrame + 2).arg(p.frame);
        return out;
    }
    // Every picture in range was skipped, so frame stays unnumbered.
    out.miss = QStringLiteral("no picture at or after frame %1").arg(cueFrame);
    return out;
}

long movesOn(const std::vector<Picture> &pictures, size_t from, size_t to, int pointFrame, int reach, qint64 paceUs)
{
    auto ofPlace = [&](const Picture &p) {
        return p.frame != kUnnumbered && p.frame > pointFrame && p.frame <= pointFrame + reach;
    };
    for (size_t i = from; i < to && i < pictures.size(); ++i) {
        if (!ofPlace(pictures[i]))
            continue;
        // Goes on: each later frame within paceUs of the one before.
        int frame = pictures[i].frame;
        qint64 at = pictures[i].at;
        // With paceUs 50000, frames 51, 52, 54 painted 40 ms apart return 51's index; a repeated
        // 52 or a 60 ms gap ends the run short of three frames.
        for (size_t j = i + 1; j < to && j < pictures.size() && frame < pictures[i].frame + 3; ++j) {
            const Picture &p = pictures[j];
            if (!ofPlace(p) || p.frame <= frame || p.at - at > paceUs)
                break;
            frame = p.frame;
            at = p.at;
        }
        if (frame >= pictures[i].frame + 3)
            return long(i);
    }
    return -1;
}

std::vector<EdgeLead> edgeLeads(const std::vector<SoundWindow> &windows, const std::vector<Picture> &pictures,
                                double fps, qint64 fromUs, qint64 toUs)
{
    std::vector<EdgeLead> leads;
    // Only a step from one quarter to the next counts, so last starts as silence and is reset to
    // it outside [fromUs, toUs].
    int last = ToneCode::kSilence;
    size_t next = 0;
    const Picture *shown = nullptr;
    for (const SoundWindow &w : windows) {
        if (w.at < fromUs || w.at > toUs) {
            last = ToneCode::kSilence;
            continue;
        }
        // next only moves forward, so one pass finds the latest numbered picture painted by each
        // window's time.
        for (; next < pictures.size() && pictures[next].us <= w.at; ++next) {
            if (pictures[next].us >= fromUs && pictures[next].frame != kUnnumbered)
                shown = &pictures[next];
        }
        if (shown && w.quarter >= 0 && last >= 0 && w.quarter == (last + 1) % ToneCode::kQuarters) {
            const double pictureMs = shown->frame * 1000.0 / fps + (w.at - shown->us) / 1000.0;
            // The tone's code comes round every 20 s: the turn nearest the picture.
            double edgeMs = w.quarter * double(ToneCode::kQuarterMs);
            // With a 20 s cycle, pictureMs 39990 against an edge at 0 ms moves the edge to 40000,
            // a lead of 10 ms.
            edgeMs += TonePhase::kCycleMs * std::round((pictureMs - edgeMs) / TonePhase::kCycleMs);
            leads.push_back({w.at, edgeMs - pictureMs});
        }
        // Unclear windows keep the quarter before them, so an edge straddled by them still counts.
        if (w.quarter != ToneCode::kUnclear)
            last = w.quarter;
    }
    return leads;
}

std::vector<double> soundAgainstPicture(const std::vector<SoundWindow> &windows, const std::vector<Picture> &pictures,
                                        double fps, qint64 fromUs, qint64 toUs)
{
    std::vector<double> out;
    for (const EdgeLead &e : edgeLeads(windows, pictures, fps, fromUs, toUs))
        out.push_back(e.lead);
    std::sort(out.begin(), out.end());
    return out;
}

BackInStep backInStep(const std::vector<SoundWindow> &windows, const std::vector<EdgeLead> &leads,
                      qint64 heardFromUs, qint64 eventUs, qint64 toUs, double stepMs)
{
    BackInStep out;
    // The first edge after the event from which every edge for a second is
    // in step.
    qint64 edgeAt = -1;
    for (size_t i = 0; i < leads.size() && edgeAt < 0; ++i) {
        if (leads[i].at < eventUs || leads[i].at > toUs || std::fabs(leads[i].lead) > stepMs)
            continue;
        bool holds = true;
        // Every lead within a second after the candidate must also be within stepMs, or the search
        // tries the next one.
        for (size_t j = i + 1; j < leads.size() && leads[j].at <= leads[i].at + 1000000; ++j)
            holds = holds && std::fabs(leads[j].lead) <= stepMs;
        if (holds)
            edgeAt = leads[i].at;
    }
    // Back from it while the tone goes on unbroken: a gap of 20 ms breaks
    // it, and so does a quarter that does not lead to the next (a jump).
    if (edgeAt >= 0) {
        out.inStepUs = edgeAt;
        qint64 lastTone = edgeAt;
        int lastQuarter = -1;
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (it->at > edgeAt)
                continue;
            if (lastTone - it->at > 20000)
                break;
            // Windows with no quarter do not move lastTone, so more than 20 ms of them breaks the
            // stretch.
            if (it->quarter < 0)
                continue;
            // Going back, each quarter must equal or precede the one after it.
            if (lastQuarter >= 0 && it->quarter != lastQuarter
                && (it->quarter + 1) % ToneCode::kQuarters != lastQuarter)
                break;
            lastTone = it->at;
            lastQuarter = it->quarter;
            // Each window stands for 5 ms of tone, so the stretch begins 5 ms before the earliest
            // window kept.
            out.inStepUs = it->at - 5000;
        }
        out.inStepUs = std::max(out.inStepUs, eventUs);
    }
    for (const SoundWindow &w : windows) {
        if (w.at < heardFromUs || w.at > toUs || w.quarter < 0)
            continue;
        out.heardMs += 5;
        // With no in-step edge found, all tone heard counts as out of step.
        if (out.inStepUs < 0 || w.at < out.inStepUs)
            out.outOfStepMs += 5;
    }
    return out;
}

} // namespace RunPictures
