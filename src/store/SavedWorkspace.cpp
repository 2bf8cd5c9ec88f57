/*
 * Turns the saved interface state into JSON text and back. The write overloads alone fix the
 * layout; the toJson overloads run them through tree(), so the two forms cannot drift apart.
 * Reading has two levels: the nested records are read strictly and throw JsonError, while
 * readSavedWorkspace reads each member through readField, which catches that error. A fault deep
 * inside a nested record therefore costs the one workspace member that holds it and leaves the
 * others as read.
 */
#include "SavedWorkspace.h"

#include "common/JsonTreeBuilder.h"

namespace velmo {

using namespace json;

void write(JsonWriter& out, const SavedTextPosition& p)
{
    out.beginObject();
    out.key("location");
    out.integer(p.location);
    out.key("length");
    out.integer(p.length);
    out.key("scrollX");
    out.number(p.scrollX);
    out.key("scrollY");
    out.number(p.scrollY);
    out.endObject();
}

// An absent position is left out rather than written as null, and readSavedNotePosition turns the
// missing key back into an empty optional.
void write(JsonWriter& out, const SavedNotePosition& p)
{
    out.beginObject();
    out.key("field");
    out.string(p.field);
    if (p.title) {
        out.key("title");
        write(out, *p.title);
    }
    if (p.body) {
        out.key("body");
        write(out, *p.body);
    }
    out.endObject();
}

void write(JsonWriter& out, const NoteTaskDraft& d)
{
    out.beginObject();
    out.key("id");
    writeUuid(out, d.id);
    out.key("title");
    out.string(d.title);
    out.endObject();
}

void write(JsonWriter& out, const SavedNoteTaskReview& r)
{
    out.beginObject();
    out.key("noteID");
    writeUuid(out, r.noteID);
    out.key("noteTitle");
    out.string(r.noteTitle);
    out.key("drafts");
    writeList(out, r.drafts, [](JsonWriter& w, const NoteTaskDraft& d) { write(w, d); });
    out.key("ready");
    out.boolean(r.ready);
    out.endObject();
}

void write(JsonWriter& out, const SavedWorkspace& w)
{
    // Writes one key with its string value. A JSON member is always this pair, key first, so the
    // numbers and Booleans below repeat it by hand.
    const auto text = [&](const char* key, const QString& value) {
        out.key(key);
        out.string(value);
    };
    out.beginObject();
    text("taskSearch", w.taskSearch);
    text("historySearch", w.historySearch);
    text("quickCaptureDraft", w.quickCaptureDraft);
    out.key("quickCaptureNote");
    out.boolean(w.quickCaptureNote);
    text("calendarDay", w.calendarDay);
    text("calendarID", w.calendarID);
    text("lastPage", w.lastPage);
    text("notchPage", w.notchPage);
    text("section", w.section);
    out.key("dashboardWidth");
    out.number(w.dashboardWidth);
    out.key("dashboardHeight");
    out.number(w.dashboardHeight);
    text("taskDraft", w.taskDraft);
    text("noteSearch", w.noteSearch);
    out.key("noteListVisible");
    out.boolean(w.noteListVisible);
    text("clipboardSearch", w.clipboardSearch);
    out.key("scrollPositions");
    out.beginObject();
    // QMap iterates in ascending key order, so equal maps give the same text whatever order their
    // entries were inserted in.
    for (auto it = w.scrollPositions.cbegin(); it != w.scrollPositions.cend(); ++it) {
        out.key(it.key().toStdString());
        out.number(it.value());
    }
    out.endObject();
    out.key("notePositions");
    out.beginObject();
    for (auto it = w.notePositions.cbegin(); it != w.notePositions.cend(); ++it) {
        out.key(it.key().toStdString());
        write(out, it.value());
    }
    out.endObject();
    // Without a review the key is missing altogether, which readField takes as "keep the initial
    // value", an empty optional.
    if (w.noteTaskReview) {
        out.key("noteTaskReview");
        write(out, *w.noteTaskReview);
    }
    out.endObject();
}

Json toJson(const SavedTextPosition& p)
{
    return tree([&](JsonWriter& w) { write(w, p); });
}

Json toJson(const SavedNotePosition& p)
{
    return tree([&](JsonWriter& w) { write(w, p); });
}

Json toJson(const NoteTaskDraft& d)
{
    return tree([&](JsonWriter& w) { write(w, d); });
}

Json toJson(const SavedNoteTaskReview& r)
{
    return tree([&](JsonWriter& w) { write(w, r); });
}

Json toJson(const SavedWorkspace& value)
{
    return tree([&](JsonWriter& w) { write(w, value); });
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

// Title and body are independent: either, both or neither may be there. One that is present but
// malformed throws and rejects the whole record, not just that half.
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
    // The draft starts with a random id from its initializer, which the id in the file then
    // replaces.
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
    // Here the list itself is required, unlike the optional members of a note position. A review
    // without drafts is written as an empty list, so it still reads back.
    r.drafts = readArray<NoteTaskDraft>(require(j, "drafts"), readNoteTaskDraft);
    r.ready = readBool(j, "ready");
    return r;
}

namespace {

// Reads one member if the object has it. The assignment happens only after read has returned, so a
// JsonError leaves the field exactly as it was. Other exception types pass through.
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

// Builds the map aside and hands it over only when complete, so it is all or nothing: with three
// note positions of which one throws, readField keeps the initial empty map, not the two good
// entries.
template <class V, class Read>
QMap<QString, V> readMap(const Json& v, Read read)
{
    // Throwing here lets readField handle a list or a number in place of the map like any other
    // bad value.
    if (!v.is_object())
        throw JsonError("expected an object");
    QMap<QString, V> out;
    for (const auto& [key, value] : v.items())
        out.insert(QString::fromStdString(key), read(value));
    return out;
}

} // namespace

// Starts from the initial values and overwrites what the object supplies. Anything but an object
// gives those initial values unchanged. Each call names its own key, so the order of the calls
// does not matter, but a new member needs a line both here and in write.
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
    // The strict reader returns a plain record; wrapping it gives readField a value of the field's
    // own type to assign.
    readField(o, "noteTaskReview", w.noteTaskReview,
              [](const Json& v) { return std::optional(readSavedNoteTaskReview(v)); });
    return w;
}

} // namespace velmo
