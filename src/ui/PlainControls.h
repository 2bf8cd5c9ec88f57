#pragma once

#include <QString>

class QLineEdit;
class QScrollArea;
class QWidget;

namespace velmo {

// The dashboard's plain text field: no frame, the backdrop showing behind its text, a
// placeholder and a name for screen readers. `pixelSize`: the dashboard's sizes are given in
// pixels, like the titles they sit with.
QLineEdit* makePlainLineEdit(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent);

// A list's scroll area: no frame, scrolling up and down only, the backdrop showing through.
QScrollArea* makePlainScrollArea(QWidget* parent);

} // namespace velmo
