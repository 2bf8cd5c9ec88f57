#include "RecoveredItem.h"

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

Json toJson(const RecoveredItem& r)
{
    Json j = Json::object();
    j["id"] = fromUuid(r.id);
    j["deletedAt"] = fromDate(r.deletedAt);
    j["index"] = r.index;
    if (r.task)
        j["task"] = toJson(*r.task);
    if (r.note)
        j["note"] = toJson(*r.note);
    return j;
}

RecoveredItem readRecoveredItem(const Json& j, DateForm dates)
{
    RecoveredItem r;
    r.id = readUuid(j, "id");
    r.deletedAt = readDate(j, "deletedAt", dates);
    r.index = readInt(j, "index");
    if (const Json* t = find(j, "task"))
        r.task = readFocusTask(*t, dates);
    if (const Json* n = find(j, "note"))
        r.note = readNote(*n, dates);
    return r;
}

} // namespace velmo
