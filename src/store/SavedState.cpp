#include "SavedState.h"

namespace velmo {

using namespace json;

namespace {

constexpr DateForm dates = DateForm::secondsOrIso8601;

SavedClip readSavedClip(const Json& j)
{
    // An older file may still hold the image inline, which the clip's own reader takes.
    return SavedClip{readClip(j, dates), readOptionalString(j, "imageFilename")};
}

// A required list, released element by element as it is read.
Json& requireMutable(Json& object, std::string_view key)
{
    return const_cast<Json&>(require(object, key));
}

} // namespace

SavedState readSavedState(QByteArray bytes)
{
    Json value = parse(bytes);
    bytes = QByteArray();
    return readSavedState(std::move(value));
}

SavedState readSavedState(Json j)
{
    SavedState s;
    readInt(j, "version"); // any version is read the same way, but it must be there
    const auto task = [](const Json& e) { return readFocusTask(e, dates); };
    s.tasks = takeArray<FocusTask>(requireMutable(j, "tasks"), task);
    s.ideas = takeArray<Idea>(requireMutable(j, "ideas"), [](const Json& e) { return readIdea(e, dates); });
    s.completedTasks = takeArray<FocusTask>(requireMutable(j, "completedTasks"), task);
    s.clips = takeArray<SavedClip>(requireMutable(j, "clips"), readSavedClip);
    s.settings = readSettings(require(j, "settings"));
    s.activeTaskID = readOptionalUuid(j, "activeTaskID");
    s.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    s.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    s.writingText = readOptionalString(j, "writingText").value_or(QString());
    if (find(j, "notes"))
        s.notes = takeArray<Note>(requireMutable(j, "notes"), [](const Json& e) { return readNote(e, dates); });
    s.selectedNoteID = readOptionalUuid(j, "selectedNoteID");
    if (const Json* workspace = find(j, "workspace"))
        s.workspace = readSavedWorkspace(*workspace);
    if (find(j, "deletedItems"))
        s.deletedItems = takeArray<RecoveredItem>(requireMutable(j, "deletedItems"),
                                                  [](const Json& e) { return readRecoveredItem(e, dates); });
    return s;
}

void write(JsonWriter& out, const SavedStateContent& s)
{
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    const auto optionalID = [&](const char* key, const std::optional<QUuid>& id) {
        if (id) {
            out.key(key);
            writeUuid(out, *id);
        }
    };
    out.beginObject();
    out.key("version");
    out.integer(SavedState::currentVersion);
    out.key("tasks");
    writeList(out, s.tasks, each);
    out.key("ideas");
    writeList(out, s.ideas, each);
    out.key("completedTasks");
    writeList(out, s.completedTasks, each);
    out.key("clips");
    out.beginArray();
    for (size_t i = 0; i < s.clips.size(); ++i)
        writeClipWithImageFile(out, s.clips[i], s.imageFilenames[i]);
    out.endArray();
    out.key("settings");
    write(out, s.settings);
    optionalID("activeTaskID", s.activeTaskID);
    optionalID("pinnedTaskID", s.pinnedTaskID);
    optionalID("secondPinnedTaskID", s.secondPinnedTaskID);
    out.key("writingText");
    out.string(s.writingText);
    out.key("notes");
    writeList(out, s.notes, each);
    optionalID("selectedNoteID", s.selectedNoteID);
    out.key("workspace");
    write(out, s.workspace);
    out.key("deletedItems");
    writeList(out, s.deletedItems, each);
    out.endObject();
}

} // namespace velmo
