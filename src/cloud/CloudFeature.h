#pragma once

#include "VelmoCloudController.h"

#include "common/Feature.h"

namespace velmo {

// Cloud sync in the shell: the periodic sync runs for the whole session.
class CloudFeature final : public Feature {
public:
    explicit CloudFeature(VelmoCloudController& controller) : m_controller(controller) {}

    void launch(bool) override { m_controller.start(); }
    void shutdown() override { m_controller.stop(); }

private:
    VelmoCloudController& m_controller;
};

} // namespace velmo
