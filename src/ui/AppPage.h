#pragma once

#include <QLatin1StringView>
#include <QString>

namespace velmo {

// The dashboard's page. A closed list: the pages are the shell's own, and the features fill
// them (PageViews::setPage).
enum class AppPage { clipboard, tasks, history, settings };

// A section of the Tasks page, known by its saved name ("notes"). The sections the page shows are
// the records the features register (PageViews::addSection); the constants below are the
// sections Velmo has, for the code that names one.
class WorkspaceSection {
public:
    // The task list, the section the page opens on when nothing else was chosen.
    constexpr WorkspaceSection() : m_name("tasks") {}
    constexpr explicit WorkspaceSection(QLatin1StringView name) : m_name(name) {}

    // The saved name, as "state.json" keeps it.
    constexpr QLatin1StringView name() const { return m_name; }

    static const WorkspaceSection tasks;
    static const WorkspaceSection notes;
    static const WorkspaceSection calendar;
    static const WorkspaceSection recordings;

    friend bool operator==(WorkspaceSection a, WorkspaceSection b) { return a.m_name == b.m_name; }
    friend bool operator!=(WorkspaceSection a, WorkspaceSection b) { return !(a == b); }
    friend bool operator<(WorkspaceSection a, WorkspaceSection b) { return a.m_name < b.m_name; }

private:
    QLatin1StringView m_name;
};

inline constexpr WorkspaceSection WorkspaceSection::tasks{QLatin1StringView("tasks")};
inline constexpr WorkspaceSection WorkspaceSection::notes{QLatin1StringView("notes")};
inline constexpr WorkspaceSection WorkspaceSection::calendar{QLatin1StringView("calendar")};
inline constexpr WorkspaceSection WorkspaceSection::recordings{QLatin1StringView("recordings")};

inline QString rawValue(AppPage page)
{
    switch (page) {
    case AppPage::clipboard: return QStringLiteral("clipboard");
    case AppPage::tasks: return QStringLiteral("tasks");
    case AppPage::history: return QStringLiteral("history");
    case AppPage::settings: return QStringLiteral("settings");
    }
    return {};
}

inline QString rawValue(WorkspaceSection section)
{
    return QString(section.name());
}

} // namespace velmo
