#pragma once

#include "AppPage.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace velmo {

class ViewContext;

// The views a subsystem puts on the dashboard: the content of a page (Clipboard, Settings) or
// of a section of the Tasks page (Notes, Calendar, Recordings). The shell registers one maker
// per page; the dashboard asks for it when it builds the page and shows a placeholder for a
// page nobody registered.
class PageViews {
public:
    using Maker = std::function<QWidget*(ViewContext& views, QWidget* parent)>;

    void setPage(AppPage page, Maker maker) { m_pages[page] = std::move(maker); }
    void setSection(WorkspaceSection section, Maker maker) { m_sections[section] = std::move(maker); }

    // The page's content, parented to `parent`; null when no subsystem provides it.
    QWidget* makePage(AppPage page, ViewContext& views, QWidget* parent) const
    {
        const auto found = m_pages.find(page);
        return found == m_pages.end() ? nullptr : found->second(views, parent);
    }
    // The quick start guide's content for a new guide window, starting at `initialStep` (a
    // step's number) or where the guide itself chooses; null when no subsystem provides it.
    using GuideMaker = std::function<QWidget*(ViewContext& views, std::optional<int> initialStep, QWidget* parent)>;
    void setGuide(GuideMaker maker) { m_guide = std::move(maker); }
    QWidget* makeGuide(ViewContext& views, std::optional<int> initialStep, QWidget* parent) const
    {
        return m_guide ? m_guide(views, initialStep, parent) : nullptr;
    }
    QWidget* makeSection(WorkspaceSection section, ViewContext& views, QWidget* parent) const
    {
        const auto found = m_sections.find(section);
        return found == m_sections.end() ? nullptr : found->second(views, parent);
    }

private:
    std::map<AppPage, Maker> m_pages;
    std::map<WorkspaceSection, Maker> m_sections;
    GuideMaker m_guide;
};

} // namespace velmo
