#pragma once

#include "AppPage.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace velmo {

class ViewContext;

// A section of the Tasks page as its feature registers it: everything the toolbar, the notch
// header, the Tasks page, the View menu and the navigation know of it.
// Every member but the id has a default, so a record names only what it has.
struct WorkspaceSectionRecord {
    using Maker = std::function<QWidget*(ViewContext& views, QWidget* parent)>;

    WorkspaceSection id;
    // "Notes": the toolbar's label, the notch header's tab ("Show Notes" to a screen reader),
    // the menus' entries and the Tasks button's "Back to Notes".
    QString title = {};
    // The symbol of its toolbar button and compact tab.
    QString symbol = {};
    // Where it stands among the sections, lowest first, in every place that lists them.
    int order = 0;
    // The View menu's command that shows it (its id) and the keys that do so in every window
    // of Velmo; the View menu lists the sections and pages by these keys.
    QString command = {};
    QString shortcut = {};
    // Also listed beside the pages in the tray's menu and the application menu, under these
    // command ids; empty: not there.
    QString trayCommand = {};
    QString applicationMenuCommand = {};
    // Builds its content when it is first shown; none: a placeholder (the task list is the
    // page's own).
    Maker maker = {};
    // Puts the keyboard in the section after it was shown (the note being written); none: the
    // keyboard stays where it is.
    std::function<void()> takeKeyboard = {};
};

// The views a subsystem puts on the dashboard: the content of a page (Clipboard, Settings) and
// the sections of the Tasks page (Notes, Calendar, Recordings). The shell registers one maker
// per page; the dashboard asks for it when it builds the page and shows a placeholder for a
// page nobody registered.
class PageViews {
public:
    using Maker = WorkspaceSectionRecord::Maker;

    void setPage(AppPage page, Maker maker) { m_pages[page] = std::move(maker); }

    // Registers a section, or replaces the record of one with the same id (keeping the
    // content already given when the new record brings none).
    void addSection(WorkspaceSectionRecord record);
    // Gives a section its content, whether its record came already or comes later.
    void setSection(WorkspaceSection section, Maker maker);

    // The sections, in their order.
    const std::vector<WorkspaceSectionRecord>& sections() const { return m_sections; }
    // The record of `section`; null when none was registered.
    const WorkspaceSectionRecord* section(WorkspaceSection section) const;
    // The registered section saved as `name`; nothing for a name no feature registered.
    std::optional<WorkspaceSection> sectionNamed(const QString& name) const;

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
    // The section's content, parented to `parent`; null when its record brings none.
    QWidget* makeSection(WorkspaceSection section, ViewContext& views, QWidget* parent) const
    {
        const WorkspaceSectionRecord* record = this->section(section);
        return record && record->maker ? record->maker(views, parent) : nullptr;
    }

private:
    std::map<AppPage, Maker> m_pages;
    // In their order; one record per id.
    std::vector<WorkspaceSectionRecord> m_sections;
    // Content given before its section's record came.
    std::map<WorkspaceSection, Maker> m_waitingMakers;
    GuideMaker m_guide;
};

} // namespace velmo
