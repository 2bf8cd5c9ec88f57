/*
 * Turns the store, the slot sources and the screen geometry into published state and a window
 * frame. Store changes are gathered by scheduleRefresh(), while desktop events and slot sources
 * call refreshWindows() directly; it recomputes the strip, writes the presentation and then places
 * the window. Pointer motion takes the shorter path through checkPointer(), which relies on the
 * camera and screen frames stored by the last refresh. The notch has to be set as shown before a
 * refresh, which otherwise only takes the slots, and hide() ends both the showing and the
 * observing.
 */
#include "NotchController.h"

#include "NotchCameraArea.h"
#include "NotchSlotSource.h"
#include "NotchSlotWidths.h"
#include "NotchStripGeometry.h"

#include "platform/DesktopAppearance.h"
#include "platform/DesktopCompositing.h"
#include "platform/PointerMonitor.h"
#include "platform/ScreenEvents.h"
#include "platform/ScreenGeometry.h"
#include "platform/SystemEvents.h"
#include "platform/WindowManagerEvents.h"
#include "store/AppStore.h"

#include <QPointer>

namespace velmo {

namespace {

// A window that draws nothing, for a controller made without one.
class NoNotchWindow final : public NotchWindow {
public:
    void setFrame(const QRect&) override {}
    void orderFront() override {}
    void orderOut() override {}
    void setCameraTrackingFrame(const QRectF&) override {}
};

} // namespace

// m_screens and m_scheduler are bound from m_environment, not from the parameter, which has been
// moved from by then. Members are initialised in the order of their declaration, so m_environment
// must stay declared above both. What they refer to must outlive the controller.
NotchController::NotchController(AppStore& store, NotchEnvironment environment, WindowFactory makeWindow,
                                 QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_environment(std::move(environment))
    , m_screens(m_environment.screens ? *m_environment.screens : ScreenGeometry::system())
    , m_scheduler(m_environment.scheduler ? *m_environment.scheduler : Scheduler::main())
{
    // The leading slot's controls reach every slot source unless the client answers them.
    onDismissReminder = [this](const QString& id) {
        forEachSlotSource([&id](NotchSlotSource& source) { source.dismissReminder(id); });
    };
    onPauseRecording = [this] { forEachSlotSource([](NotchSlotSource& source) { source.pauseRecording(); }); };
    onStopRecording = [this] { forEachSlotSource([](NotchSlotSource& source) { source.stopRecording(); }); };
    onRestartRecording = [this] { forEachSlotSource([](NotchSlotSource& source) { source.restartRecording(); }); };

    // The closures handed out hold the controller weakly: they do nothing once it is gone,
    // and nothing for a callback that is not set.
    QPointer self(this);
    // The callbacks are looked up when a control is used, not copied here, so a client may set or
    // replace them after construction.
    NotchStripActions actions;
    actions.toggle = [self] {
        if (self && self->onToggle)
            self->onToggle();
    };
    actions.hidePinned = [self](const QUuid& id) {
        if (self && self->onHidePinned)
            self->onHidePinned(id);
    };
    actions.dismissReminder = [self](const QString& id) {
        if (self && self->onDismissReminder)
            self->onDismissReminder(id);
    };
    actions.pauseRecording = [self] {
        if (self && self->onPauseRecording)
            self->onPauseRecording();
    };
    actions.stopRecording = [self] {
        if (self && self->onStopRecording)
            self->onStopRecording();
    };
    actions.restartRecording = [self] {
        if (self && self->onRestartRecording)
            self->onRestartRecording();
    };
    std::function<bool()> showsThrough = m_environment.desktopShowsThrough;
    if (!showsThrough)
        showsThrough = &DesktopCompositing::isActive;
    // The context refers to m_presentation instead of copying it. m_window is declared after
    // m_presentation and so is destroyed before it, which keeps that reference valid for the
    // window's whole life.
    const NotchWindowContext context{m_store,
                                     m_presentation,
                                     actions,
                                     m_scheduler,
                                     [self] { return self && self->reducesMotion(); },
                                     std::move(showsThrough)};
    m_window = makeWindow ? makeWindow(context) : nullptr;
    // Covers a missing factory as well as one that returns null. From here on m_window is set, and
    // the other methods use it without a check.
    if (!m_window)
        m_window = std::make_unique<NoNotchWindow>();
    m_window->onPointerActivity = [self] {
        if (self)
            self->checkPointer();
    };
}

NotchController::~NotchController()
{
    // The monitor belongs to the environment and lives on, so the watch this controller switched
    // on is switched off again. After hide() the flag is already false and nothing is done twice.
    if (m_watchesMotion && m_environment.pointerMonitor)
        m_environment.pointerMonitor->setMotionWatched(false);
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
}

bool NotchController::reducesMotion() const
{
    return m_environment.reduceMotion && m_environment.reduceMotion();
}

void NotchController::addSlotSource(NotchSlotSource* source)
{
    // A source added twice would be connected twice and cause two refreshes for each of its
    // changes.
    if (!source || m_slotSources.contains(source))
        return;
    m_slotSources.append(source);
    connect(source, &NotchSlotSource::slotsChanged, this, &NotchController::refreshWindows);
}

void NotchController::forEachSlotSource(const std::function<void(NotchSlotSource&)>& action)
{
    // A copy: an action may add a source or delete one.
    const QList<QPointer<NotchSlotSource>> sources = m_slotSources;
    for (const QPointer<NotchSlotSource>& source : sources) {
        // The copied pointers are cleared too when their source is deleted, so one that an earlier
        // action destroyed is skipped here.
        if (source)
            action(*source);
    }
}

void NotchController::takeSlots()
{
    // A destroyed source leaves a null entry behind, so the list does not become empty again: once
    // the last source is gone, the reminder and the recording are cleared, not kept.
    if (m_slotSources.isEmpty())
        return;
    const Date now = m_store.now();
    std::optional<NotchReminder> reminder;
    std::optional<NotchRecordingStatus> recording;
    for (const QPointer<NotchSlotSource>& source : std::as_const(m_slotSources)) {
        if (!source)
            continue;
        // The source added first wins. The two slots are filled independently, so the reminder may
        // come from one source and the recording from another.
        if (!reminder)
            reminder = source->reminder(now);
        if (!recording)
            recording = source->recording();
    }
    m_presentation.setReminder(reminder);
    m_presentation.setRecording(recording);
}

void NotchController::refreshWindows()
{
    // Asked at every refresh, so that a reminder's time is worded for the present.
    takeSlots();
    if (!m_isShown)
        return;

    const auto screen = NotchCameraArea::stripScreen(m_screens.screens(), m_screens.mainScreen());
    if (!screen) {
        // Dropping both frames stops checkPointer() from testing the pointer against a screen that
        // is gone.
        m_cameraScreenFrame.reset();
        m_eyeTrackingScreenFrame.reset();
        stepAside();
        return;
    }
    m_eyeTrackingScreenFrame = screen->frame;
    const std::vector<FocusTask> pins = m_store.tasks().pinned();
    const Settings& settings = m_store.settings().current();
    const NotchTaskTextLayout& text = m_environment.textLayout;
    const auto& reminder = m_presentation.reminder();
    const bool recording = m_presentation.recording().has_value();

    // The leading slot: the recording controls, else the reminder, else the first pin. The
    // first pin is measured even while the pins are hidden; showsTask then zeroes it.
    bool showsTask = false;
    double leadingWidth = 0;
    if (recording) {
        showsTask = true;
        leadingWidth = NotchSlotWidths::recordingControls;
    } else if (reminder) {
        showsTask = true;
        leadingWidth = NotchSlotWidths::reminder(reminder->title, reminder->time, text);
    } else {
        showsTask = !m_presentation.interfaceHidden() && !pins.empty();
        leadingWidth =
            NotchSlotWidths::task(pins.empty() ? std::nullopt : std::optional(pins[0]), settings.showElapsed, text);
    }
    // A reminder or a recording takes the place of the pins, so the second one gets no width
    // either.
    const double secondWidth =
        (reminder || recording || pins.size() < 2) ? 0 : NotchSlotWidths::task(pins[1], settings.showElapsed, text);

    const NotchCameraArea camera = NotchCameraArea::of(*screen);
    // Stored before the dashboard test below, so that the rectangle stays current even while the
    // strip steps aside.
    m_cameraScreenFrame = camera.rect;

    // With the dashboard open the strip steps aside, unless it has news for the user.
    if (m_dashboardVisible && !reminder && !recording) {
        stepAside();
        return;
    }

    // The eyes need exactly one pinned task, and they count it even while the pins are hidden; a
    // second pin would claim the same side.
    const bool showsEyes = settings.showNotchEyes && !reminder && !recording && pins.size() == 1;
    const NotchStripGeometry geometry(camera.rect, leadingWidth, camera.availableLeft, showsTask, secondWidth,
                                      camera.availableRight, showsEyes);
    const QRectF frame = geometry.frame;
    const QRectF integral = NotchStripGeometry::integral(frame);

    m_presentation.setTaskWidth(geometry.taskWidth);
    m_presentation.setSecondTaskWidth(geometry.secondTaskWidth);
    m_presentation.setEyesWidth(geometry.eyesWidth);
    m_presentation.setStripVisible(true);
    m_presentation.setCameraWidth(camera.rect.width());
    m_presentation.setStripHeight(camera.rect.height());
    // The window gets the integral rectangle while the strip keeps its exact frame, and the insets
    // carry the difference: if the frame starts at 600.4 and the window at 600, the content is set
    // in by 0.4.
    m_presentation.setLeadingInset(frame.x() - integral.x());
    m_presentation.setTopInset((integral.y() + integral.height()) - (frame.y() + frame.height()));

    m_window->setFrame(m_screens.toNative(integral).toRect());
    // The housing inside the window, whose coordinates grow downwards from its top edge.
    const QRectF tracking(camera.rect.x() - integral.x(),
                          (integral.y() + integral.height()) - (camera.rect.y() + camera.rect.height()),
                          camera.rect.width(), camera.rect.height());
    // Empty before the first placement, so the first rectangle is sent in any case. It is kept
    // across hide(), because the window remains the same object.
    if (tracking != m_cameraTrackingFrame) {
        m_cameraTrackingFrame = tracking;
        m_window->setCameraTrackingFrame(tracking);
    }
    m_window->orderFront();
    setStripScreenFrame(integral);
    // The layout can change under a resting pointer, so the eyes are aimed again without waiting
    // for motion. This has to follow the setters above, since updateEyes() reads the visibility,
    // the eyes' width and the screen frame.
    updateEyes(m_screens.pointerLocation());
}

// Unlike hide(), this leaves m_isShown and the observers alone, so a later refresh can bring the
// strip back.
void NotchController::stepAside()
{
    m_presentation.setStripVisible(false);
    m_window->orderOut();
    setStripScreenFrame(std::nullopt);
}

void NotchController::setStripScreenFrame(const std::optional<QRectF>& frame)
{
    if (frame == m_stripScreenFrame)
        return;
    // Stored before the signal, so that a slot asking for stripScreenFrame() gets the new value.
    m_stripScreenFrame = frame;
    Q_EMIT stripScreenFrameChanged();
}

void NotchController::updateEyes(QPointF point)
{
    if (m_isShown && m_presentation.stripVisible() && !m_dashboardVisible && m_presentation.eyesWidth() > 0
        && m_eyeTrackingScreenFrame && !reducesMotion()) {
        m_presentation.eyeTracking().follow(point, *m_eyeTrackingScreenFrame);
        return;
    }
    // Without this the pupils would stay at their last offset once following ends, for example
    // when reduced motion is switched on.
    if (!m_presentation.eyeTracking().offsets().isZero())
        m_presentation.eyeTracking().setOffsets({});
}

void NotchController::checkPointer()
{
    if (!m_isShown || m_dashboardVisible || !m_cameraScreenFrame)
        return;
    const QPointF p = m_screens.pointerLocation();
    // Comes before the suspension test, so the eyes keep following while hover reports are
    // suspended.
    updateEyes(p);
    const QRectF& camera = *m_cameraScreenFrame;
    const bool inside = camera.x() <= p.x() && p.x() <= camera.x() + camera.width() && camera.y() <= p.y()
                        && p.y() <= camera.y() + camera.height();
    // While suspended, isInside is left as it was. Unless the client changes it, a pointer that
    // entered meanwhile and is still inside is reported at the first check afterwards, and one
    // that entered and left again is not.
    if (m_hoverState.isSuspended || inside == m_hoverState.isInside)
        return;
    // Written before the callback, so that a check made from within it sees no change and does not
    // report the same crossing again.
    m_hoverState.isInside = inside;
    if (onHoverChanged)
        onHoverChanged(inside);
}

void NotchController::scheduleRefresh()
{
    // A burst of store changes refreshes once, after the changes are all in.
    if (m_pendingRefresh.isScheduled())
        return;
    m_pendingRefresh = m_scheduler.after(0, [this] {
        // Cleared first, so that a store change made during the refresh can schedule another one.
        m_pendingRefresh = ScheduledWork();
        refreshWindows();
    });
}

void NotchController::observeEnvironment()
{
    // The list of connections doubles as the mark that observing is on; hide() clears it, after
    // which the observers can be installed anew.
    if (!m_subscriptions.isEmpty())
        return;
    // Every published property of the store: any change may change what the strip shows.
    const auto subscribe = [this](auto* source, auto... changes) {
        (m_subscriptions.append(connect(source, changes, this, &NotchController::scheduleRefresh)), ...);
    };
    subscribe(&m_store.tasks(), &TaskStore::changed, &TaskStore::ideasChanged, &TaskStore::activeIDChanged,
              &TaskStore::pinnedIDChanged, &TaskStore::secondPinnedIDChanged, &TaskStore::isRunningChanged);
    subscribe(&m_store.history(), &HistoryStore::changed);
    subscribe(&m_store.clips(), &ClipStore::changed);
    subscribe(&m_store.settings(), &SettingsStore::changed);
    subscribe(&m_store.notes(), &NoteStore::changed, &NoteStore::selectedIDChanged, &NoteStore::writingTextChanged);
    subscribe(&m_store, &AppStore::deletedItemsChanged, &AppStore::lastErrorChanged,
              &AppStore::recoveryRequiredChanged);
    const auto refresh = [this] { refreshWindows(); };
    if (ScreenEvents* screens = m_environment.screenEvents)
        m_subscriptions.append(connect(screens, &ScreenEvents::screensChanged, this, refresh));
    // These matter even when no width or position has changed: a refresh that shows the strip
    // orders its window to the front again.
    if (WindowManagerEvents* windows = m_environment.windowManagerEvents) {
        m_subscriptions.append(connect(windows, &WindowManagerEvents::activeWindowChanged, this, refresh));
        m_subscriptions.append(connect(windows, &WindowManagerEvents::currentDesktopChanged, this, refresh));
        m_subscriptions.append(connect(windows, &WindowManagerEvents::stackingChanged, this, refresh));
    }
    if (SystemEvents* system = m_environment.systemEvents)
        m_subscriptions.append(connect(system, &SystemEvents::didWake, this, refresh));
    if (DesktopAppearance* appearance = m_environment.appearance)
        m_subscriptions.append(connect(appearance, &DesktopAppearance::animationsEnabledChanged, this, refresh));
    if (PointerMonitor* pointer = m_environment.pointerMonitor) {
        m_subscriptions.append(connect(pointer, &PointerMonitor::moved, this, &NotchController::checkPointer));
        pointer->setMotionWatched(true);
        m_watchesMotion = true;
    }
}

void NotchController::hide()
{
    m_isShown = false;
    m_presentation.setStripVisible(false);
    // Reset without a report. If the pointer is still in the camera rectangle when the notch is
    // shown again, the next check reports it as entering.
    m_hoverState.isInside = false;
    m_window->orderOut();
    setStripScreenFrame(std::nullopt);
    if (m_watchesMotion && m_environment.pointerMonitor)
        m_environment.pointerMonitor->setMotionWatched(false);
    m_watchesMotion = false;
    // The slot sources' connections are not in this list. Their changes still reach
    // refreshWindows(), which then updates the reminder and the recording and stops there.
    for (const QMetaObject::Connection& connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    m_pendingRefresh.cancel();
}

} // namespace velmo

#include "moc_NotchController.cpp"
