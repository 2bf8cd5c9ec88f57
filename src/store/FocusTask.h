#pragma once

#include "common/Date.h"
#include "common/Json.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

// One completion of a task with the focused time credited to it.
struct CompletionRecord {
    QUuid id = QUuid::createUuid();
    Date queuedAt;
    std::optional<Date> startedAt;
    Date completedAt;
    double duration = 0;

    bool operator==(const CompletionRecord&) const = default;
};

struct FocusTask {
    QUuid id = QUuid::createUuid();
    QString title;
    Date createdAt;
    Date queuedAt;
    std::optional<Date> firstStartedAt;
    double accumulatedTime = 0;
    std::optional<qint64> estimateMinutes;
    std::vector<CompletionRecord> completions;
    std::optional<QUuid> sourceNoteID;

    bool operator==(const FocusTask&) const = default;

    // Whether the task's fields hold together: a title that is not blank, finite dates and
    // times, an estimate of 1 to 10,080 minutes when present, completions with distinct
    // identifiers and finite, non-negative durations. Archives and synced workspaces hold
    // only such tasks.
    bool isValid() const;

    // A task made now with the given title.
    static FocusTask make(const QString& title, Date now)
    {
        FocusTask task;
        task.title = title;
        task.createdAt = now;
        task.queuedAt = now;
        return task;
    }
};

void write(JsonWriter& out, const CompletionRecord& record);
void write(JsonWriter& out, const FocusTask& task);
Json toJson(const CompletionRecord& record);
Json toJson(const FocusTask& task);
CompletionRecord readCompletionRecord(const Json& value, DateForm dates);
FocusTask readFocusTask(const Json& value, DateForm dates);

} // namespace velmo
