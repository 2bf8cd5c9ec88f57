#pragma once

#include "ClipCopier.h"

#include "common/Feature.h"

#include <memory>

namespace velmo {

class AppStore;
class ClipboardService;
class PageViews;
class ViewContext;
struct FeatureContext;

// The clipboard history: it watches the clipboard once the workspace is usable, puts the
// Clipboard page on the dashboard, copies clips back for the page, Ctrl+1…9 on it and the
// unified search.
class ClipboardFeature final : public Feature {
public:
    // Watches the desktop's clipboard, or in an isolated workspace its private named one.
    explicit ClipboardFeature(const FeatureContext& context);
    ClipboardFeature(AppStore& store, bool isolated, PageViews& pages, ViewContext& views);
    // With a service of the caller's making.
    ClipboardFeature(std::unique_ptr<ClipboardService> service, AppStore& store, PageViews& pages, ViewContext& views);
    ~ClipboardFeature() override;

    void launch(bool workspaceUsable) override;
    void workspaceBecameUsable() override;
    void shutdown() override;
    // The Clipboard page from the tray item, its hot key and the menus; Ctrl+1…9 on the page
    // copy its first to ninth clip, in no menu.
    std::vector<FeatureCommand> commands() const override;

    ClipboardService& service() const { return *m_service; }
    ClipCopier& copier() { return m_copier; }

private:
    std::unique_ptr<ClipboardService> m_service;
    ViewContext& m_views;
    // The commands hand out runs that copy through it.
    mutable ClipCopier m_copier;
};

} // namespace velmo
