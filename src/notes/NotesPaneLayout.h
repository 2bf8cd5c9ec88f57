#pragma once

#include "store/Note.h"

#include <QString>

#include <vector>

namespace velmo {

// Where the notes pane puts things, from the size it is given: one centred column with the
// toolbar and, below it, the note list beside the open note (wide) or one of the two (narrow).
struct NotesPaneGeometry {
    double contentWidth = 0; // the column's width
    bool wide = false;
    double listWidth = 0; // 0 in the narrow layout
    double topPadding = 0; // above the column
    double bottomPadding = 0; // below it
    double documentPadding = 0; // above the open note's date
    double documentWidth = 0;
    double documentHeight = 0;

    static NotesPaneGeometry forSize(double width, double height);
    // The title editor's height for a title measured `measuredHeight` high: room for one line at
    // least, at most a fifth of the document and never more than 140.
    static double titleHeight(double measuredHeight, double documentHeight);
    // The width a title wraps at in a document `documentWidth` wide.
    static double titleWrapWidth(double documentWidth);

    static constexpr double wideFrom = 520;
    static constexpr double toolbarHeight = 38;
};

// The note list's content, recomputed from the store's notes and the search as typed.
namespace NoteListing {

// The notes whose title (as listed) or body contains the trimmed search, ignoring case; all of
// them for a blank search. Newest change first; notes changed at the same time keep their order.
std::vector<const Note*> matchingNotes(const std::vector<Note>& notes, const QString& search);
// What an empty list says: "No notes" while nothing is typed, else "No matching notes" (a search
// of blanks included).
QString emptyText(const QString& search);
// The row's third line: the body's first 180 characters as a person counts them, with every kind
// of line break folded into single spaces; "No additional text" for an empty body.
QString excerpt(const QString& body);
// A note can be drafted into tasks when its title and body together hold more than blanks.
bool canDraftTasks(const Note& note);

} // namespace NoteListing

} // namespace velmo
