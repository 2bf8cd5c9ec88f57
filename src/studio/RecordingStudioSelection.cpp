/*
 * Compares small RGB snapshots to find text that a mouse gesture has highlighted. observe() keeps
 * a short history; begin() takes one of its snapshots as the picture before the press, and end()
 * decides whether the release may have selected something. Later observe() calls run detect() on
 * that picture and the newest one: it marks the changed pixels near the gesture and has
 * tryColour() test the commonest new colours for line-shaped blocks holding text. Two agreeing
 * detections give a result and end the gesture. Pixel rows count downward, while StudioPoint and
 * StudioRect are fractions of the frame with y upward.
 */
#include "RecordingStudioSelection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace velmo {

namespace {

constexpr double snapshotTolerance = 1e-9;
// In seconds: the earlier picture should be at least beforeLead older than the press, and must not
// be more than oldestBefore older.
constexpr double beforeLead = 0.07;
constexpr double oldestBefore = 0.5;
constexpr double longestGesture = 15;
constexpr double earliestLook = 0.08;
constexpr double latestLook = 0.8;
// Shorter than the sample interval of 0.12 s, so the very next kept snapshot can already confirm a
// detection.
constexpr double confirmationGap = 0.1;
constexpr double agreement = 0.86;
constexpr int leastDragPixels = 7;

constexpr int changedDistance = 60;
constexpr int matchDistance = 48;
constexpr int inkDistance = 115;
constexpr int strongDistance = 70;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

int distance(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

double luminance(Rgb c)
{
    return (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
}

bool finiteInFrame(const StudioPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

// A snapshot's pixels by column and row.
struct Pixels {
    const std::uint8_t* data;
    int width;
    // Does no range check: x and y must lie inside the picture. The index is widened before
    // multiplying to avoid int overflow.
    Rgb at(int x, int y) const
    {
        const std::uint8_t* p = data + (qsizetype(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

bool contains(const StudioRect& r, const StudioPoint& p)
{
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

double overlapArea(const StudioRect& a, const StudioRect& b)
{
    const double w = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double h = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return w > 0 && h > 0 ? w * h : 0;
}

// Two detections agree when they found as many lines, each pair overlapping by most of the
// smaller one.
bool agree(const std::vector<StudioRect>& a, const std::vector<StudioRect>& b)
{
    if (a.size() != b.size())
        return false;
    // Lines are paired by index, so both lists need the order detect() sorts them into. Measured
    // against the smaller area, a line of 100 by 20 still agrees after growing to 130 by 20.
    for (size_t i = 0; i < a.size(); ++i) {
        const double smaller = std::min(a[i].size.width * a[i].size.height, b[i].size.width * b[i].size.height);
        const double overlap = overlapArea(a[i], b[i]);
        if (overlap <= 0 || overlap < agreement * smaller)
            return false;
    }
    return true;
}

struct Band {
    int left = 0;
    int right = 0; // inclusive
    int top = 0;
    int bottom = 0; // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

struct Candidate {
    std::vector<StudioRect> regions;
    // Highlighted pixels that were background before, summed over the lines; luminance is the sum
    // of their earlier luminances, which detect() divides by this count.
    qint64 highlight = 0;
    double luminance = 0;
};

struct Component {
    qint64 count = 0;
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
};

// Tries one highlight colour: the lines of text it newly covers inside the band.
std::optional<Candidate> tryColour(Rgb c, const Pixels& before, const Pixels& after, int w, int h, const Band& band,
                                   const std::vector<std::uint8_t>& changed, std::optional<StudioPoint> start,
                                   std::optional<StudioPoint> end)
{
    const int bw = band.width();
    const int bh = band.height();
    std::vector<std::uint8_t> mask(size_t(bw) * size_t(bh), 0);
    qint64 q = 0;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * size_t(bw) + size_t(x);
            if (changed[i] && distance(after.at(band.left + x, band.top + y), c) <= matchDistance) {
                mask[i] = 1;
                ++q;
            }
        }
    // Close the gaps that the letters leave in a highlighted row.
    for (int y = 0; y < bh; ++y) {
        std::uint8_t* row = mask.data() + size_t(y) * size_t(bw);
        int last = -1;
        for (int x = 0; x < bw; ++x) {
            if (!row[x])
                continue;
            // Bridges up to 12 unset pixels. Only rows are bridged, so lines with an empty row
            // between them stay apart.
            if (last >= 0 && x - last < 14)
                std::fill(row + last, row + x, std::uint8_t(1));
            last = x;
        }
    }

    Candidate candidate;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < bh; ++y0) {
        for (int x0 = 0; x0 < bw; ++x0) {
            if (!mask[size_t(y0) * size_t(bw) + size_t(x0)])
                continue;
            // The count starts at 0 because the first pixel is counted when popped. Pixels are
            // cleared as they are pushed, so none enters the stack twice.
            Component k{0, x0, x0, y0, y0};
            mask[size_t(y0) * size_t(bw) + size_t(x0)] = 0;
            stack.assign(1, {x0, y0});
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++k.count;
                k.minX = std::min(k.minX, x);
                k.maxX = std::max(k.maxX, x);
                k.minY = std::min(k.minY, y);
                k.maxY = std::max(k.maxY, y);
                const std::array<std::pair<int, int>, 4> next{{{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}};
                for (const auto& [nx, ny] : next) {
                    if (nx < 0 || ny < 0 || nx >= bw || ny >= bh)
                        continue;
                    std::uint8_t& m = mask[size_t(ny) * size_t(bw) + size_t(nx)];
                    if (m) {
                        m = 0;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            // Into snapshot pixels.
            const int minX = k.minX + band.left;
            const int maxX = k.maxX + band.left;
            const int minY = k.minY + band.top;
            const int maxY = k.maxY + band.top;
            const int cw = maxX - minX + 1;
            const int ch = maxY - minY + 1;
            const qint64 area = qint64(cw) * ch;
            // The shape of a line: wide, not too tall, mostly filled.
            if (cw < 10 || ch < 5 || ch > std::max(48, h / 12) || cw < ch / 2 || 100 * k.count < 76 * area)
                continue;
            // The colour must not run on above and below the line.
            qint64 samples = 0;
            qint64 matching = 0;
            // Looks 3 rows above and below, clamped to the picture, at every third column. Both
            // rows are pooled, so a colour that goes on at one side alone gives 50% and passes.
            for (int row : {std::max(minY - 3, 0), std::min(maxY + 3, h - 1)})
                for (int x = minX; x <= maxX; x += 3) {
                    ++samples;
                    if (distance(after.at(x, row), c) <= matchDistance)
                        ++matching;
                }
            if (100 * matching >= 65 * samples)
                continue;
            // The background the highlight replaced: the commonest earlier colour under it.
            std::unordered_map<int, qint64> backgrounds;
            for (int y = minY; y <= maxY; ++y)
                for (int x = minX; x <= maxX; ++x) {
                    // A component lies inside the band.
                    const bool didChange = changed[size_t(y - band.top) * size_t(bw) + size_t(x - band.left)] != 0;
                    if (didChange && distance(after.at(x, y), c) <= matchDistance) {
                        const Rgb b = before.at(x, y);
                        // Cells of 24 levels absorb small differences in shade. 255 / 24 is 10, so
                        // each part fits the key's 16 steps: white gives 10 * 256 + 10 * 16 + 10 =
                        // 2730.
                        ++backgrounds[(b.r / 24) * 256 + (b.g / 24) * 16 + b.b / 24];
                    }
                }
            int backgroundKey = -1;
            qint64 backgroundCount = 0;
            for (const auto& [key, count] : backgrounds)
                if (count > backgroundCount) {
                    backgroundKey = key;
                    backgroundCount = count;
                }
            if (backgroundKey < 0 || 100 * backgroundCount < 42 * area)
                continue;
            // Unpacks the key to the middle of its cell: 2730 becomes 252 in each channel.
            const Rgb bg{(backgroundKey / 256) * 24 + 12, ((backgroundKey / 16) % 16) * 24 + 12,
                         (backgroundKey % 16) * 24 + 12};
            // The text under the highlight, and how much of it still shows.
            qint64 ink = 0;
            qint64 visible = 0;
            qint64 hl = 0;
            double lum = 0;
            std::vector<std::uint8_t> textRows(size_t(ch), 0);
            std::vector<std::uint8_t> textColumns(size_t(cw), 0);
            for (int y = minY; y <= maxY; ++y)
                for (int x = minX; x <= maxX; ++x) {
                    const Rgb was = before.at(x, y);
                    const Rgb now = after.at(x, y);
                    // A pixel far from the old background counts as text, and as visible if it
                    // still stands out from the highlight. Luminance is summed over the other
                    // pixels only, so text does not shift the average.
                    if (distance(was, bg) > inkDistance) {
                        ++ink;
                        textRows[size_t(y - minY)] = 1;
                        textColumns[size_t(x - minX)] = 1;
                        if (distance(now, c) > inkDistance)
                            ++visible;
                    } else if (distance(now, c) <= matchDistance) {
                        ++hl;
                        lum += luminance(was);
                    }
                }
            const qint64 rows = std::count(textRows.begin(), textRows.end(), 1);
            const qint64 columns = std::count(textColumns.begin(), textColumns.end(), 1);
            // One text pixel in 70, but at least 7: a box of 40 by 12 needs 7, one of 200 by 20
            // needs 57.
            const bool enoughInk = area / 70 < 8 ? ink >= 7 : ink >= area / 70;
            // Text must not fill the box, must mostly show through the highlight and must spread
            // out: a box 20 tall needs text in 8 rows, as 2 * 7 + 5 is only 19.
            if (!enoughInk || 100 * ink >= 58 * area || 100 * visible < 62 * ink || rows < 3 || ch > 2 * rows + 5
                || columns < 4 || 100 * hl < 40 * area || hl <= 0)
                continue;
            // Turns rows from the top into y upward, with the origin at the lower edge. Rows 100
            // to 119 of 720 give 1 - 120 / 720 = 0.833 and a height of 0.028.
            candidate.regions.push_back(
                {{double(minX) / w, 1 - double(maxY + 1) / h}, {double(cw) / w, double(ch) / h}});
            candidate.highlight += hl;
            candidate.luminance += lum;
        }
    }

    if (candidate.regions.empty() || candidate.regions.size() > 12 || 100 * candidate.highlight < 38 * q)
        return std::nullopt;
    if (start && end) {
        // The gesture's ends must lie on the lines found, give or take a little.
        const double across = 0.035;
        const double up = double(std::max(10, h / 45)) / h;
        const auto onSome = [&](const StudioPoint& p) {
            return std::any_of(candidate.regions.begin(), candidate.regions.end(), [&](const StudioRect& r) {
                const StudioRect wide{{r.minX() - across, r.minY() - up},
                                      {r.size.width + 2 * across, r.size.height + 2 * up}};
                return contains(wide, p);
            });
        };
        if (!onSome(*start) || !onSome(*end))
            return std::nullopt;
    }
    return candidate;
}

} // namespace

std::optional<RecordingStudioSelection::Snapshot> RecordingStudioSelection::snapshot(const QImage& frame)
{
    const auto format = frame.format();
    if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0
        || (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_ARGB32
            && format != QImage::Format_RGB32))
        return std::nullopt;
    const qint64 width = frame.width();
    const qint64 height = frame.height();
    // Never scales up: 2560 by 1440 gives 0.5 and a snapshot of 1280 by 720. The minimum of one
    // pixel below keeps a very thin frame from losing a side.
    const double s = std::min(double(largestSnapshotSide) / double(std::max(width, height)), 1.0);
    Snapshot snap;
    snap.width = std::max(int(s * double(width)), 1);
    snap.height = std::max(int(s * double(height)), 1);
    snap.pixels.resize(qsizetype(snap.width) * snap.height * 3);
    std::vector<int> columns(size_t(snap.width));
    for (int j = 0; j < snap.width; ++j)
        columns[size_t(j)] = int(std::min(width * j / snap.width, width - 1));
    auto* out = reinterpret_cast<std::uint8_t*>(snap.pixels.data());
    for (int i = 0; i < snap.height; ++i) {
        const int row = int(std::min(height * i / snap.height, height - 1));
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(row));
        for (int j = 0; j < snap.width; ++j) {
            const QRgb p = line[columns[size_t(j)]];
            *out++ = std::uint8_t(qRed(p));
            *out++ = std::uint8_t(qGreen(p));
            *out++ = std::uint8_t(qBlue(p));
        }
    }
    return snap;
}

// Ends the gesture but keeps the history and the last sample time, so the next press still finds
// an earlier picture.
void RecordingStudioSelection::clear()
{
    m_gesture.reset();
    m_released.reset();
    m_candidate.reset();
}

void RecordingStudioSelection::begin(std::optional<StudioPoint> at, double time)
{
    clear();
    if ((at && !finiteInFrame(*at)) || !std::isfinite(time) || m_history.empty())
        return;
    // The picture from just before the press, unless it is all we have.
    const TimedSample* before = &m_history.back();
    // Searches newest first. With snapshots at 1.00, 1.12 and 1.24, a press at 1.28 needs one from
    // 1.21 or earlier and takes 1.12.
    for (auto it = m_history.rbegin(); it != m_history.rend(); ++it)
        if (it->time <= time - beforeLead) {
            before = &*it;
            break;
        }
    if (time - before->time > oldestBefore)
        return;
    m_gesture = Gesture{time, at, before->image};
}

void RecordingStudioSelection::end(std::optional<StudioPoint> at, double time, int clickCount, bool unmapped,
                                   bool dragged)
{
    if (!m_gesture || !std::isfinite(time) || time < m_gesture->began || time - m_gesture->began >= longestGesture) {
        clear();
        return;
    }
    if (!m_gesture->start || !at) {
        // Without positions the length cannot be measured, so both ends must be missing and the
        // gesture must be a drag or a multiple click.
        if (unmapped && !m_gesture->start && !at && (dragged || clickCount >= 2))
            m_released = Release{std::nullopt, time, clickCount, true};
        else
            clear();
        return;
    }
    if (!finiteInFrame(*at)) {
        clear();
        return;
    }
    // Measures the drag in snapshot pixels, the unit of leastDragPixels. On a snapshot 1280 wide,
    // a level drag needs about 0.0055 of the width; a double click needs none.
    const double dx = (at->x - m_gesture->start->x) * m_gesture->before.width;
    const double dy = (at->y - m_gesture->start->y) * m_gesture->before.height;
    if (clickCount >= 2 || std::hypot(dx, dy) >= leastDragPixels)
        m_released = Release{at, time, clickCount, false};
    else
        clear();
}

std::optional<RecordingStudioSelection::Result> RecordingStudioSelection::observe(Snapshot snapshot, double time)
{
    // Also refuses times that run backward. The first call passes because the last sample starts
    // at minus infinity.
    if (!std::isfinite(time) || time - m_lastSample < sampleInterval - snapshotTolerance)
        return std::nullopt;
    m_lastSample = time;
    m_history.push_back({time, std::move(snapshot)});
    while (m_history.size() > size_t(keptSnapshots))
        m_history.pop_front();
    if (!m_gesture || !m_released)
        return std::nullopt;
    // With a release at 2.00, a snapshot at 2.05 is too early, one at 2.17 can give the candidate
    // and one at 2.29 can confirm it. After 2.80 the gesture is given up.
    const double since = time - m_released->time;
    if (since > latestLook) {
        clear();
        return std::nullopt;
    }
    if (since < earliestLook)
        return std::nullopt;
    auto found = detect(m_gesture->before, m_history.back().image, m_gesture->start, m_released->point,
                        m_released->clicks, m_released->unmapped);
    // A miss discards the candidate, so the two agreeing detections must come from neighbouring
    // kept snapshots.
    if (!found) {
        m_candidate.reset();
        return std::nullopt;
    }
    if (m_candidate && agree(m_candidate->regions, found->regions) && time - m_candidateTime >= confirmationGap) {
        clear();
        return found;
    }
    m_candidate = std::move(found);
    m_candidateTime = time;
    return std::nullopt;
}

std::optional<RecordingStudioSelection::Result>
RecordingStudioSelection::detect(const Snapshot& before, const Snapshot& after, std::optional<StudioPoint> start,
                                 std::optional<StudioPoint> end, int clickCount, bool unmappedGesture)
{
    const int w = before.width;
    const int h = before.height;
    // Pixel reads are unchecked, so both snapshots must have the same size and exactly 3 bytes a
    // pixel.
    if (w < 32 || h < 32 || after.width != w || after.height != h || before.pixels.size() != qsizetype(w) * h * 3
        || after.pixels.size() != qsizetype(w) * h * 3)
        return std::nullopt;

    bool unmapped = false;
    int sx = 0, sy = 0, ex = 0, ey = 0;
    if (start && end) {
        if (!finiteInFrame(*start) || !finiteInFrame(*end))
            return std::nullopt;
        // Converts to pixels with rows downward: y 0.75 of 720 rows is row 180. A coordinate on
        // the far edge lands one past the last pixel, which the clamping of the band absorbs.
        sx = int(start->x * w);
        sy = int((1 - start->y) * h);
        ex = int(end->x * w);
        ey = int((1 - end->y) * h);
        if (clickCount <= 1 && std::hypot(ex - sx, ey - sy) < leastDragPixels)
            return std::nullopt;
    } else if (!start && !end && unmappedGesture) {
        unmapped = true;
    } else {
        return std::nullopt;
    }

    // Margins around the gesture: 25 rows and 64 columns at 1280 by 720, never under 16 and 30.
    const int mv = h >= 448 ? h / 28 : 16;
    const int mh = w >= 600 ? w / 20 : 30;
    Band band{0, w - 1, 0, h - 1};
    if (!unmapped) {
        // A drag along one line, or a double click, is searched near the pointer. A triple click
        // or a drag across lines can highlight far to either side, so the band then leaves out
        // only 1% at each edge.
        if (std::abs(ey - sy) < mv && clickCount <= 2) {
            band.left = std::max(std::min(sx, ex) - mh, 0);
            band.right = std::min(std::max(sx, ex) + mh, w - 1);
        } else {
            band.left = w / 100;
            band.right = w - 1 - w / 100;
        }
        band.top = std::max(std::min(sy, ey) - mv, 0);
        band.bottom = std::min(std::max(sy, ey) + mv, h - 1);
    }
    if (band.right <= band.left || band.bottom <= band.top)
        return std::nullopt;

    const Pixels was{reinterpret_cast<const std::uint8_t*>(before.pixels.constData()), w};
    const Pixels now{reinterpret_cast<const std::uint8_t*>(after.pixels.constData()), w};

    // A screen that changed all over (a scroll, a new window) is no selection.
    qint64 samples = 0;
    qint64 strong = 0;
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; x += 8) {
            ++samples;
            if (distance(was.at(x, y), now.at(x, y)) > strongDistance)
                ++strong;
        }
    // Judged over the whole picture, not the band, on every eighth pixel each way: 1280 by 720
    // gives 14400 samples, and 4032 strong changes are enough to stop.
    if (100 * strong >= 28 * samples)
        return std::nullopt;

    // The colours that newly appeared in the band, by 4-bit cell.
    std::vector<std::uint8_t> changed(size_t(band.width()) * size_t(band.height()), 0);
    std::array<qint64, 4096> census{};
    qint64 m = 0;
    for (int y = band.top; y <= band.bottom; ++y)
        for (int x = band.left; x <= band.right; ++x) {
            const Rgb a = now.at(x, y);
            if (distance(was.at(x, y), a) <= changedDistance)
                continue;
            changed[size_t(y - band.top) * size_t(band.width()) + size_t(x - band.left)] = 1;
            ++m;
            // The key packs the top 4 bits of each channel: (180, 215, 255) goes to 11 * 256 + 13
            // * 16 + 15 = 3039.
            ++census[size_t((a.r / 16) * 256 + (a.g / 16) * 16 + a.b / 16)];
        }
    if (m < 32)
        return std::nullopt;
    std::vector<std::pair<qint64, int>> colours;
    for (int key = 0; key < 4096; ++key)
        if (census[size_t(key)] > 0)
            colours.emplace_back(census[size_t(key)], key);
    const size_t tried = std::min<size_t>(colours.size(), 6);
    std::partial_sort(colours.begin(), colours.begin() + qsizetype(tried), colours.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });

    std::optional<Candidate> best;
    for (size_t i = 0; i < tried; ++i) {
        const auto [count, key] = colours[i];
        if (count < 24)
            continue;
        // The middle of the cell stands for its colours: 3039 becomes (184, 216, 248). Colours in
        // a cell are at most 24 from its middle, well within matchDistance.
        const Rgb c{(key / 256) * 16 + 8, ((key / 16) % 16) * 16 + 8, (key % 16) * 16 + 8};
        auto found =
            tryColour(c, was, now, w, h, band, changed, unmapped ? std::nullopt : start, unmapped ? std::nullopt : end);
        if (!found)
            continue;
        if (!best ? found->highlight > 0 : found->highlight > best->highlight)
            best = std::move(found);
    }
    if (!best)
        return std::nullopt;
    Result result;
    result.regions = std::move(best->regions);
    // With y upward, the larger minY is the higher line. agree() relies on this order to pair
    // lines.
    std::stable_sort(result.regions.begin(), result.regions.end(), [](const StudioRect& a, const StudioRect& b) {
        return a.minY() != b.minY() ? a.minY() > b.minY() : a.minX() < b.minX();
    });
    result.backgroundLuminance = best->luminance / double(std::max<qint64>(best->highlight, 1));
    return result;
}

} // namespace velmo
