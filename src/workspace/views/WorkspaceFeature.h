#pragma once

#include "common/Feature.h"

namespace velmo {

struct FeatureContext;

// The task list and the history in the shell: the Tasks page from the tray's menu, the
// application menu and Ctrl+Alt+T, the Completed page (Ctrl+4) and the search over everything
// (Ctrl+F). The dashboard builds their views itself.
class WorkspaceFeature final : public Feature {
public:
    explicit WorkspaceFeature(const FeatureContext& context);

    void launch(bool) override {}
    void shutdown() override {}
    std::vector<FeatureCommand> commands() const override;

    // Commits the edit in progress and shows the search sheet over the page that is open, or
    // over the Tasks page when the dashboard is closed.
    void searchEverything() const;

private:
    const FeatureContext& m_context;
};

} // namespace velmo
