/*
 * Holds the records of the interface state kept in the state file, with their JSON writers and
 * readers. SavedWorkspace is the root; it owns the note positions and the optional task review,
 * which in turn hold text positions and drafts. All are plain values compared member by member, so
 * two workspaces are equal only if every nested record is.
 */
#pragma once

#include "common/Json.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

// Selection and scroll state of one text field; positions in UTF-16 code units.
struct SavedTextPosition {
    qint64 location = 0;
    qint64 length = 0;
    double scrollX = 0;
    double scrollY = 0;

    bool operator==(const SavedTextPosition&) const = default;
};

// Where the user was in one note; either position may be missing by itself.
struct SavedNotePosition {
    QString field; // "title" or "body"
    std::optional<SavedTextPosition> title;
    std::optional<SavedTextPosition> body;

    bool operator==(const SavedNotePosition&) const = default;
};

struct NoteTaskDraft {
    // Each new draft gets its own random id. As equality includes the id, two drafts with the same
    // title are still different unless one was copied from the other.
    QUuid id = QUuid::createUuid();
    QString title;

    bool operator==(const NoteTaskDraft&) const = default;
};

struct SavedNoteTaskReview {
    QUuid noteID;
    QString noteTitle;
    std::vector<NoteTaskDraft> drafts;
    bool ready = false;

    bool operator==(const SavedNoteTaskReview&) const = default;
};

// Interface state that survives a restart. Reading never fails: a bad field keeps its
// initial value.
struct SavedWorkspace {
    // The initializers here double as the reader's fallbacks: a file without "lastPage" reads as
    // "clipboard". Changing one changes how older files are read.
    QString lastPage = QStringLiteral("clipboard");
    QString notchPage = QStringLiteral("tasks");
    QString section = QStringLiteral("tasks");
    double dashboardWidth = 0;
    double dashboardHeight = 0;
    QString taskDraft;
    QString noteSearch;
    bool noteListVisible = false;
    QString clipboardSearch;
    QString taskSearch;
    QString historySearch;
    QString quickCaptureDraft;
    bool quickCaptureNote = false;
    QString calendarDay;
    QString calendarID;
    QMap<QString, double> scrollPositions;
    QMap<QString, SavedNotePosition> notePositions;
    // Empty when there is no review to restore; the key is then not written.
    std::optional<SavedNoteTaskReview> noteTaskReview;

    bool operator==(const SavedWorkspace&) const = default;
};

// Each writer emits one complete object and no key, so the caller writes the key first when the
// object is a member.
void write(JsonWriter& out, const SavedTextPosition& value);
void write(JsonWriter& out, const SavedNotePosition& value);
void write(JsonWriter& out, const NoteTaskDraft& value);
void write(JsonWriter& out, const SavedNoteTaskReview& value);
void write(JsonWriter& out, const SavedWorkspace& value);
Json toJson(const SavedTextPosition& value);
Json toJson(const SavedNotePosition& value);
Json toJson(const NoteTaskDraft& value);
Json toJson(const SavedNoteTaskReview& value);
Json toJson(const SavedWorkspace& value);

// Strict readers of the nested records.
SavedTextPosition readSavedTextPosition(const Json& value);
// Title and body may be missing; the field name may not.
SavedNotePosition readSavedNotePosition(const Json& value);
NoteTaskDraft readNoteTaskDraft(const Json& value);
SavedNoteTaskReview readSavedNoteTaskReview(const Json& value);
// Tolerant reader; never throws.
SavedWorkspace readSavedWorkspace(const Json& value);

} // namespace velmo
