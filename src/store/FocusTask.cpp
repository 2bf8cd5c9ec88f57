#include "FocusTask.h"

namespace velmo {

using namespace json;

Json toJson(const CompletionRecord& r)
{
    Json j = Json::object();
    j["id"] = fromUuid(r.id);
    j["queuedAt"] = fromDate(r.queuedAt);
    if (r.startedAt)
        j["startedAt"] = fromDate(*r.startedAt);
    j["completedAt"] = fromDate(r.completedAt);
    j["duration"] = fromDouble(r.duration);
    return j;
}

Json toJson(const FocusTask& t)
{
    Json j = Json::object();
    j["id"] = fromUuid(t.id);
    j["title"] = fromString(t.title);
    j["createdAt"] = fromDate(t.createdAt);
    j["queuedAt"] = fromDate(t.queuedAt);
    if (t.firstStartedAt)
        j["firstStartedAt"] = fromDate(*t.firstStartedAt);
    j["accumulatedTime"] = fromDouble(t.accumulatedTime);
    if (t.estimateMinutes)
        j["estimateMinutes"] = *t.estimateMinutes;
    j["completions"] = writeArray(t.completions, [](const CompletionRecord& r) { return toJson(r); });
    if (t.sourceNoteID)
        j["sourceNoteID"] = fromUuid(*t.sourceNoteID);
    return j;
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
    t.completions = readArray<CompletionRecord>(require(j, "completions"),
                                                [dates](const Json& e) { return readCompletionRecord(e, dates); });
    t.sourceNoteID = readOptionalUuid(j, "sourceNoteID");
    return t;
}

} // namespace velmo
