/*
 * Turns a project and a time into an output frame. The constructor filters and sorts events and
 * zooms, then planCamera sweeps over the zoom boundaries and stores a motion for each change of
 * target. After that a frame is a matter of lookups by time: effects gathers cursor, clicks,
 * highlights and the pose one frame earlier, pose gives the camera, and image passes both to the
 * frame renderer. The lookups rely on the lists staying in time order. Of the members held here,
 * the two cursor image caches change between frames, and the frame renderer keeps caches of its
 * own.
 */
#include "RecordingStudioProjectRenderer.h"

#include "platform/FileSystem.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

using Kind = RecordingStudioEvent::Kind;

// One thirtieth of a second, the step back to the previous pose, to the cursor trail and between
// the pan's taps. It is fixed, so blur does not depend on how far apart the requested times are.
constexpr double frameTime = 1.0 / 30;
// Shorter than the 0.8 the frame renderer allows, so this value is the one that ends a ripple in a
// project.
constexpr double rippleTime = 0.7;
constexpr double selectionFadeIn = 0.16;
constexpr double selectionFadeOut = 0.28;
constexpr double zoomOutAfterClick = 1.15;
constexpr double leastClickTransition = 0.15;
constexpr double manualPanPause = 1.1;
constexpr int panTaps = 9;

// A manual zoom does not count even if it carries a click time.
bool plannedClick(const RecordingStudioZoom& z)
{
    return z.automatic && z.clickTime.has_value();
}

// Where a zoom stops holding the camera: a planned click zoom at its hold, others at their end.
double effectiveEnd(const RecordingStudioZoom& z)
{
    return plannedClick(z) ? z.holdUntil.value_or(z.end) : z.end;
}

// Returns copies in time order. The sort is stable, so events with equal times keep their recorded
// order and lastAtOrBefore picks the one recorded last.
std::vector<RecordingStudioEvent> eventsOf(const std::vector<RecordingStudioEvent>& events, Kind kind, bool needPoint)
{
    std::vector<RecordingStudioEvent> found;
    for (const auto& e : events)
        if (e.kind == kind && (!needPoint || e.point))
            found.push_back(e);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return found;
}

// The last event at or before `time` of a list in time order.
const RecordingStudioEvent* lastAtOrBefore(const std::vector<RecordingStudioEvent>& events, double time)
{
    // The search needs the list sorted by time. A time before the first event gives null, and the
    // pointer refers into the caller's list.
    const auto after =
        std::upper_bound(events.begin(), events.end(), time, [](double t, const auto& e) { return t < e.time; });
    return after == events.begin() ? nullptr : &*std::prev(after);
}

} // namespace

