/*
 * Gives a recently deleted entry its title and carries it to and from JSON. The deleted task or
 * note is nested whole through its own write and read functions, so a change to a note's members
 * reaches these entries too.
 */
#include "RecoveredItem.h"

#include "common/JsonTreeBuilder.h"

namespace velmo {

using namespace json;

QString RecoveredItem::title() const
{
    if (task)
        return task->title;
    if (note)
        return note->displayTitle();
    return QStringLiteral("Deleted item");
}

void write(JsonWriter& out, const RecoveredItem& r)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, r.id);
    out.key("deletedAt");
    writeDate(out, r.deletedAt);
    out.key("index");
    out.integer(r.index);
    if (r.task) {
        out.key("task");
        write(out, *r.task);
    }
    if (r.note) {
        out.key("note");
        write(out, *r.note);
    }
    out.endObject();
}

Json toJson(const RecoveredItem& r)
{
    return tree([&](JsonWriter& w) { write(w, r); });
}

RecoveredItem readRecoveredItem(const Json& j, DateForm dates)
{
    RecoveredItem r;
    r.id = readUuid(j, "id");
    r.deletedAt = readDate(j, "deletedAt", dates);
    r.index = readInt(j, "index");
    // Both members are optional: an entry with neither still loads, and title() then gives its
    // fixed text.
    if (const Json* t = find(j, "task"))
        r.task = readFocusTask(*t, dates);
    if (const Json* n = find(j, "note"))
        r.note = readNote(*n, dates);
    return r;
}

} // namespace velmo
