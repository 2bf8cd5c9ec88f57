#pragma once

#include "Clip.h"
#include "FocusTask.h"
#include "Note.h"
#include "RecoveredItem.h"
#include "SavedWorkspace.h"
#include "Settings.h"

#include "common/JsonParser.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// The state file's form of a clip: its image lives in a file of "clipboard-images" named
// here; an older file may still hold the bytes inline.
struct SavedClip {
    Clip clip;
    std::optional<QString> imageFilename;

    bool operator==(const SavedClip&) const = default;
};

// "state.json" as read, before anything of the store is touched.
struct SavedState {
    static constexpr qint64 currentVersion = 6;

    std::vector<FocusTask> tasks;
    std::vector<Idea> ideas;
    std::vector<FocusTask> completedTasks;
    std::vector<SavedClip> clips;
    Settings settings;
    std::optional<QUuid> activeTaskID;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;
    QString writingText;
    std::optional<std::vector<Note>> notes; // absent in a legacy state, whose ideas become notes
    std::optional<QUuid> selectedNoteID;
    SavedWorkspace workspace;
    std::vector<RecoveredItem> deletedItems;

    bool operator==(const SavedState&) const = default;
};

// Reads a state file (dates as numbers or ISO 8601 text) through the bounded parser, each
// element of its lists becoming its record as it is parsed: a large file is never held as a
// whole tree. Throws JsonError.
SavedState readSavedState(QByteArrayView bytes);
SavedState readSavedState(const json::ByteSource& source);
// The same from a tree, released element by element as it becomes records; a file is refused
// for the same reasons either way.
SavedState readSavedState(Json value);

// A state file read in two parts: the first part, with everything the first page shows, and
// where the rest begins, when the file has one (its members come in the order `write` puts
// them). Without a rest, the state read whole. Throws JsonError.
struct SavedStateStart {
    SavedState state; // without a rest, the whole state; else the lists of the rest are empty
    std::string restKey; // the name of the rest's first member
    qint64 restOffset = -1; // where the rest begins: just after that name; -1 without a rest
};
SavedStateStart readSavedStateStart(const json::ByteSource& source);

// The rest of a state file, from just after the name of its first member to the end of the
// file: the completed tasks, clips, notes, recently deleted items and the selected note.
// Throws JsonError, as reading the file whole would for a fault in that stretch.
struct SavedStateRest {
    SavedState state; // only the rest's members are filled
    // The rest repeats a member of the first part, or has no notes (an older file, whose
    // ideas become notes): what the file says is then only known from reading it whole.
    bool needsWholeFile = false;
};
SavedStateRest readSavedStateRest(const std::string& key, const json::ByteSource& rest);

// What a save writes, by reference, so that writing a large workspace copies none of it.
struct SavedStateContent {
    const std::vector<FocusTask>& tasks;
    const std::vector<Idea>& ideas;
    const std::vector<FocusTask>& completedTasks;
    const std::vector<Clip>& clips;
    const std::vector<std::optional<QString>>& imageFilenames; // one per clip
    const Settings& settings;
    std::optional<QUuid> activeTaskID;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;
    const QString& writingText;
    const std::vector<Note>& notes;
    std::optional<QUuid> selectedNoteID;
    const SavedWorkspace& workspace;
    const std::vector<RecoveredItem>& deletedItems;
};

// The state file's object, compact, dates as seconds since 1970. Throws JsonError for a
// number that is not finite. `aroundArchiveMember`, when given, is called with true just
// before each member an archive holds too (the tasks, completed tasks, notes and recently
// deleted items, in the archive's order) and with false just after it: the text written in
// between, its leading comma included, is that member as an archive writes it.
void write(JsonWriter& out, const SavedStateContent& state,
           const std::function<void(bool begins)>& aroundArchiveMember = {});

} // namespace velmo
