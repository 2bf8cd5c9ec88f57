#pragma once

#include "ClipboardService.h"

#include "common/Feature.h"

namespace velmo {

// Clipboard capture in the shell: it watches the clipboard once the workspace is usable.
class ClipboardFeature final : public Feature {
public:
    explicit ClipboardFeature(ClipboardService& service) : m_service(service) {}

    void launch(bool workspaceUsable) override
    {
        if (workspaceUsable)
            m_service.start();
    }
    void workspaceBecameUsable() override { m_service.start(); }
    void shutdown() override { m_service.stop(); }

private:
    ClipboardService& m_service;
};

} // namespace velmo
