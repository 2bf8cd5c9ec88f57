/*
 * Connects the shell to the strip's controller. start() creates the controller and hands it the
 * shell's callbacks and the slot sources; the other calls are forwarded to it. Until start() has
 * run there is no controller, so those calls do nothing and the frame getters return no value.
 */
#include "NotchFeature.h"

#include "NotchPanel.h"

#include "notch/NotchController.h"
#include "ui/FeatureContext.h"

#include <utility>

namespace velmo {

NotchFeature::NotchFeature(const FeatureContext& context)
    : m_store(context.store)
    , m_makers(context.makers.get<Makers>())
{}

NotchFeature::~NotchFeature() = default;

void NotchFeature::start(const NotchEnvironment& environment, ShellActions actions,
                         const std::vector<NotchSlotSource*>& slotSources)
{
    m_controller = m_makers.notch ? m_makers.notch(m_store, environment)
                                  : std::make_unique<NotchController>(m_store, environment, NotchPanel::factory());
    // The controller is also the connection's context, so the callback is dropped along with it.
    // Connecting before the refresh below lets a frame change during that refresh reach the shell.
    if (actions.stripFrameChanged)
        QObject::connect(m_controller.get(), &NotchController::stripScreenFrameChanged, m_controller.get(),
                         std::move(actions.stripFrameChanged));
    m_controller->onToggle = std::move(actions.togglePins);
    // The leading slot shows what the features give, and its controls reach them.
    for (NotchSlotSource* source : slotSources)
        m_controller->addSlotSource(source);
    m_controller->refreshWindows();
    m_controller->onHidePinned = std::move(actions.hidePinned);
    // The shell's callback takes no argument, so the wrapper drops the hover flag. The wrapper
    // itself is never empty, hence the check inside it.
    m_controller->onHoverChanged = [hoverChanged = std::move(actions.hoverChanged)](bool) {
        if (hoverChanged)
            hoverChanged();
    };
}

void NotchFeature::show()
{
    if (!m_controller)
        return;
    m_controller->setShown(true);
    m_controller->observeEnvironment();
    m_controller->refreshWindows();
}

void NotchFeature::hide()
{
    if (m_controller)
        m_controller->hide();
}

void NotchFeature::refreshWindows()
{
    if (m_controller)
        m_controller->refreshWindows();
}

void NotchFeature::setDashboardVisible(bool visible)
{
    if (m_controller)
        m_controller->setDashboardVisible(visible);
}

void NotchFeature::setHoverSuspended(bool suspended)
{
    // An unchanged suspension returns early and so keeps the remembered isInside.
    if (!m_controller || m_controller->hoverState().isSuspended == suspended)
        return;
    // A real change, in either direction, also forgets that the pointer was inside.
    m_controller->setHoverState(NotchHoverState{false, suspended});
}

void NotchFeature::setPinsHidden(bool hidden)
{
    if (!m_controller)
        return;
    // The flag is written before the refresh so that the refresh sees it. The refresh runs even if
    // the flag was already set that way.
    m_controller->presentation().setInterfaceHidden(hidden);
    m_controller->refreshWindows();
}

std::optional<QRectF> NotchFeature::stripScreenFrame() const
{
    return m_controller ? m_controller->stripScreenFrame() : std::nullopt;
}

std::optional<QRectF> NotchFeature::cameraScreenFrame() const
{
    return m_controller ? m_controller->cameraScreenFrame() : std::nullopt;
}

} // namespace velmo
