#include "VelmoCloudSnapshot.h"

#include "VelmoCloudError.h"

#include "common/JsonTreeBuilder.h"
#include "common/Sha256.h"

#include <QHash>
#include <QSet>

namespace velmo {

using namespace json;

namespace {

const QString cloudCopySuffix = QStringLiteral(" (cloud copy)");

// The canonical bytes of any value: keys sorted at every level, compact.
QByteArray canonicalBytes(const Json& value)
{
    try {
        const std::string text = sorted(value).dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
}

[[noreturn]] void invalid()
{
    throw VelmoCloudError(VelmoCloudError::Code::invalidData);
}

} // namespace

void write(JsonWriter& out, const VelmoCloudSnapshot& s)
{
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    out.beginObject();
    out.key("version");
    out.integer(s.version);
    out.key("tasks");
    writeList(out, s.tasks, each);
    out.key("completedTasks");
    writeList(out, s.completedTasks, each);
    out.key("notes");
    writeList(out, s.notes, each);
    if (s.pinnedTaskID) {
        out.key("pinnedTaskID");
        writeUuid(out, *s.pinnedTaskID);
    }
    if (s.secondPinnedTaskID) {
        out.key("secondPinnedTaskID");
        writeUuid(out, *s.secondPinnedTaskID);
    }
    out.key("taskPinEnabled");
    out.boolean(s.taskPinEnabled);
    out.key("deletedItems");
    writeList(out, s.deletedItems, each);
    out.endObject();
}

Json toJson(const VelmoCloudSnapshot& s)
{
    return tree([&](JsonWriter& w) { write(w, s); });
}

VelmoCloudSnapshot readVelmoCloudSnapshot(const Json& j)
{
    constexpr DateForm dates = DateForm::seconds;
    const auto task = [](const Json& e) { return readFocusTask(e, dates); };
    VelmoCloudSnapshot s;
    s.version = readInt(j, "version");
    s.tasks = readArray<FocusTask>(require(j, "tasks"), task);
    s.completedTasks = readArray<FocusTask>(require(j, "completedTasks"), task);
    s.notes = readArray<Note>(require(j, "notes"), [](const Json& e) { return readNote(e, dates); });
    s.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    s.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    s.taskPinEnabled = readBool(j, "taskPinEnabled");
    s.deletedItems =
        readArray<RecoveredItem>(require(j, "deletedItems"), [](const Json& e) { return readRecoveredItem(e, dates); });
    return s;
}

VelmoCloudSnapshot readVelmoCloudSnapshot(QByteArrayView bytes)
{
    try {
        return readVelmoCloudSnapshot(parse(bytes));
    } catch (const JsonError&) {
        invalid();
    }
}

void VelmoCloudSnapshot::validate() const
{
    if (version != 1)
        invalid();
    const qint64 items =
        qint64(tasks.size()) + qint64(completedTasks.size()) + qint64(notes.size()) + qint64(deletedItems.size());
    if (items > maximumItemCount)
        invalid();

    QSet<QUuid> activeIDs;
    QSet<QUuid> taskIDs;
    taskIDs.reserve(qsizetype(tasks.size() + completedTasks.size()));
    for (const FocusTask& task : tasks) {
        if (taskIDs.contains(task.id))
            invalid();
        taskIDs.insert(task.id);
        activeIDs.insert(task.id);
    }
    for (const FocusTask& task : completedTasks) {
        if (taskIDs.contains(task.id))
            invalid();
        taskIDs.insert(task.id);
    }

    QSet<QUuid> noteIDs;
    noteIDs.reserve(qsizetype(notes.size()));
    for (const Note& note : notes) {
        if (noteIDs.contains(note.id))
            invalid();
        noteIDs.insert(note.id);
    }

    for (const FocusTask& task : tasks)
        if (!task.isValid())
            invalid();
    for (const FocusTask& task : completedTasks)
        if (!task.isValid())
            invalid();

    QSet<QUuid> deletedIDs;
    deletedIDs.reserve(qsizetype(deletedItems.size()));
    for (const RecoveredItem& item : deletedItems) {
        if (deletedIDs.contains(item.id))
            invalid();
        deletedIDs.insert(item.id);
    }
    for (const RecoveredItem& item : deletedItems) {
        if (item.index < 0 || !item.deletedAt.isFinite())
            invalid();
        if (item.task.has_value() == item.note.has_value())
            invalid();
        if (item.task && (item.task->id != item.id || !item.task->isValid()))
            invalid();
        if (item.note && item.note->id != item.id)
            invalid();
    }

    if (pinnedTaskID && !activeIDs.contains(*pinnedTaskID))
        invalid();
    if (secondPinnedTaskID && (secondPinnedTaskID == pinnedTaskID || !activeIDs.contains(*secondPinnedTaskID)))
        invalid();

    if (encoded().size() > maximumEncodedSize)
        throw VelmoCloudError(VelmoCloudError::Code::tooLarge);
}

QByteArray VelmoCloudSnapshot::encoded() const
{
    return canonicalBytes(toJson(*this));
}

QString VelmoCloudSnapshot::fingerprint() const
{
    return sha256Hex(encoded());
}

VelmoCloudSnapshot VelmoCloudSnapshot::adding(const VelmoCloudSnapshot& cloud) const
{
    validate();
    cloud.validate();

    // The result starts as this snapshot; its version, pins and pin switch are kept.
    VelmoCloudSnapshot result = *this;

    // Notes: the cloud's unknown notes arrive as they are; a differing one becomes a copy.
    QHash<QUuid, size_t> noteIndex;
    noteIndex.reserve(qsizetype(result.notes.size() + cloud.notes.size()));
    for (size_t i = 0; i < result.notes.size(); ++i)
        noteIndex.insert(result.notes[i].id, i);
    QHash<QUuid, QUuid> copiedNoteIDs;
    for (const Note& note : cloud.notes) {
        const auto found = noteIndex.constFind(note.id);
        if (found == noteIndex.cend()) {
            noteIndex.insert(note.id, result.notes.size());
            result.notes.push_back(note);
            continue;
        }
        if (canonicalBytes(toJson(result.notes[*found])) == canonicalBytes(toJson(note)))
            continue;
        Note copy = note;
        copy.id = QUuid::createUuid();
        copy.title = note.displayTitle() + cloudCopySuffix;
        copiedNoteIDs.insert(note.id, copy.id);
        noteIndex.insert(copy.id, result.notes.size());
        result.notes.push_back(std::move(copy));
    }

    // Tasks: looked up among the result's active tasks, then its completed ones.
    struct Place {
        bool completed;
        size_t index;
    };
    QHash<QUuid, Place> taskIndex;
    taskIndex.reserve(qsizetype(result.tasks.size() + result.completedTasks.size() + cloud.tasks.size()
                                + cloud.completedTasks.size()));
    for (size_t i = 0; i < result.completedTasks.size(); ++i)
        taskIndex.insert(result.completedTasks[i].id, Place{true, i});
    for (size_t i = 0; i < result.tasks.size(); ++i)
        taskIndex.insert(result.tasks[i].id, Place{false, i});
    const auto mergeTask = [&](FocusTask task, bool completed) {
        if (task.sourceNoteID) {
            const auto mapped = copiedNoteIDs.constFind(*task.sourceNoteID);
            if (mapped != copiedNoteIDs.cend())
                task.sourceNoteID = *mapped;
        }
        std::vector<FocusTask>& list = completed ? result.completedTasks : result.tasks;
        const auto found = taskIndex.constFind(task.id);
        if (found != taskIndex.cend()) {
            const FocusTask& current =
                found->completed ? result.completedTasks[found->index] : result.tasks[found->index];
            if (found->completed == completed && canonicalBytes(toJson(current)) == canonicalBytes(toJson(task)))
                return;
            task.id = QUuid::createUuid();
            task.title += cloudCopySuffix;
        }
        taskIndex.insert(task.id, Place{completed, list.size()});
        list.push_back(std::move(task));
    };
    for (const FocusTask& task : cloud.tasks)
        mergeTask(task, false);
    for (const FocusTask& task : cloud.completedTasks)
        mergeTask(task, true);

    // Deleted items: dropped when the result still knows the item under that identifier.
    // A completed task does not count.
    QSet<QUuid> known;
    known.reserve(qsizetype(result.deletedItems.size() + result.tasks.size() + result.notes.size()));
    for (const RecoveredItem& item : result.deletedItems)
        known.insert(item.id);
    for (const FocusTask& task : result.tasks)
        known.insert(task.id);
    for (const Note& note : result.notes)
        known.insert(note.id);
    for (const RecoveredItem& item : cloud.deletedItems) {
        if (known.contains(item.id))
            continue;
        known.insert(item.id);
        result.deletedItems.push_back(item);
    }

    result.validate();
    return result;
}

} // namespace velmo
