#pragma once

#include <QString>

#include <optional>

namespace velmo {

// The dashboard's page.
enum class AppPage { clipboard, tasks, history, settings };

// The section shown by the Tasks page.
enum class WorkspaceSection { tasks, notes, calendar, recordings };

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
    switch (section) {
    case WorkspaceSection::tasks: return QStringLiteral("tasks");
    case WorkspaceSection::notes: return QStringLiteral("notes");
    case WorkspaceSection::calendar: return QStringLiteral("calendar");
    case WorkspaceSection::recordings: return QStringLiteral("recordings");
    }
    return {};
}

inline std::optional<WorkspaceSection> workspaceSection(const QString& raw)
{
    for (auto s :
         {WorkspaceSection::tasks, WorkspaceSection::notes, WorkspaceSection::calendar, WorkspaceSection::recordings})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

} // namespace velmo
