#pragma once

#include "ClipboardView.h"

#include "common/Feature.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

namespace velmo {

// The clipboard history on the dashboard: the Clipboard page.
class ClipboardPageFeature final : public Feature {
public:
    explicit ClipboardPageFeature(PageViews& pages)
    {
        pages.setPage(AppPage::clipboard, [](ViewContext& views, QWidget* parent) -> QWidget* {
            return new ClipboardView(views.store(), views, parent);
        });
    }

    void launch(bool /*workspaceUsable*/) override {}
    void shutdown() override {}
};

} // namespace velmo
