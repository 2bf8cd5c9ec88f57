/*
 * Encodes, decodes, checks and merges workspace snapshots. Decoding looks only at the JSON's
 * shape; the rules on identifiers, pins, counts and size are applied by validatedEncoding(), which
 * also returns the bytes it measured. Size checks, fingerprints and the comparisons in adding()
 * all rest on the canonical encoding, so equal content gives equal bytes. A merge validates both
 * inputs and then its own result.
 */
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
    return canonicalDump(value);
}

[[noreturn]] void invalid()
{
    throw VelmoCloudError(VelmoCloudError::Code::invalidData);
}

} // namespace

// Also feeds toJson(), which builds its tree from these same calls. The key order here has no
// effect on encoded(), where keys are sorted.
void write(JsonWriter& out, const VelmoCloudSnapshot& s)
{
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    const SyncedWorkspace& w = s.workspace;
    out.beginObject();
    out.key("version");
    out.integer(s.version);
    out.key("tasks");
    writeList(out, w.tasks, each);
    out.key("completedTasks");
    writeList(out, w.completedTasks, each);
    out.key("notes");
    writeList(out, w.notes, each);
    // An unset pin is left out altogether, which matches the optional reads in
    // readVelmoCloudSnapshot() and gives "no pin" a single form in the fingerprint.
    if (w.pinnedTaskID) {
        out.key("pinnedTaskID");
        writeUuid(out, *w.pinnedTaskID);
    }
    if (w.secondPinnedTaskID) {
        out.key("secondPinnedTaskID");
        writeUuid(out, *w.secondPinnedTaskID);
    }
    out.key("taskPinEnabled");
    out.boolean(w.taskPinEnabled);
    out.key("deletedItems");
    writeList(out, w.deletedItems, each);
    out.endObject();
}

Json toJson(const VelmoCloudSnapshot& s)
{
    return tree([&](JsonWriter& w) { write(w, s); });
}

// Checks shape, not rules: a snapshot with version 2 or a repeated identifier is read without
// complaint and fails only in validate().
VelmoCloudSnapshot readVelmoCloudSnapshot(const Json& j)
{
    constexpr DateForm dates = DateForm::seconds;
    const auto task = [](const Json& e) { return readFocusTask(e, dates); };
    VelmoCloudSnapshot s;
    s.version = readInt(j, "version");
    SyncedWorkspace& w = s.workspace;
    w.tasks = readArray<FocusTask>(require(j, "tasks"), task);
    w.completedTasks = readArray<FocusTask>(require(j, "completedTasks"), task);
    w.notes = readArray<Note>(require(j, "notes"), [](const Json& e) { return readNote(e, dates); });
    w.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    w.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    w.taskPinEnabled = readBool(j, "taskPinEnabled");
    w.deletedItems =
        readArray<RecoveredItem>(require(j, "deletedItems"), [](const Json& e) { return readRecoveredItem(e, dates); });
    return s;
}

// Unlike the overload above, reports undecodable input as invalidData, so callers holding raw
// bytes deal with one error type.
VelmoCloudSnapshot readVelmoCloudSnapshot(QByteArrayView bytes)
{
    try {
        return readVelmoCloudSnapshot(parse(bytes));
    } catch (const JsonError&) {
        invalid();
    }
}

// Does the whole encoding for the size check and drops the bytes; a caller that needs them can use
// validatedEncoding() and encode once.
void VelmoCloudSnapshot::validate() const
{
    validatedEncoding();
}

