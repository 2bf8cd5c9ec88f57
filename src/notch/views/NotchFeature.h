#pragma once

#include "common/Feature.h"
#include "ui/NotchStrip.h"

#include <functional>
#include <memory>

namespace velmo {

class AppStore;
class NotchController;
struct FeatureContext;

// The notch strip in the shell: it makes the strip's controller when the shell starts the
// strip, with the strip's window, and answers the shell through NotchStrip.
class NotchFeature final : public Feature, public NotchStrip {
public:
    // How the controller is made; an empty entry makes the real one, drawn in a NotchPanel.
    struct Makers {
        std::function<std::unique_ptr<NotchController>(AppStore&, const NotchEnvironment&)> notch;
    };

    explicit NotchFeature(const FeatureContext& context);
    ~NotchFeature() override;

    // The strip's controller; null until the shell started the strip.
    NotchController* controller() const { return m_controller.get(); }

    // The shell starts and hides the strip itself, around the other features.
    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override {}

    void start(const NotchEnvironment& environment, ShellActions actions,
               const std::vector<NotchSlotSource*>& slotSources) override;
    void show() override;
    void hide() override;
    void refreshWindows() override;
    void setDashboardVisible(bool visible) override;
    void setHoverSuspended(bool suspended) override;
    void setPinsHidden(bool hidden) override;
    std::optional<QRectF> cameraScreenFrame() const override;
    std::optional<QRectF> stripScreenFrame() const override;

private:
    AppStore& m_store;
    Makers m_makers;
    std::unique_ptr<NotchController> m_controller;
};

} // namespace velmo
