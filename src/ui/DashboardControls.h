#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
class QScrollArea;
class QWidget;

namespace velmo {

// Small pieces the dashboard's pages build alike. Their sizes are in pixels, like the task titles.
namespace DashboardControls {

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal);
// A frameless text field that shows the dashboard's backdrop behind its text.
QLineEdit* plainField(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent);
// A vertical list that scrolls over the dashboard's backdrop; `content` becomes what it scrolls.
QScrollArea* listScrollArea(QWidget* content, QWidget* parent);

} // namespace DashboardControls

} // namespace velmo
