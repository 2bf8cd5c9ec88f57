/*
 * Encodes a workspace archive as a JSON object and decodes it again. The owning archive is passed
 * on as a view of references, so both forms share one encoder, and the tree form comes from
 * running that encoder into a tree builder. Decoding looks up the same keys, so a key renamed on
 * one side has to be renamed on the other.
 */
#include "VelmoArchive.h"

#include "common/JsonTreeBuilder.h"

namespace velmo {

using namespace json;

void write(JsonWriter& out, const VelmoArchive& a)
{
    write(out, VelmoArchiveContent{a.format, a.version, a.createdAt, a.tasks, a.completedTasks, a.notes, a.deletedItems,
                                   a.clips ? &*a.clips : nullptr});
}

void write(JsonWriter& out, const VelmoArchiveContent& a)
{
    // Generic, so that one lambda serves lists of every record type: overload resolution picks the
    // matching write().
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    out.beginObject();
    out.key("format");
    out.string(a.format);
    out.key("version");
    out.integer(a.version);
    out.key("createdAt");
    writeDate(out, a.createdAt);
    out.key("tasks");
    writeList(out, a.tasks, each);
    out.key("completedTasks");
    writeList(out, a.completedTasks, each);
    out.key("notes");
    writeList(out, a.notes, each);
    out.key("deletedItems");
    writeList(out, a.deletedItems, each);
    // The key is left out, not written as an empty list, so a reader can tell "not included" from
    // "included but empty".
    if (a.clips) {
        out.key("clips");
        writeList(out, *a.clips, each);
    }
    out.endObject();
}

Json toJson(const VelmoArchive& a)
{
    return tree([&](JsonWriter& w) { write(w, a); });
}

VelmoArchive readVelmoArchive(const Json& j)
{
    constexpr DateForm dates = DateForm::seconds;
    VelmoArchive a;
    // Format and version are only read here, not compared with the expected values.
    a.format = readString(j, "format");
    a.version = readInt(j, "version");
    a.createdAt = readDate(j, "createdAt", dates);
    a.tasks = readArray<FocusTask>(require(j, "tasks"), [](const Json& e) { return readFocusTask(e, dates); });
    a.completedTasks =
        readArray<FocusTask>(require(j, "completedTasks"), [](const Json& e) { return readFocusTask(e, dates); });
    a.notes = readArray<Note>(require(j, "notes"), [](const Json& e) { return readNote(e, dates); });
    a.deletedItems =
        readArray<RecoveredItem>(require(j, "deletedItems"), [](const Json& e) { return readRecoveredItem(e, dates); });
    // The only optional list: without the key `clips` stays unset, while the lists above go
    // through require().
    if (const Json* clips = find(j, "clips"))
        a.clips = readArray<Clip>(*clips, [](const Json& e) { return readClip(e, dates); });
    return a;
}

} // namespace velmo
