#pragma once

#include <QString>

namespace velmo {

// The text rules of the writing editor, on plain strings: checklist items live in the text itself,
// a line beginning with "☐ " is open and one beginning with "☑ " is checked; a title holds no line
// breaks.
class WritingText {
public:
    static const QString openBox; // "☐ "
    static const QString checkedBox; // "☑ "

    // The line feed, vertical tab, form feed, carriage return, next line, and the line and
    // paragraph separators.
    static bool isLineBreak(QChar character);

    enum class ReturnAction {
        ordinary, // not an item: an ordinary line break
        endList, // an empty item: remove it
        continueList, // insert a line break and an open box
    };
    // What Return does in the paragraph `line` (line breaks at its ends are ignored).
    static ReturnAction returnAction(const QString& line);

    // Every line break becomes one space.
    static QString singleLine(const QString& text);

    // The number of user-perceived characters (graphemes).
    static qsizetype graphemeCount(const QString& text);
};

} // namespace velmo
