#include "VelmoArchive.h"

namespace velmo {

using namespace json;

Json toJson(const VelmoArchive& a)
{
    Json j = Json::object();
    j["format"] = fromString(a.format);
    j["version"] = a.version;
    j["createdAt"] = fromDate(a.createdAt);
    j["tasks"] = writeArray(a.tasks, [](const FocusTask& t) { return toJson(t); });
    j["completedTasks"] = writeArray(a.completedTasks, [](const FocusTask& t) { return toJson(t); });
    j["notes"] = writeArray(a.notes, [](const Note& n) { return toJson(n); });
    j["deletedItems"] = writeArray(a.deletedItems, [](const RecoveredItem& r) { return toJson(r); });
    if (a.clips)
        j["clips"] = writeArray(*a.clips, [](const Clip& c) { return toJson(c); });
    return j;
}

VelmoArchive readVelmoArchive(const Json& j)
{
    constexpr DateForm dates = DateForm::seconds;
    VelmoArchive a;
    a.format = readString(j, "format");
    a.version = readInt(j, "version");
    a.createdAt = readDate(j, "createdAt", dates);
    a.tasks = readArray<FocusTask>(require(j, "tasks"), [](const Json& e) { return readFocusTask(e, dates); });
    a.completedTasks =
        readArray<FocusTask>(require(j, "completedTasks"), [](const Json& e) { return readFocusTask(e, dates); });
    a.notes = readArray<Note>(require(j, "notes"), [](const Json& e) { return readNote(e, dates); });
    a.deletedItems =
        readArray<RecoveredItem>(require(j, "deletedItems"), [](const Json& e) { return readRecoveredItem(e, dates); });
    if (const Json* clips = find(j, "clips"))
        a.clips = readArray<Clip>(*clips, [](const Json& e) { return readClip(e, dates); });
    return a;
}

} // namespace velmo
