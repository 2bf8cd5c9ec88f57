#pragma once

#include "RecordingStudioCursorSampler.h"
#include "platform/PointerHooks.h"
#include "platform/Scheduler.h"

#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// Watches the pointer while a display is recorded: its position with the cursor shape 30 times
// a second, every click, and the start and end of selection gestures (left button pressed,
// then released). Points reach the callbacks normalised to the captured display (0…1, origin
// at the bottom-left, y upward); an absent point means the pointer is outside it or, for
// clicks and gestures, that no display was given. Main thread only; a change of the displays
// ends the monitoring.
class RecordingStudioPointerMonitor {
public:
    using Point = std::optional<QPointF>;
    struct Callbacks {
        std::function<void(Point)> onMove;
        // `ago`: how long before the call the button changed (a busy main thread hears of it late).
        std::function<void(Point, std::chrono::nanoseconds ago)> onClick; // required
        std::function<void(Point, std::chrono::nanoseconds ago)> onSelectionBegan;
        std::function<void(Point, int clickCount, bool dragged, std::chrono::nanoseconds ago)> onSelectionEnded;
        std::function<void(Point, std::optional<RecordingStudioCursorSnapshot>)> onCursor;
        // Whether a button changed over one of Velmo's own windows (a global point in the
        // hooks' coordinates). Such a press is not the recorded desktop's: the windows are
        // left out of its picture, and a click on "Stop & share" would zoom into empty
        // desktop. It is dropped, with its release; none drops nothing.
        std::function<bool(QPointF)> isOwnWindow;
    };

    // A release at least this far (in screen points) from its press ends a drag.
    static constexpr double dragDistance = 7;
    static constexpr double sampleInterval = 1.0 / 30;

    explicit RecordingStudioPointerMonitor(PointerHooks& hooks, Scheduler& scheduler = Scheduler::main());
    ~RecordingStudioPointerMonitor();
    RecordingStudioPointerMonitor(const RecordingStudioPointerMonitor&) = delete;
    RecordingStudioPointerMonitor& operator=(const RecordingStudioPointerMonitor&) = delete;

    // Monitors `frame`, a display's frame in global screen points (y upward), or the whole
    // desktop without positions when absent. A frame that is not exactly one display's frame
    // (a window's, say) monitors nothing.
    void start(std::optional<QRectF> frame, Callbacks callbacks);
    // Safe at any time, also when not started.
    void stop();

    // The point within `rect`, normalised; absent unless everything is finite, the rect has a
    // size and holds the point (its minimum edges count as inside, its maximum edges not).
    static Point normalized(QPointF point, const QRectF& rect);

    bool isSampling() const { return m_movementTimer.isScheduled(); }
    bool isMonitoring() const { return m_monitor.has_value(); }
    bool isObservingDisplays() const { return bool(m_displayObserver); }
    const RecordingStudioCursorSampler& cursorSampler() const { return m_cursorSampler; }

private:
    void tick(quint64 generation, const QRectF& frame, const Callbacks& callbacks);
    void handle(quint64 generation, const std::optional<QRectF>& frame, const Callbacks& callbacks,
                const PointerButtonEvent& event);

    PointerHooks& m_hooks;
    Scheduler& m_scheduler;
    quint64 m_generation = 0;
    std::optional<PointerHooks::Token> m_monitor;
    ScheduledWork m_movementTimer;
    QMetaObject::Connection m_displayObserver;
    std::optional<QPointF> m_selectionOrigin;
    // The left button went down over Velmo's own window: its release is dropped too.
    bool m_ownPress = false;
    RecordingStudioCursorSampler m_cursorSampler;
    // Queued work dies with it, so nothing runs after the monitor is gone.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace velmo
