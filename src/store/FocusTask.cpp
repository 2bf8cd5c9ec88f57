/*
 * Checks tasks, writes tasks and their completion records as JSON, and reads them back. The write
 * functions put a record out key by key, toJson runs those same functions into a tree, and the
 * read functions turn a tree back into a record. Reading converts types but does not call isValid,
 * so a task can be read and still fail that check.
 */
#include "FocusTask.h"

#include "Note.h"

#include "common/JsonTreeBuilder.h"

#include <QSet>

#include <cmath>

namespace velmo {

using namespace json;

bool FocusTask::isValid() const
{
    if (trimmedText(title).isEmpty())
        return false;
    if (!createdAt.isFinite() || !queuedAt.isFinite())
        return false;
    if (firstStartedAt && !firstStartedAt->isFinite())
        return false;
    // NaN compares false with every number, so the finite check is what refuses it; the sign check
    // alone would let it through.
    if (!std::isfinite(accumulatedTime) || accumulatedTime < 0)
        return false;
    // 10,080 minutes are seven days of 24 hours. Both ends pass: 1 and 10080 are accepted, 0 and
    // 10081 are not.
    if (estimateMinutes && (*estimateMinutes < 1 || *estimateMinutes > 10080))
        return false;
    for (const CompletionRecord& record : completions)
        if (!std::isfinite(record.duration) || record.duration < 0)
            return false;
    // A single record cannot repeat an identifier, so the set is built only from two records on.
    if (completions.size() > 1) {
        QSet<QUuid> ids;
        ids.reserve(qsizetype(completions.size()));
        for (const CompletionRecord& record : completions) {
            if (ids.contains(record.id))
                return false;
            ids.insert(record.id);
        }
    }
    return true;
}

void write(JsonWriter& out, const CompletionRecord& r)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, r.id);
    out.key("queuedAt");
    writeDate(out, r.queuedAt);
    // An empty optional leaves its key out instead of writing null.
    if (r.startedAt) {
        out.key("startedAt");
        writeDate(out, *r.startedAt);
    }
    out.key("completedAt");
    writeDate(out, r.completedAt);
    out.key("duration");
    out.number(r.duration);
    out.endObject();
}

void write(JsonWriter& out, const FocusTask& t)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, t.id);
    out.key("title");
    out.string(t.title);
    out.key("createdAt");
    writeDate(out, t.createdAt);
    out.key("queuedAt");
    writeDate(out, t.queuedAt);
    if (t.firstStartedAt) {
        out.key("firstStartedAt");
        writeDate(out, *t.firstStartedAt);
    }
    out.key("accumulatedTime");
    out.number(t.accumulatedTime);
    if (t.estimateMinutes) {
        out.key("estimateMinutes");
        out.integer(*t.estimateMinutes);
    }
    out.key("completions");
    writeList(out, t.completions, [](JsonWriter& w, const CompletionRecord& r) { write(w, r); });
    if (t.sourceNoteID) {
        out.key("sourceNoteID");
        writeUuid(out, *t.sourceNoteID);
    }
    out.endObject();
}

Json toJson(const CompletionRecord& r)
{
    return tree([&](JsonWriter& w) { write(w, r); });
}

Json toJson(const FocusTask& t)
{
    return tree([&](JsonWriter& w) { write(w, t); });
}

CompletionRecord readCompletionRecord(const Json& j, DateForm dates)
{
    CompletionRecord r;
    r.id = readUuid(j, "id");
    r.queuedAt = readDate(j, "queuedAt", dates);
    r.startedAt = readOptionalDate(j, "startedAt", dates);
    r.completedAt = readDate(j, "completedAt", dates);
    r.duration = readDouble(j, "duration");
    return r;
}

// FocusTaskEvents builds the same task without a tree, so a field added or read differently here
// needs the same change there.
FocusTask readFocusTask(const Json& j, DateForm dates)
{
    FocusTask t;
    t.id = readUuid(j, "id");
    t.title = readString(j, "title");
    t.createdAt = readDate(j, "createdAt", dates);
    t.queuedAt = readDate(j, "queuedAt", dates);
    t.firstStartedAt = readOptionalDate(j, "firstStartedAt", dates);
    t.accumulatedTime = readDouble(j, "accumulatedTime");
    t.estimateMinutes = readOptionalInt(j, "estimateMinutes");
    // The date form is passed on, so the dates of the completions are read in the same form as the
    // task's own.
    t.completions = readArray<CompletionRecord>(require(j, "completions"),
                                                [dates](const Json& e) { return readCompletionRecord(e, dates); });
    t.sourceNoteID = readOptionalUuid(j, "sourceNoteID");
    return t;
}

} // namespace velmo
