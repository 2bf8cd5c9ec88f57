#pragma once

#include "NotchInteractionState.h"

#include "platform/Scheduler.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

namespace velmo {

class AppStore;
class PointerMonitor;
class ScreenGeometry;
class VelmoPanel;

// The notch as a hover target: a 0.1-second pointer poll that asks for the dashboard when the
// pointer rests on the notch and for its dismissal once the pointer stayed away from the notch
// and the panel for the hover delay. The poll rests while the pointer is still and a check
// would change nothing (the dashboard closed and the pointer away from the notch; the
// dashboard open around the pointer; or open and not yet entered); motion, the panel moving
// and any change of the hover state wake it. Without a way to see motion it never rests.
class NotchHoverController final : public QObject {
    Q_OBJECT
public:
    // What the poll asks the shell each time it looks.
    struct Probe {
        // Hovering does nothing meanwhile (the guide is shown, a menu is open).
        std::function<bool()> paused;
        // The notch on the desktop; none without a notch strip.
        std::function<std::optional<QRectF>()> notchFrame;
        // The open dashboard has to stay open (a drag, a resize, an editor in use, …).
        std::function<bool()> dashboardProtected;
        // The dashboard's window, when made.
        std::function<const VelmoPanel*()> panel;
        // The page shown is one that hovering opens and closes (not the Clipboard).
        std::function<bool()> hoverOwnsPage;
        // The colour dialog belongs to the dashboard now.
        std::function<bool()> colorPanelInUse;
    };

    NotchHoverController(AppStore& store, Scheduler& scheduler, ScreenGeometry& screens, PointerMonitor* motion,
                         std::function<double()> mediaSeconds, Probe probe, QObject* parent = nullptr);

    const NotchInteractionState& state() const { return m_state; }
    // The poll runs between start and stop.
    void start();
    void stop();
    bool resting() const { return m_polling && !m_timer.isScheduled(); }
    void wake();
    // One look at the pointer.
    void check();

    // The dashboard was shown or hidden by something other than hovering: hovering does
    // nothing until the pointer has left the notch, the panel and every protected window.
    void suppress();
    // The dashboard opened on a page that hovering may close; opened by hovering, leaving it
    // dismisses it.
    void dashboardOpened(bool fromHover);
    // The dashboard was closed as its close button does; `suppressHover` holds hovering back
    // until the pointer has left.
    void dashboardClosed(bool suppressHover);
    void setTaskPinned(bool pinned) { m_state.isTaskPinned = pinned; }

Q_SIGNALS:
    void openRequested();
    void dismissRequested();

private:
    void tick();

    AppStore& m_store;
    Scheduler& m_scheduler;
    ScreenGeometry& m_screens;
    PointerMonitor* m_motion;
    std::function<double()> m_mediaSeconds;
    Probe m_probe;
    NotchInteractionState m_state;
    ScheduledWork m_timer;
    // Between start and stop; the timer itself may rest meanwhile.
    bool m_polling = false;
    // The last check found nothing that could change while the pointer stays still.
    bool m_mayRest = false;
    std::optional<quint64> m_lastPointerMotion;
    QMetaObject::Connection m_motionConnection;
};

} // namespace velmo
