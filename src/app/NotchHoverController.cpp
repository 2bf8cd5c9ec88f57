#include "NotchHoverController.h"

#include "DashboardAuxiliaryWindows.h"
#include "VelmoPanel.h"

#include "platform/PointerMonitor.h"
#include "platform/ScreenGeometry.h"
#include "store/AppStore.h"
#include "ui/InPlaceConfirmation.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace velmo {

namespace {

QRectF grown(const QRectF& rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

} // namespace

NotchHoverController::NotchHoverController(AppStore& store, Scheduler& scheduler, ScreenGeometry& screens,
                                           PointerMonitor* motion, std::function<double()> mediaSeconds, Probe probe,
                                           QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_scheduler(scheduler)
    , m_screens(screens)
    , m_motion(motion)
    , m_mediaSeconds(std::move(mediaSeconds))
    , m_probe(std::move(probe))
{}

void NotchHoverController::start()
{
    m_polling = true;
    wake();
    if (m_motion)
        m_motionConnection = connect(m_motion, &PointerMonitor::moved, this, &NotchHoverController::wake);
}

void NotchHoverController::stop()
{
    m_polling = false;
    m_timer.cancel();
    disconnect(m_motionConnection);
}

void NotchHoverController::wake()
{
    if (!m_polling || m_timer.isScheduled())
        return;
    QPointer self(this);
    m_timer = m_scheduler.every(0.1, 0.025, [self] {
        if (self)
            self->tick();
    });
}

void NotchHoverController::tick()
{
    check();
    if (m_mayRest)
        m_timer.cancel();
}

void NotchHoverController::suppress()
{
    m_state.suppress();
    wake();
}

void NotchHoverController::dashboardOpened(bool fromHover)
{
    m_state.menuIsOpen = true;
    m_state.hoverSuppressed = false;
    m_state.dismissalArmed = fromHover;
    m_state.leaveStartedAt.reset();
}

void NotchHoverController::dashboardClosed(bool suppressHover)
{
    m_state.menuIsOpen = false;
    m_state.hoverSuppressed = suppressHover;
    m_state.dismissalArmed = false;
    m_state.leaveStartedAt.reset();
    wake();
}

void NotchHoverController::check()
{
    m_mayRest = false;
    if (!m_polling || m_probe.paused())
        return;
    const std::optional<QRectF> camera = m_probe.notchFrame();
    if (!camera)
        return;

    // Costs no round trip to the X server while the pointer has not moved.
    const QPointF pointer = m_screens.pointerLocation();
    const std::optional<quint64> serial =
        m_motion && m_motion->isMotionWatched() ? std::optional(m_motion->motionSerial()) : std::nullopt;
    const bool stillPointer = serial && serial == m_lastPointerMotion;
    m_lastPointerMotion = serial;
    const bool inNotch = desktopRectContains(grown(*camera, 1), pointer);
    bool isProtected = m_probe.dashboardProtected();

    bool inMenu = false;
    bool inPanel = false;
    const VelmoPanel* panel = m_probe.panel();
    const bool panelShown = panel && panel->isVisible();
    if (panelShown && m_probe.hoverOwnsPage()) {
        inPanel = desktopRectContains(grown(panel->frame(), 3), pointer);
        inMenu = inPanel;
        const bool colorPanel = m_probe.colorPanelInUse();
        bool hasAuxiliaryWindow = false;
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            if (!DashboardAuxiliaryWindows::contains(window, panel, colorPanel))
                continue;
            hasAuxiliaryWindow = true;
            const QRectF frame = m_screens.fromNative(QRectF(window->frameGeometry()));
            if (desktopRectContains(grown(frame, 6), pointer))
                inMenu = true;
        }
        if (hasAuxiliaryWindow)
            isProtected = true;
        else if (!isProtected)
            isProtected = QApplication::activeModalWidget() != nullptr || InPlaceConfirmation::isAskingIn(panel);
        // A button held down since a press in the dashboard is a drag the user is still making
        // (a scroll bar, a text selection): the panel stays until it is let go, as it would
        // while the system tracks a drag.
        if (!isProtected)
            isProtected = QApplication::mouseButtons() != Qt::NoButton;
    }

    const double now = m_mediaSeconds();
    const double dismissDelay = m_store.settings().current().hoverDismissDelay;
    const NotchInteractionState before = m_state;
    const NotchHoverAction action = m_state.observePointer(inNotch, inMenu, isProtected, now, dismissDelay);
    // The same check again, with the pointer where it is, would find the same: with the
    // dashboard closed and the pointer away from the notch only motion can open it (what
    // protects the panel counts only at the notch); with the dashboard open around the
    // pointer only motion can take the pointer out; open but not yet entered, only the
    // pointer coming in can arm it. Changes made elsewhere, and the panel's own moves and
    // resizes, wake the poll.
    const NotchInteractionState& after = m_state;
    const bool closedAway = !after.menuIsOpen && !after.hoverSuppressed && !inNotch && !panelShown;
    const bool openAround = after.menuIsOpen && after.dismissalArmed && inPanel;
    const bool openNotEntered = after.menuIsOpen && !after.dismissalArmed && !inNotch && !inMenu;
    m_mayRest = action == NotchHoverAction::none && after == before && stillPointer
                && (closedAway || openAround || openNotEntered);
    if (!m_mayRest)
        wake();
    switch (action) {
    case NotchHoverAction::open: Q_EMIT openRequested(); break;
    case NotchHoverAction::dismiss: Q_EMIT dismissRequested(); break;
    case NotchHoverAction::none: break;
    }
}

} // namespace velmo

#include "moc_NotchHoverController.cpp"
