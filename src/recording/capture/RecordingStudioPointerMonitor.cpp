/*
 * Feeds two streams into the caller's callbacks: a timer that samples position and cursor shape
 * through tick(), and a button hook whose events go through handle(). Both are bound to the
 * generation current when start() set them up, and stop() moves that number on, so a call that
 * arrives late does nothing. Presses and releases are paired through the stored press position and
 * the own-window flag, which both streams' shared stop() clears.
 */
#include "RecordingStudioPointerMonitor.h"

#include "recording/RecordingFramePoint.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace velmo {

namespace {

bool sameRect(const QRectF& a, const QRectF& b)
{
    // Exact: Qt's own comparison is fuzzy.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

RecordingStudioPointerMonitor::RecordingStudioPointerMonitor(PointerHooks& hooks, Scheduler& scheduler)
    : m_hooks(hooks)
    , m_scheduler(scheduler)
{}

RecordingStudioPointerMonitor::~RecordingStudioPointerMonitor()
{
    stop();
}

RecordingStudioPointerMonitor::Point RecordingStudioPointerMonitor::normalized(QPointF point, const QRectF& rect)
{
    return recordingFramePoint(point, rect);
}

void RecordingStudioPointerMonitor::start(std::optional<QRectF> frame, Callbacks callbacks)
{
    // Comes before the frame check, so a frame that is refused still ends the monitoring that was
    // running.
    stop();
    if (frame) {
        const QList<QRectF> screens = m_hooks.screenFrames();
        if (std::none_of(screens.begin(), screens.end(), [&](const QRectF& s) { return sameRect(s, *frame); }))
            return; // a whole display or nothing
    }
    // Read after stop() has raised it; a value taken earlier would make every tick and button
    // event look stale.
    const quint64 generation = m_generation;
    if (frame && (callbacks.onMove || callbacks.onCursor)) {
        // The first sample is taken here at once, before the repeating timer is set up.
        tick(generation, *frame, callbacks);
        m_movementTimer = m_scheduler.every(
            sampleInterval, 0, [this, generation, frame = *frame, callbacks] { tick(generation, frame, callbacks); });
    }
    using Kind = PointerHooks::EventKind;
    // Right releases are not asked for: only the left button has a gesture to end.
    m_monitor = m_hooks.install(PointerHooks::EventMask(Kind::leftDown | Kind::leftUp | Kind::rightDown),
                                [this, generation, frame, callbacks](const PointerButtonEvent& event) {
                                    handle(generation, frame, callbacks, event);
                                });
    // The change is acted on once the desktop has finished announcing it, unless the monitor
    // was stopped or started again meanwhile.
    m_displayObserver =
        QObject::connect(&m_hooks, &PointerHooks::screenParametersChanged, m_context.get(), [this, generation] {
            QMetaObject::invokeMethod(
                m_context.get(),
                [this, generation] {
                    if (generation == m_generation)
                        stop();
                },
                Qt::QueuedConnection);
        });
}

void RecordingStudioPointerMonitor::stop()
{
    // Disowns the closures of the earlier start, including a display change already queued, before
    // the timer and hooks are taken down.
    ++m_generation;
    m_selectionOrigin.reset();
    m_ownPress = false;
    m_movementTimer.cancel();
    if (m_monitor) {
        m_hooks.remove(*m_monitor);
        m_monitor.reset();
    }
    if (m_displayObserver) {
        QObject::disconnect(m_displayObserver);
        m_displayObserver = {};
    }
}

void RecordingStudioPointerMonitor::tick(quint64 generation, const QRectF& frame, const Callbacks& callbacks)
{
    if (generation != m_generation)
        return;
    const Point p = normalized(m_hooks.mouseLocation(), frame);
    if (callbacks.onMove)
        callbacks.onMove(p);
    if (callbacks.onCursor) {
        if (!p)
            callbacks.onCursor(std::nullopt, std::nullopt); // no cursor sampled outside the display
        else
            callbacks.onCursor(p, m_cursorSampler.sample(m_hooks.currentCursor()));
    }
}

void RecordingStudioPointerMonitor::handle(quint64 generation, const std::optional<QRectF>& frame,
                                           const Callbacks& callbacks, const PointerButtonEvent& event)
{
    if (generation != m_generation)
        return;
    // Where and when the button changed, when the hooks tell: by the time a busy main thread
    // hears of a press, the pointer can be halfway through the drag it began.
    const QPointF location = std::isfinite(event.location.x()) && std::isfinite(event.location.y())
                                 ? event.location
                                 : m_hooks.mouseLocation();
    // An event without a time stamp counts as happening now, and one stamped ahead of the clock is
    // held at zero, so the callbacks never get a negative age.
    const std::chrono::nanoseconds ago =
        event.time == std::chrono::steady_clock::time_point{}
            ? std::chrono::nanoseconds(0)
            : std::max(std::chrono::nanoseconds(0), std::chrono::steady_clock::now() - event.time);
    const Point p = frame ? normalized(location, *frame) : std::nullopt;
    // The flag is cleared by the release that uses it up, wherever that release lands, so the next
    // gesture is reported again.
    if (event.type == PointerButtonEvent::Type::leftUp && std::exchange(m_ownPress, false))
        return;
    // Releases skip this test: a drag that began on the desktop and ends over an own window still
    // has to end its gesture. A right press is dropped without setting the flag, as no release
    // follows to clear it.
    if (event.type != PointerButtonEvent::Type::leftUp && callbacks.isOwnWindow && callbacks.isOwnWindow(location)) {
        if (event.type == PointerButtonEvent::Type::leftDown) {
            m_ownPress = true;
            m_selectionOrigin.reset();
        }
        return;
    }
    if (event.type == PointerButtonEvent::Type::leftUp) {
        // Pressed at (100, 100), a release at (105, 105) is about 7.07 points away and counts as a
        // drag; one at (104, 105) is about 6.4 away and does not. Without a stored press it is
        // never a drag.
        const bool dragged =
            m_selectionOrigin
            && std::hypot(location.x() - m_selectionOrigin->x(), location.y() - m_selectionOrigin->y()) >= dragDistance;
        m_selectionOrigin.reset();
        if (callbacks.onSelectionEnded)
            callbacks.onSelectionEnded(p, event.clickCount, dragged, ago);
        return;
    }
    const bool left = event.type == PointerButtonEvent::Type::leftDown;
    // Stored before the display check below, so a press outside the display still gives its
    // release a distance to measure, even though onSelectionBegan is not called for it.
    if (left)
        m_selectionOrigin = location;
    if (!frame) {
        if (left && callbacks.onSelectionBegan)
            callbacks.onSelectionBegan(std::nullopt, ago);
        callbacks.onClick(std::nullopt, ago);
        return;
    }
    if (!p)
        return; // a press outside the display
    if (left && callbacks.onSelectionBegan)
        callbacks.onSelectionBegan(p, ago);
    // The cursor shape is sampled afresh at the press and reported before the click, rather than
    // leaving the click with the shape of the last timer tick.
    if (callbacks.onCursor)
        callbacks.onCursor(p, m_cursorSampler.sample(m_hooks.currentCursor()));
    callbacks.onClick(p, ago);
}

} // namespace velmo