// The first broken rule decides the error. Encoding comes last because it is the costly step, so a
// snapshot that is both inconsistent and too big reports invalidData, not tooLarge.
QByteArray VelmoCloudSnapshot::validatedEncoding() const
{
    const SyncedWorkspace& w = workspace;
    if (version != 1)
        invalid();
    // The limit covers the four lists together, and a total exactly at the limit passes.
    const qint64 items = qint64(w.tasks.size()) + qint64(w.completedTasks.size()) + qint64(w.notes.size())
                         + qint64(w.deletedItems.size());
    if (items > maximumItemCount)
        invalid();

    // Two sets, because identifiers must be unique across active and completed tasks, while a pin
    // may refer only to an active one.
    QSet<QUuid> activeIDs;
    QSet<QUuid> taskIDs;
    taskIDs.reserve(qsizetype(w.tasks.size() + w.completedTasks.size()));
    for (const FocusTask& task : w.tasks) {
        if (taskIDs.contains(task.id))
            invalid();
        taskIDs.insert(task.id);
        activeIDs.insert(task.id);
    }
    for (const FocusTask& task : w.completedTasks) {
        if (taskIDs.contains(task.id))
            invalid();
        taskIDs.insert(task.id);
    }

    // Notes have their own set, so a note may share an identifier with a task.
    QSet<QUuid> noteIDs;
    noteIDs.reserve(qsizetype(w.notes.size()));
    for (const Note& note : w.notes) {
        if (noteIDs.contains(note.id))
            invalid();
        noteIDs.insert(note.id);
    }

    for (const FocusTask& task : w.tasks)
        if (!task.isValid())
            invalid();
    for (const FocusTask& task : w.completedTasks)
        if (!task.isValid())
            invalid();

    // Deleted items are compared only with one another here; an identifier may be both deleted and
    // in a live list.
    QSet<QUuid> deletedIDs;
    deletedIDs.reserve(qsizetype(w.deletedItems.size()));
    for (const RecoveredItem& item : w.deletedItems) {
        if (deletedIDs.contains(item.id))
            invalid();
        deletedIDs.insert(item.id);
    }
    for (const RecoveredItem& item : w.deletedItems) {
        if (item.index < 0 || !item.deletedAt.isFinite())
            invalid();
        // Exactly one of the two must be present: the test is equal, and so fails, both when an
        // item has neither and when it has both.
        if (item.task.has_value() == item.note.has_value())
            invalid();
        if (item.task && (item.task->id != item.id || !item.task->isValid()))
            invalid();
        if (item.note && item.note->id != item.id)
            invalid();
    }

    // A pin left on a task that has since been completed or deleted makes the whole snapshot
    // invalid.
    if (w.pinnedTaskID && !activeIDs.contains(*w.pinnedTaskID))
        invalid();
    // A second pin without a first is accepted, since a set optional never equals an empty one;
    // two pins on one task are not.
    if (w.secondPinnedTaskID && (w.secondPinnedTaskID == w.pinnedTaskID || !activeIDs.contains(*w.secondPinnedTaskID)))
        invalid();

    QByteArray bytes = encoded();
    if (bytes.size() > maximumEncodedSize)
        throw VelmoCloudError(VelmoCloudError::Code::tooLarge);
    return bytes;
}

// Does not validate, so it also works for a snapshot that breaks the rules.
QByteArray VelmoCloudSnapshot::encoded() const
{
    return canonicalBytes(toJson(*this));
}

QString VelmoCloudSnapshot::fingerprint() const
{
    return fingerprint(encoded());
}

// Saves a second encoding when the bytes are at hand. They must come from encoded() or
// validatedEncoding(), or the result will not match the other overload.
QString VelmoCloudSnapshot::fingerprint(const QByteArray& encoding)
{
    return sha256Hex(encoding);
}

