#pragma once

#include <QFont>
#include <QString>

namespace velmo {

// The measuring rules shared by the task list and its rows: the title font, the widths kept
// for the row's buttons and the minimum heights.
namespace TaskTextLayout {

// Pixel size of the title font everywhere in the list (title editor, add field, measuring).
inline constexpr int fontSize = 17;
// The width the buttons take beside the title, wider when they show their names.
inline constexpr double reservedWithLabels = 196;
inline constexpr double reservedWithoutLabels = 158;
inline constexpr double minimumRowHeight = 44;
inline constexpr double minimumTextWidth = 24;
inline constexpr double minimumEditorWidth = 32;

QFont font();

double reservedWidth(bool showLabels);
// The width a title wraps in, for a row `width` wide.
double textWidth(double width, bool showLabels);
// The row height for a title that needs `textHeight` when wrapped.
double rowHeight(double textHeight);
// The editor is as wide as the title on one line plus 8 (at least 32), within the limit.
double editorWidth(double naturalTitleWidth, double available, bool showLabels);

// The same rules with the title measured in the title font.
double height(const QString& title, double width, bool showLabels);
double editorWidth(const QString& title, double available, bool showLabels);

} // namespace TaskTextLayout

} // namespace velmo
