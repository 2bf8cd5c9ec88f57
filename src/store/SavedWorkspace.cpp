#include "SavedWorkspace.h"

namespace velmo {

using namespace json;

Json toJson(const SavedTextPosition& p)
{
    Json j = Json::object();
    j["location"] = p.location;
    j["length"] = p.length;
    j["scrollX"] = fromDouble(p.scrollX);
    j["scrollY"] = fromDouble(p.scrollY);
    return j;
}

Json toJson(const SavedNotePosition& p)
{
    Json j = Json::object();
    j["field"] = fromString(p.field);
    if (p.title)
        j["title"] = toJson(*p.title);
    if (p.body)
        j["body"] = toJson(*p.body);
    return j;
}

Json toJson(const NoteTaskDraft& d)
{
    Json j = Json::object();
    j["id"] = fromUuid(d.id);
    j["title"] = fromString(d.title);
    return j;
}

Json toJson(const SavedNoteTaskReview& r)
{
    Json j = Json::object();
    j["noteID"] = fromUuid(r.noteID);
    j["noteTitle"] = fromString(r.noteTitle);
    j["drafts"] = writeArray(r.drafts, [](const NoteTaskDraft& d) { return toJson(d); });
    j["ready"] = r.ready;
    return j;
}

Json toJson(const SavedWorkspace& w)
{
    Json j = Json::object();
    j["taskSearch"] = fromString(w.taskSearch);
    j["historySearch"] = fromString(w.historySearch);
    j["quickCaptureDraft"] = fromString(w.quickCaptureDraft);
    j["quickCaptureNote"] = w.quickCaptureNote;
    j["calendarDay"] = fromString(w.calendarDay);
    j["calendarID"] = fromString(w.calendarID);
    j["lastPage"] = fromString(w.lastPage);
    j["notchPage"] = fromString(w.notchPage);
    j["section"] = fromString(w.section);
    j["dashboardWidth"] = fromDouble(w.dashboardWidth);
    j["dashboardHeight"] = fromDouble(w.dashboardHeight);
    j["taskDraft"] = fromString(w.taskDraft);
    j["noteSearch"] = fromString(w.noteSearch);
    j["noteListVisible"] = w.noteListVisible;
    j["clipboardSearch"] = fromString(w.clipboardSearch);
    Json scroll = Json::object();
    for (auto it = w.scrollPositions.cbegin(); it != w.scrollPositions.cend(); ++it)
        scroll[it.key().toStdString()] = fromDouble(it.value());
    j["scrollPositions"] = std::move(scroll);
    Json positions = Json::object();
    for (auto it = w.notePositions.cbegin(); it != w.notePositions.cend(); ++it)
        positions[it.key().toStdString()] = toJson(it.value());
    j["notePositions"] = std::move(positions);
    if (w.noteTaskReview)
        j["noteTaskReview"] = toJson(*w.noteTaskReview);
    return j;
}

SavedTextPosition readSavedTextPosition(const Json& j)
{
    SavedTextPosition p;
    p.location = readInt(j, "location");
    p.length = readInt(j, "length");
    p.scrollX = readDouble(j, "scrollX");
    p.scrollY = readDouble(j, "scrollY");
    return p;
}

SavedNotePosition readSavedNotePosition(const Json& j)
{
    SavedNotePosition p;
    p.field = readString(j, "field");
    if (const Json* t = find(j, "title"))
        p.title = readSavedTextPosition(*t);
    if (const Json* b = find(j, "body"))
        p.body = readSavedTextPosition(*b);
    return p;
}

NoteTaskDraft readNoteTaskDraft(const Json& j)
{
    NoteTaskDraft d;
    d.id = readUuid(j, "id");
    d.title = readString(j, "title");
    return d;
}

SavedNoteTaskReview readSavedNoteTaskReview(const Json& j)
{
    SavedNoteTaskReview r;
    r.noteID = readUuid(j, "noteID");
    r.noteTitle = readString(j, "noteTitle");
    r.drafts = readArray<NoteTaskDraft>(require(j, "drafts"), readNoteTaskDraft);
    r.ready = readBool(j, "ready");
    return r;
}

namespace {

template <class T, class Read>
void readField(const Json& o, const char* key, T& field, Read read)
{
    try {
        if (const Json* v = find(o, key))
            field = read(*v);
    } catch (const JsonError&) {
        // keeps the initial value
    }
}

template <class V, class Read>
QMap<QString, V> readMap(const Json& v, Read read)
{
    if (!v.is_object())
        throw JsonError("expected an object");
    QMap<QString, V> out;
    for (const auto& [key, value] : v.items())
        out.insert(QString::fromStdString(key), read(value));
    return out;
}

} // namespace

SavedWorkspace readSavedWorkspace(const Json& o)
{
    SavedWorkspace w;
    if (!o.is_object())
        return w;
    const auto str = [](const Json& v) { return toString(v); };
    const auto boolean = [](const Json& v) { return toBool(v); };
    const auto number = [](const Json& v) { return toDouble(v); };
    readField(o, "lastPage", w.lastPage, str);
    readField(o, "notchPage", w.notchPage, str);
    readField(o, "section", w.section, str);
    readField(o, "dashboardWidth", w.dashboardWidth, number);
    readField(o, "dashboardHeight", w.dashboardHeight, number);
    readField(o, "taskDraft", w.taskDraft, str);
    readField(o, "noteSearch", w.noteSearch, str);
    readField(o, "noteListVisible", w.noteListVisible, boolean);
    readField(o, "clipboardSearch", w.clipboardSearch, str);
    readField(o, "taskSearch", w.taskSearch, str);
    readField(o, "historySearch", w.historySearch, str);
    readField(o, "quickCaptureDraft", w.quickCaptureDraft, str);
    readField(o, "quickCaptureNote", w.quickCaptureNote, boolean);
    readField(o, "calendarDay", w.calendarDay, str);
    readField(o, "calendarID", w.calendarID, str);
    readField(o, "scrollPositions", w.scrollPositions, [&](const Json& v) { return readMap<double>(v, number); });
    readField(o, "notePositions", w.notePositions,
              [](const Json& v) { return readMap<SavedNotePosition>(v, readSavedNotePosition); });
    readField(o, "noteTaskReview", w.noteTaskReview,
              [](const Json& v) { return std::optional(readSavedNoteTaskReview(v)); });
    return w;
}

} // namespace velmo
