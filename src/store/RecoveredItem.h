#pragma once

#include "FocusTask.h"
#include "Note.h"

namespace velmo {

// An entry of the recently deleted list: a deleted task or note with its deletion time and
// former position.
struct RecoveredItem {
    QUuid id;
    Date deletedAt;
    qint64 index = 0;
    std::optional<FocusTask> task;
    std::optional<Note> note;

    bool operator==(const RecoveredItem&) const = default;

    // The task's stored title, else the note's display title, else "Deleted item".
    QString title() const;
};

void write(JsonWriter& out, const RecoveredItem& item);
Json toJson(const RecoveredItem& item);
RecoveredItem readRecoveredItem(const Json& value, DateForm dates);

// Undo record of a task deletion; never stored.
struct DeletedTask {
    FocusTask task;
    qint64 index = 0;
    bool wasActive = false;
    bool wasRunning = false;

    bool operator==(const DeletedTask&) const = default;
};

// Undo record of a note deletion; never stored.
struct DeletedNote {
    Note note;
    qint64 index = 0;
    bool wasSelected = false;
    std::optional<QUuid> selectionAfterDeletion;

    bool operator==(const DeletedNote&) const = default;
};

} // namespace velmo
