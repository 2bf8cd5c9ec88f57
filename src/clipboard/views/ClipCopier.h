#pragma once

#include "ui/ClipCopying.h"

namespace velmo {

class AppStore;
class ClipboardService;
class ViewContext;
struct Clip;

// Puts clips back on the clipboard for the dashboard: a row of the Clipboard page, Ctrl+1…9
// on it, and a result of the unified search. A clip copied back closes the panel and gives
// the keyboard back to the application the user came from; one that cannot be written says
// so and the panel stays.
class ClipCopier final : public ClipCopying {
public:
    ClipCopier(ClipboardService& service, AppStore& store, ViewContext& views);

    // Says whether the clipboard took the clip.
    bool copy(const Clip& clip);
    // The clip the Clipboard page lists `number`th (from 1) under the saved search; nothing
    // when it lists fewer.
    void copyListed(int number);
    void copyClipBack(const QUuid& id) override;

    ClipboardService& service() const { return m_service; }

private:
    ClipboardService& m_service;
    AppStore& m_store;
    ViewContext& m_views;
};

} // namespace velmo
