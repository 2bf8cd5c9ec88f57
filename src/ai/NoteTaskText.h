#pragma once

#include "common/Json.h"

#include <QStringList>

#include <functional>

namespace velmo {

struct Note;

// What both generators check of a note and of the titles a service sends back.
namespace NoteTaskText {

// The most title and body may hold together, in UTF-8 bytes.
inline constexpr qsizetype maximumNoteSize = 64'000;
// How many titles an answer may hold, and how long each may be (counted by `length`).
inline constexpr qsizetype maximumTitleCount = 100;
inline constexpr qsizetype maximumTitleLength = 500;

// Throws NoteAIError: emptyNote for a title and body that are only white space, longNote for
// more than 64,000 bytes of them.
void checkNote(const Note& note);

// The user-perceived characters of `text` (a family emoji joined by ZWJ is one).
qsizetype graphemeCount(const QString& text);
// The Unicode scalars of `text`.
qsizetype scalarCount(const QString& text);

// The titles under "tasks" in `answer`: a list of at most 100 strings, each at most 500 long
// as `length` counts, checked as received. Throws NoteAIError::invalidResponse otherwise.
QStringList readTitles(const Json& answer, const std::function<qsizetype(const QString&)>& length);

// A title from outside as it may be shown and kept: control characters, bidirectional
// overrides and isolates, and zero-width characters removed (a zero-width joiner or non-joiner
// stays where it joins an emoji sequence or the letters of a word); a line break or tab becomes
// a space, since a title is one line. Nothing else changes.
QString visibleTitle(const QString& title);

// Each title made visible (visibleTitle), with its white space runs made single spaces and its
// ends trimmed; empty ones and repeats that differ only in letter case from an earlier title
// left out.
QStringList normalizedTitles(const QStringList& titles);

} // namespace NoteTaskText

} // namespace velmo