// Merges the cloud's records into a copy of this snapshot without changing or removing any record
// already here. Notes must go first, because tasks refer to them and need the identifiers of any
// copies made. Validating both inputs guarantees that identifiers are unique within each, which
// the index maps below rely on.
VelmoCloudSnapshot VelmoCloudSnapshot::adding(const VelmoCloudSnapshot& cloud) const
{
    validate();
    cloud.validate();

    // The result starts as this snapshot; its version, pins and pin switch are kept.
    VelmoCloudSnapshot result = *this;

    // Notes: the cloud's unknown notes arrive as they are; a differing one becomes a copy.
    QHash<QUuid, size_t> noteIndex;
    noteIndex.reserve(qsizetype(result.workspace.notes.size() + cloud.workspace.notes.size()));
    for (size_t i = 0; i < result.workspace.notes.size(); ++i)
        noteIndex.insert(result.workspace.notes[i].id, i);
    QHash<QUuid, QUuid> copiedNoteIDs;
    for (const Note& note : cloud.workspace.notes) {
        const auto found = noteIndex.constFind(note.id);
        if (found == noteIndex.cend()) {
            // Read before push_back, so the size is the index the note is about to get: 3 when
            // there are three notes.
            noteIndex.insert(note.id, result.workspace.notes.size());
            result.workspace.notes.push_back(note);
            continue;
        }
        if (canonicalBytes(toJson(result.workspace.notes[*found])) == canonicalBytes(toJson(note)))
            continue;
        Note copy = note;
        // The fresh identifier lets both versions live side by side. It also means that merging
        // the same differing cloud note again adds another copy.
        copy.id = QUuid::createUuid();
        copy.title = note.displayTitle() + cloudCopySuffix;
        // Maps the cloud's identifier to the copy's, so that cloud tasks can follow their note.
        copiedNoteIDs.insert(note.id, copy.id);
        noteIndex.insert(copy.id, result.workspace.notes.size());
        result.workspace.notes.push_back(std::move(copy));
    }

    // Tasks: looked up among the result's active tasks, then its completed ones.
    struct Place {
        bool completed;
        size_t index;
    };
    QHash<QUuid, Place> taskIndex;
    taskIndex.reserve(qsizetype(result.workspace.tasks.size() + result.workspace.completedTasks.size()
                                + cloud.workspace.tasks.size() + cloud.workspace.completedTasks.size()));
    // Inserting would overwrite an equal key, but validation has ruled out a task that is in both
    // lists.
    for (size_t i = 0; i < result.workspace.completedTasks.size(); ++i)
        taskIndex.insert(result.workspace.completedTasks[i].id, Place{true, i});
    for (size_t i = 0; i < result.workspace.tasks.size(); ++i)
        taskIndex.insert(result.workspace.tasks[i].id, Place{false, i});
    const auto mergeTask = [&](FocusTask task, bool completed) {
        // Done before the comparison on purpose: a task that is identical on both sides but whose
        // note was copied now differs by its source, so it is copied too and stays linked to the
        // cloud's version of the note.
        if (task.sourceNoteID) {
            const auto mapped = copiedNoteIDs.constFind(*task.sourceNoteID);
            if (mapped != copiedNoteIDs.cend())
                task.sourceNoteID = *mapped;
        }
        std::vector<FocusTask>& list = completed ? result.workspace.completedTasks : result.workspace.tasks;
        const auto found = taskIndex.constFind(task.id);
        if (found != taskIndex.cend()) {
            const FocusTask& current =
                found->completed ? result.workspace.completedTasks[found->index] : result.workspace.tasks[found->index];
            // Being in the other list counts as a difference. A task active here but completed in
            // the cloud stays active and gains a completed copy with the suffix.
            if (found->completed == completed && canonicalBytes(toJson(current)) == canonicalBytes(toJson(task)))
                return;
            task.id = QUuid::createUuid();
            task.title += cloudCopySuffix;
        }
        taskIndex.insert(task.id, Place{completed, list.size()});
        list.push_back(std::move(task));
    };
    for (const FocusTask& task : cloud.workspace.tasks)
        mergeTask(task, false);
    for (const FocusTask& task : cloud.workspace.completedTasks)
        mergeTask(task, true);

    // Deleted items: dropped when the result still knows the item under that identifier.
    // A completed task does not count.
    QSet<QUuid> known;
    known.reserve(qsizetype(result.workspace.deletedItems.size() + result.workspace.tasks.size()
                            + result.workspace.notes.size()));
    for (const RecoveredItem& item : result.workspace.deletedItems)
        known.insert(item.id);
    for (const FocusTask& task : result.workspace.tasks)
        known.insert(task.id);
    for (const Note& note : result.workspace.notes)
        known.insert(note.id);
    // Deleted items get no copies; on a clash this side wins. A note deleted in the cloud but
    // still present here stays a note, and the cloud's deleted entry is not taken over.
    for (const RecoveredItem& item : cloud.workspace.deletedItems) {
        if (known.contains(item.id))
            continue;
        known.insert(item.id);
        result.workspace.deletedItems.push_back(item);
    }

    // Two valid snapshots can add up to an invalid one: two of 3 MB with nothing in common each
    // pass the 5 MB limit, but together exceed it. The error then leaves both inputs untouched.
    result.validate();
    return result;
}

} // namespace velmo