// The project is moved into its member first, because the frame renderer's size is read from
// there; the header's declaration order guarantees it. The clamp keeps the conversion to int
// within range.
RecordingStudioProjectRenderer::RecordingStudioProjectRenderer(RecordingStudioProject project)
    : m_project(std::move(project))
    , m_renderer(QSize(int(std::clamp<qint64>(m_project.width, 0, 16384)),
                       int(std::clamp<qint64>(m_project.height, 0, 16384))))
{
    // Cursor events without a point are kept: they still name a cursor image, and the path
    // receives them as samples with no position.
    m_cursorEvents = eventsOf(m_project.events, Kind::cursor, false);
    std::vector<RecordingStudioCursorPath::Sample> samples;
    samples.reserve(m_cursorEvents.size());
    for (const auto& e : m_cursorEvents)
        samples.push_back({e.time, e.point});
    std::vector<RecordingStudioCursorPath::Sample> anchors;
    for (const auto& e : m_project.events)
        if (e.kind == Kind::click && e.point)
            anchors.push_back({e.time, e.point});
    m_cursor = RecordingStudioCursorPath(samples, anchors);

    // Switching automatic zooms off drops those alone; manual zooms stay.
    for (const auto& z : m_project.zooms)
        if (m_project.style.autoZoom || !z.automatic)
            m_zooms.push_back(z);
    // The order by start settles overlaps later: planCamera lets the last match win, and pose
    // searches the click zooms from the back. Both lists filled below inherit this order.
    std::stable_sort(m_zooms.begin(), m_zooms.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (const auto& z : m_zooms) {
        if (plannedClick(z))
            m_plannedClicks.push_back(z);
        if (!z.automatic)
            m_manualZooms.push_back(z);
    }
    // Must follow the loop above, since the plan reads both the zooms and the planned clicks.
    planCamera();
    m_clicks = eventsOf(m_project.events, Kind::click, true);
}

// Visits each moment at which the set of active zooms can change, picks the zoom that should hold
// the camera and records a transition when that choice differs from the one before.
void RecordingStudioProjectRenderer::planCamera()
{
    RecordingStudioMotion motion;
    std::vector<double> boundaries;
    for (const auto& z : m_zooms)
        boundaries.insert(boundaries.end(), {z.start, effectiveEnd(z), z.end});
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    std::optional<QUuid> previous;
    for (double y : boundaries) {
        const RecordingStudioZoom* manual = nullptr;
        const RecordingStudioZoom* selection = nullptr;
        const RecordingStudioZoom* any = nullptr;
        for (const auto& z : m_zooms) {
            // The end is excluded, so with zooms 2–4 and 4–6 just the second is active at 4. A
            // zoom of no length is never active.
            if (!(z.start <= y && y < effectiveEnd(z)))
                continue;
            // Later matches overwrite earlier ones, so among zooms of the same rank the one that
            // starts last wins.
            any = &z;
            if (!z.automatic)
                manual = &z;
            if (z.textSelection.value_or(false))
                selection = &z;
        }
        // A manual zoom wins over a selection zoom, which wins over the other automatic ones.
        const RecordingStudioZoom* target = manual ? manual : selection ? selection : any;
        // Targets are compared by ID. When a boundary leaves the same zoom in charge, no new
        // motion is started and the current one runs on.
        const std::optional<QUuid> id = target ? std::optional(target->id) : std::nullopt;
        if (id == previous)
            continue;
        previous = id;
        std::optional<double> duration;
        // The time is counted from this boundary, not from the zoom's start. For a click at 2.4,
        // taking over at 2.0 gives 0.4; taking over at 2.35, or after the click, gives the least
        // value of 0.15 instead of a jump.
        if (target && plannedClick(*target)) {
            // The zoom-in arrives exactly at the click.
            duration = std::max(*target->clickTime - y, leastClickTransition);
        } else if (!target) {
            // Returning to the full picture after a planned click has its own length. In other
            // cases the duration stays empty and the motion chooses.
            const bool afterClick = std::any_of(m_plannedClicks.begin(), m_plannedClicks.end(),
                                                [y](const auto& z) { return std::abs(effectiveEnd(z) - y) <= 1e-4; });
            if (afterClick)
                duration = zoomOutAfterClick;
        }
        if (target)
            motion.focus(StudioPoint{target->x, target->y}, target->scale, y, false, duration);
        else
            motion.focus(std::nullopt, 1, y, false, duration);
        // Stores a copy of the motion as it stands, so focus calls for later boundaries do not
        // alter poses at earlier times.
        m_transitions.emplace_back(y, motion);
    }
}

RecordingStudioProjectRenderer::Pose RecordingStudioProjectRenderer::pose(double time) const
{
    if (m_project.cameraOnly)
        return Pose::full();
    const double t = std::isfinite(time) ? time : 0;
    // Finds the last transition at or before the time. Before the first one the whole picture is
    // shown.
    const auto after = std::upper_bound(m_transitions.begin(), m_transitions.end(), t,
                                        [](double v, const auto& transition) { return v < transition.first; });
    const Pose base = after == m_transitions.begin() ? Pose::full() : std::prev(after)->second.pose(t);

    // Tests against the zoom's end, not its hold, so the pan goes on while the camera is already
    // moving out.
    const auto zoom = std::find_if(m_plannedClicks.rbegin(), m_plannedClicks.rend(),
                                   [t](const auto& z) { return z.start <= t && t < z.end; });
    if (zoom == m_plannedClicks.rend())
        return base;
    // A manual zoom, and a moment after it, is never panned.
    if (std::any_of(m_manualZooms.begin(), m_manualZooms.end(),
                    [t](const auto& z) { return z.start <= t && t < z.end + manualPanPause; }))
        return base;
    // At zoom 1 the picture fills the view and there is no room to pan. A zoom that is not a
    // number ends here too.
    if (!(base.zoom > 1))
        return base;

    // Lean towards where the pointer has been over the last nine frames.
    const double weight = std::min((base.zoom - 1) / 0.55, 1.0);
    double sumX = 0;
    double sumY = 0;
    for (int j = 0; j < panTaps; ++j) {
        // Close to the start several taps fall on time 0 and are each counted.
        const double v = std::max(t - j * frameTime, 0.0);
        const auto d = m_cursor.point(v, true);
        if (!d)
            continue; // a tap without a pointer still counts in the nine
        // A pointer 0.3 from the zoom's centre asks for 0.018, and from about 0.42 on the request
        // is capped at 0.025. Each tap adds a ninth of its request, so the sum is a running
        // average that evens out quick movements.
        sumX += std::clamp((d->x - zoom->x) * 0.06, -0.025, 0.025) / panTaps;
        sumY += std::clamp((d->y - zoom->y) * 0.06, -0.025, 0.025) / panTaps;
    }
    // Half the visible width. At zoom 2 the centre is held between 0.25 and 0.75, which keeps the
    // view inside the picture. The weight above grows with the zoom: 0.5 at 1.275 and the full 1
    // from 1.55.
    const double m = 0.5 / base.zoom;
    Pose panned = base;
    panned.center = {std::clamp(base.center.x + weight * sumX, m, 1 - m),
                     std::clamp(base.center.y + weight * sumY, m, 1 - m)};
    return panned;
}

std::optional<RecordingStudioProjectRenderer::CursorArtwork> RecordingStudioProjectRenderer::cursorArtwork(double time)
{
    if (!std::isfinite(time))
        return std::nullopt;
    const RecordingStudioEvent* event = lastAtOrBefore(m_cursorEvents, time);
    if (!event || !event->cursorAssetID || !m_project.cursorAssets)
        return std::nullopt;
    const QString& id = *event->cursorAssetID;
    const auto asset = m_project.cursorAssets->find(id);
    // An image that failed before is not read again for each frame.
    if (asset == m_project.cursorAssets->end() || m_missingCursorImages.contains(id))
        return std::nullopt;
    if (const auto cached = m_cursorImages.find(id); cached != m_cursorImages.end())
        return cached->second;

    // Only the capture's own image files are read, from inside the project folder.
    static const QRegularExpression name(QStringLiteral("^cursor-[0-9a-f]{64}\\.png$"));
    const QString& filename = asset->second.filename;
    const QString path = QDir(m_project.directoryPath()).filePath(filename);
    QImage image;
    // Read as any file of the folder is: a link or a FIFO in the image's place is no image
    // (the Studio folder itself was checked when the project was opened).
    QByteArray bytes;
    if (name.match(filename).hasMatch()) {
        try {
            // Reads through the real file system, whichever one the project was loaded with. A
            // file error leaves the bytes empty, and the image is then recorded as missing.
            bytes = FileSystem::real().readFile(path, largestCursorFileBytes);
        } catch (const FileError&) {
            bytes.clear();
        }
    }
    if (!bytes.isEmpty()) {
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        QImageReader reader(&file);
        // The size is taken from the header before decoding, so a small file declaring a huge
        // picture is refused without decoding it. An unknown size is refused too, and the decoded
        // image is measured once more.
        const QSize size = reader.size();
        const auto fits = [](QSize s) {
            return s.width() > 0 && s.height() > 0 && s.width() <= largestCursorSide && s.height() <= largestCursorSide;
        };
        if (fits(size) && reader.read(&image) && !fits(image.size()))
            image = {};
    }
    if (image.isNull()) {
        m_missingCursorImages.insert(id);
        return std::nullopt;
    }
    // Size and hot spot come from the project, not from the pixels. The image may have more pixels
    // than its nominal size, and the frame renderer scales between the two.
    CursorArtwork artwork{image.convertToFormat(QImage::Format_ARGB32_Premultiplied), asset->second.size,
                          asset->second.hotspot};
    m_cursorImages.emplace(id, artwork);
    return artwork;
}

RecordingStudioEffects RecordingStudioProjectRenderer::effects(double t)
{
    RecordingStudioEffects effects;
    if (m_project.cameraOnly)
        return effects;
    const RecordingStudioStyle& style = m_project.style;
    // At time 0 the earlier moment is 0 as well, so the first frame has neither trail nor camera
    // movement.
    const double before = std::max(t - frameTime, 0.0);

    if (style.cursorEnabled && !m_project.cursorEmbedded) {
        effects.cursor = m_cursor.point(t, style.smoothCursor);
        effects.cursorTrail = m_cursor.point(before, style.smoothCursor);
        effects.cursorSize = style.cursorScale;
        effects.cursorArtwork = cursorArtwork(t);
        // A take whose effects come afterwards has its real cursor images: without one, no
        // cursor at all rather than an arrow that was never there.
        if (m_project.effectsAppliedAfterRecording.value_or(false) && !effects.cursorArtwork) {
            effects.cursor.reset();
            effects.cursorTrail.reset();
        }
    }

    if (style.clickHighlights && std::isfinite(t)) {
        // The search starts a millionth early so that rounding cannot skip a click; the exact test
        // inside the loop then decides. The list holds just clicks with a point, which the
        // dereference below needs.
        auto first = std::lower_bound(m_clicks.begin(), m_clicks.end(), t - rippleTime - 1e-6,
                                      [](const auto& e, double v) { return e.time < v; });
        for (; first != m_clicks.end() && first->time <= t; ++first)
            if (t < first->time + rippleTime)
                effects.clicks.push_back({*first->point, t - first->time});
    }

    for (const auto& h : m_project.highlights) {
        if (!(h.start <= t && t < h.end))
            continue;
        const bool selection = h.kind == RecordingStudioHighlight::Kind::selection;
        // The style hides automatic text selections alone; a selection added by hand is still
        // shown.
        if (selection && h.automatic.value_or(false) && !style.highlightTextSelections())
            continue;
        // For a selection from 2 to 4 the factor is 0.5 at 2.08 and again at 3.86. One shorter
        // than 0.44 never becomes fully opaque: lasting 0.22, it peaks at 0.5.
        const double fade =
            selection ? std::clamp(std::min((t - h.start) / selectionFadeIn, (h.end - t) / selectionFadeOut), 0.0, 1.0)
                      : 1.0;
        effects.highlights.push_back(
            {{{h.x, h.y}, {h.width, h.height}}, h.opacity * fade, h.kind, h.backgroundLuminance});
    }

    effects.motionBlur = style.motionBlur ? 0.7 : 0;
    effects.previousPose = pose(before);
    return effects;
}

// For a camera-only project the caller passes the camera's picture as the screen, because the
// frame renderer takes its source from there and ignores the camera argument.
QImage RecordingStudioProjectRenderer::image(const QImage& screen, const std::optional<QImage>& camera, double time)
{
    const RecordingStudioEffects frameEffects = effects(time);
    return m_renderer.image(screen, camera, m_project.cameraOnly, m_project.style.frame, m_project.style.cameraCorner,
                            pose(time), frameEffects);
}

} // namespace velmo
