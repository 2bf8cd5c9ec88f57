/*
 * Builds workspace records with reproducible times and turns a whole workspace into the JSON state
 * of a state file. The sample functions derive their times from the one they are given, and
 * deletedTask and deletedNote wrap an existing record in a recovered item. SampleWorkspace gathers
 * such records in public fields for a test to fill, and state() writes out what they hold at that
 * moment. It does not check that a selected or pinned id belongs to one of the records.
 */
#pragma once

#include "store/Clip.h"
#include "store/FocusTask.h"
#include "store/Note.h"
#include "store/RecoveredItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmo::test {

// Small, valid workspace records for tests and benchmarks.
inline constexpr double sampleTime = 1'700'000'000.0;

inline FocusTask sampleTask(const QString& title, double at = sampleTime)
{
    FocusTask task = FocusTask::make(title, Date(at));
    // The same 60 seconds as the completion in sampleCompletedTask, so a completed task's total
    // agrees with its one record.
    task.accumulatedTime = 60;
    return task;
}

inline FocusTask sampleCompletedTask(const QString& title, double at = sampleTime)
{
    FocusTask task = sampleTask(title, at);
    CompletionRecord record;
    record.queuedAt = Date(at);
    record.startedAt = Date(at + 10);
    record.completedAt = Date(at + 70);
    // Equals the span between start and completion, 70 - 10 = 60; the ten seconds before the start
    // are waiting time and do not count.
    record.duration = 60;
    task.completions.push_back(record);
    return task;
}

inline Note sampleNote(const QString& title, const QString& body = QStringLiteral("Body"), double at = sampleTime)
{
    Note note;
    note.title = title;
    note.body = body;
    note.createdAt = Date(at);
    // One second after creation, so a mix-up of the two dates shows in a comparison.
    note.modifiedAt = Date(at + 1);
    return note;
}

// The item takes over the task's id and fills only `task`, as deletedNote fills only `note`. With
// the default times the deletion falls at +100 s, after the completion at +70 s.
inline RecoveredItem deletedTask(const FocusTask& task, double at = sampleTime + 100, qint64 index = 0)
{
    RecoveredItem item;
    item.id = task.id;
    item.deletedAt = Date(at);
    item.index = index;
    item.task = task;
    return item;
}

inline RecoveredItem deletedNote(const Note& note, double at = sampleTime + 100, qint64 index = 0)
{
    RecoveredItem item;
    item.id = note.id;
    item.deletedAt = Date(at);
    item.index = index;
    item.note = note;
    return item;
}

inline Clip sampleClip(const QString& text, double copiedAt = sampleTime)
{
    Clip clip;
    clip.kind = ClipKind::text;
    clip.text = text;
    clip.source = QStringLiteral("Editor");
    clip.copiedAt = Date(copiedAt);
    return clip;
}

// A workspace written as a state file, so tests can start a store with it.
struct SampleWorkspace {
    std::vector<FocusTask> tasks;
    std::vector<FocusTask> completedTasks;
    std::vector<Note> notes;
    std::vector<RecoveredItem> deletedItems;
    std::vector<Clip> clips; // images inline, as older state files held them
    std::vector<Idea> ideas;
    QString writingText;
    std::optional<QUuid> selectedNoteID;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;

    Json state() const
    {
        using namespace json;
        Json j = Json::object();
        j["version"] = 6;
        j["tasks"] = writeArray(tasks, [](const FocusTask& t) { return toJson(t); });
        j["ideas"] = writeArray(ideas, [](const Idea& i) { return toJson(i); });
        j["completedTasks"] = writeArray(completedTasks, [](const FocusTask& t) { return toJson(t); });
        j["clips"] = writeArray(clips, [](const Clip& c) { return toJson(c); });
        j["settings"] = Json::object();
        // An unset id leaves its key out of the object instead of writing a null; the text and the
        // arrays are written even when empty.
        if (pinnedTaskID)
            j["pinnedTaskID"] = fromUuid(*pinnedTaskID);
        if (secondPinnedTaskID)
            j["secondPinnedTaskID"] = fromUuid(*secondPinnedTaskID);
        j["writingText"] = fromString(writingText);
        j["notes"] = writeArray(notes, [](const Note& n) { return toJson(n); });
        if (selectedNoteID)
            j["selectedNoteID"] = fromUuid(*selectedNoteID);
        j["deletedItems"] = writeArray(deletedItems, [](const RecoveredItem& r) { return toJson(r); });
        return j;
    }
};

} // namespace velmo::test
