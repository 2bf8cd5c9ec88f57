#pragma once

#include "NotchEnvironment.h"
#include "NotchHoverState.h"
#include "NotchPresentation.h"
#include "NotchSlotSource.h"
#include "NotchStripActions.h"
#include "NotchWindow.h"

#include "platform/Scheduler.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace velmo {

class AppStore;
class ScreenGeometry;

// What the strip's window is made from: the store and the published state it shows, what its
// controls do, and the scheduler its clocks tick on.
struct NotchWindowContext {
    AppStore& store;
    NotchPresentation& presentation;
    NotchStripActions actions;
    Scheduler& scheduler;
    std::function<bool()> reduceMotion;
    // Whether the desktop shows through what the strip leaves transparent.
    std::function<bool()> desktopShowsThrough;
};

// The strip around the camera housing at the top of the screen: which screen it lives on,
// where the housing is, what sits left of it (the recording controls, the current reminder or
// the first pinned task) and right of it (the second pinned task or a pair of eyes following
// the pointer), and when it is shown. It publishes all of that through its presentation and
// places the strip's window.
//
// The shell is its only client: it hands over the features' slot sources (which give the
// reminder and the recording, and answer their controls), sets the other callbacks, writes
// whether the pinned tasks are hidden into the presentation, tells whether the dashboard is
// open and suspends hover reports meanwhile, and after each such change calls
// refreshWindows(). Geometry is in desktop coordinates (y up); the window gets the window
// system's.
class NotchController : public QObject {
    Q_OBJECT

public:
    using WindowFactory = std::function<std::unique_ptr<NotchWindow>(const NotchWindowContext&)>;

    // Without a window factory the strip is computed and published but drawn nowhere.
    explicit NotchController(AppStore& store, NotchEnvironment environment = {}, WindowFactory makeWindow = {},
                             QObject* parent = nullptr);
    ~NotchController() override;

    // The strip's camera area (or the eyes) was clicked: show or hide the pinned tasks.
    std::function<void()> onToggle;
    // The pointer entered (true) or left (false) the camera rectangle.
    std::function<void(bool)> onHoverChanged;
    // A pinned-task chip was clicked: unpin that task.
    std::function<void(const QUuid&)> onHidePinned;
    // The reminder chip was clicked: dismiss that reminder. This and the recording controls
    // reach every slot source unless replaced.
    std::function<void(const QString&)> onDismissReminder;
    std::function<void()> onPauseRecording;
    std::function<void()> onStopRecording;
    std::function<void()> onRestartRecording;

    // Adds what a feature shows in the leading slot. The source stays the caller's; one that
    // is destroyed drops out. Each of its changes refreshes the strip, and each refresh writes
    // the sources' reminder and recording into the presentation. Without any source the
    // presentation keeps what was written into it.
    void addSlotSource(NotchSlotSource* source);

    NotchPresentation& presentation() { return m_presentation; }
    const NotchPresentation& presentation() const { return m_presentation; }
    NotchWindow* window() const { return m_window.get(); }

    // The notch is on; cleared by hide().
    bool isShown() const { return m_isShown; }
    void setShown(bool shown) { m_isShown = shown; }
    // The dashboard is open: the strip steps aside unless it shows a reminder or a recording.
    bool dashboardVisible() const { return m_dashboardVisible; }
    void setDashboardVisible(bool visible) { m_dashboardVisible = visible; }
    NotchHoverState hoverState() const { return m_hoverState; }
    void setHoverState(NotchHoverState state) { m_hoverState = state; }

    // The camera rectangle of the last refresh; none before the first or without a screen.
    std::optional<QRectF> cameraScreenFrame() const { return m_cameraScreenFrame; }
    // The strip's frame while it is on the screen; none while it is away.
    std::optional<QRectF> stripScreenFrame() const { return m_stripScreenFrame; }
    // The frame of the screen the strip is on, which the eyes look across.
    std::optional<QRectF> eyeTrackingScreenFrame() const { return m_eyeTrackingScreenFrame; }
    // The observers and the motion watch are installed.
    bool isObserving() const { return !m_subscriptions.isEmpty(); }

    // Recomputes everything and shows, moves or hides the strip. Does nothing unless shown.
    virtual void refreshWindows();
    // Installs the observers once: store changes (one refresh for a burst), screens, the
    // active window, desktop switches, restacking, wake-up, the wish for reduced motion, and
    // pointer motion anywhere.
    virtual void observeEnvironment();
    // Takes the strip off the screen and stops observing.
    virtual void hide();
    // Moves the eyes toward a desktop point, or centres them when they must not follow.
    void updateEyes(QPointF point);
    // Follows the pointer: moves the eyes and reports entering and leaving the camera
    // rectangle (edges included) unless reports are suspended.
    void checkPointer();

Q_SIGNALS:
    // The strip appeared, moved, changed its width or went away.
    void stripScreenFrameChanged();

private:
    void setStripScreenFrame(const std::optional<QRectF>& frame);
    void forEachSlotSource(const std::function<void(NotchSlotSource&)>& action);
    void takeSlots();
    void scheduleRefresh();
    void stepAside();
    bool reducesMotion() const;

    AppStore& m_store;
    NotchEnvironment m_environment;
    ScreenGeometry& m_screens;
    Scheduler& m_scheduler;
    NotchPresentation m_presentation;
    std::unique_ptr<NotchWindow> m_window;

    bool m_isShown = false;
    bool m_dashboardVisible = false;
    NotchHoverState m_hoverState;
    std::optional<QRectF> m_cameraScreenFrame;
    std::optional<QRectF> m_eyeTrackingScreenFrame;
    std::optional<QRectF> m_cameraTrackingFrame;
    std::optional<QRectF> m_stripScreenFrame;

    QList<QPointer<NotchSlotSource>> m_slotSources;
    QList<QMetaObject::Connection> m_subscriptions;
    bool m_watchesMotion = false;
    ScheduledWork m_pendingRefresh;
};

} // namespace velmo
