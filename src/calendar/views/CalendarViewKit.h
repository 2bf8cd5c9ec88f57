#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>

class QWidget;

namespace velmo::CalendarViewKit {

// The system font at a pixel size and weight.
QFont textFont(int pixels, QFont::Weight weight = QFont::Normal);
// A text in the dimmed colour the panes use for secondary lines.
QLabel* secondaryLabel(const QString& text, int pixels, QWidget* parent);
// A line the user can select and copy (error messages).
void makeSelectable(QLabel* label);
// The small indicator of work in progress, announced by `name`.
QProgressBar* busyIndicator(const QString& name, QWidget* parent);
// A thin horizontal line at the given opacity of the text colour.
QWidget* divider(double opacity, QWidget* parent);

// The callout and caption sizes.
constexpr int callout = 13;
constexpr int caption = 11;

} // namespace velmo::CalendarViewKit
