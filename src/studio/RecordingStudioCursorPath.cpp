/*
 * Turns recorded pointer samples into a path that gives a position for any time, raw or smoothed.
 * The constructor merges samples and click anchors into one time-ordered list, then derives a
 * second list with the same length and times. point() picks one list and interpolates in it, so
 * both paths show and hide the pointer at the same moments.
 */
#include "RecordingStudioCursorPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmo {

double smootherstep(double u)
{
    // Comparisons with NaN are false, so clamp would let it through.
    if (std::isnan(u))
        u = 0;
    u = std::clamp(u, 0.0, 1.0);
    // Infinity has been clamped to 1 by now; 0.5 gives 0.125 × 4 = 0.5.
    return u * u * u * (u * (6 * u - 15) + 10);
}

namespace {

bool inFrame(const std::optional<StudioPoint>& p)
{
    const auto unit = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1; };
    return p && unit(p->x) && unit(p->y);
}

} // namespace

RecordingStudioCursorPath::RecordingStudioCursorPath(const std::vector<Sample>& samples,
                                                     const std::vector<Sample>& anchors)
{
    struct Entry {
        Sample sample;
        bool anchor;
    };
    std::vector<Entry> entries;
    std::vector<double> anchorTimes;
    const auto usableTime = [](double t) { return std::isfinite(t) && t >= 0; };
    for (const auto& s : samples)
        if (usableTime(s.time))
            entries.push_back({s, false});
    // An anchor without a usable point is dropped, whereas such a sample stays in the list as a
    // gap.
    for (const auto& a : anchors)
        if (usableTime(a.time) && inFrame(a.point)) {
            entries.push_back({a, true});
            anchorTimes.push_back(a.time);
        }
    // At equal times an anchor sorts last, because the merge below keeps the last entry of each
    // time.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.sample.time < b.sample.time || (a.sample.time == b.sample.time && !a.anchor && b.anchor);
    });
    for (const auto& e : entries) {
        Sample s{e.sample.time, inFrame(e.sample.point) ? e.sample.point : std::nullopt};
        if (!m_samples.empty() && m_samples.back().time == s.time)
            m_samples.back() = s;
        else
            m_samples.push_back(s);
    }
    std::sort(anchorTimes.begin(), anchorTimes.end());
    anchorTimes.erase(std::unique(anchorTimes.begin(), anchorTimes.end()), anchorTimes.end());
    m_filtered = m_samples;

    // Seconds to the closest anchor on either side; infinity without anchors, which eases to full
    // smoothing.
    const auto nearestAnchorDistance = [&](double t) {
        const auto it = std::lower_bound(anchorTimes.begin(), anchorTimes.end(), t);
        double best = std::numeric_limits<double>::infinity();
        if (it != anchorTimes.end())
            best = *it - t;
        if (it != anchorTimes.begin())
            best = std::min(best, t - *std::prev(it));
        return best;
    };

    const size_t n = m_samples.size();
    size_t runStart = 0;
    // Each run of present points at most maximumGap apart is smoothed alone, so positions never
    // blend across an absence. Its first and last samples keep their raw positions.
    while (runStart < n) {
        if (!m_samples[runStart].point) {
            ++runStart;
            continue;
        }
        size_t runEnd = runStart + 1; // one past the run's last sample
        while (runEnd < n && m_samples[runEnd].point
               && m_samples[runEnd].time - m_samples[runEnd - 1].time <= maximumGap)
            ++runEnd;
        for (size_t j = runStart + 1; j + 1 < runEnd; ++j) {
            const double tj = m_samples[j].time;
            if (std::binary_search(anchorTimes.begin(), anchorTimes.end(), tj))
                continue;
            double sw = 0, sx = 0, sy = 0;
            // Samples are ordered by time, so the window is a contiguous stretch around j.
            size_t k = j;
            // Averages read m_samples and write m_filtered, so smoothed values never feed later
            // ones. Sample j itself weighs 1, which keeps sw above zero; one 0.055 s away weighs
            // about 0.61.
            while (k > runStart && tj - m_samples[k - 1].time <= smoothingWindow)
                --k;
            for (; k < runEnd && m_samples[k].time - tj <= smoothingWindow; ++k) {
                const double d = (m_samples[k].time - tj) / smoothingSigma;
                const double w = std::exp(-0.5 * d * d);
                sw += w;
                sx += w * m_samples[k].point->x;
                sy += w * m_samples[k].point->y;
            }
            m_filtered[j].point = StudioPoint{sx / sw, sy / sw};
        }
        // Blends raw and smoothed by distance to the click: at 0 s purely raw, at 0.06 s halfway,
        // from 0.12 s purely smoothed.
        for (size_t i = runStart; i < runEnd; ++i) {
            const double e = smootherstep(nearestAnchorDistance(m_samples[i].time) / anchorEasing);
            const StudioPoint raw = *m_samples[i].point;
            const StudioPoint smooth = *m_filtered[i].point;
            m_filtered[i].point = StudioPoint{raw.x + (smooth.x - raw.x) * e, raw.y + (smooth.y - raw.y) * e};
        }
        runStart = runEnd;
    }
}

std::optional<StudioPoint> RecordingStudioCursorPath::point(double t, bool smoothed) const
{
    const auto& list = smoothed ? m_filtered : m_samples;
    if (!std::isfinite(t) || list.empty() || t < list.front().time)
        return std::nullopt;
    // The first sample later than t; the check against front() guarantees one before it.
    const auto after =
        std::upper_bound(list.begin(), list.end(), t, [](double time, const Sample& s) { return time < s.time; });
    const Sample& a = *std::prev(after);
    if (!a.point)
        return std::nullopt;
    if (after != list.end() && after->point) {
        const double span = after->time - a.time;
        if (span > 0 && span <= maximumGap) {
            const double f = std::clamp((t - a.time) / span, 0.0, 1.0);
            return StudioPoint{a.point->x + (after->point->x - a.point->x) * f,
                               a.point->y + (after->point->y - a.point->y) * f};
        }
    }
    // Without a close next point the last position holds for maximumGap, then the pointer
    // disappears.
    if (t - a.time <= maximumGap)
        return a.point;
    return std::nullopt;
}

} // namespace velmo
