#pragma once

#include <QFont>
#include <QString>

class QLineEdit;
class QMessageBox;
class QScrollArea;
class QWidget;

namespace velmo {

// Small pieces the dashboard's pages build alike. Their sizes are in pixels, like the task titles.
namespace DashboardControls {

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal);
// A frameless text field that shows the dashboard's backdrop behind its text.
QLineEdit* plainField(const QString& placeholder, const QString& accessibleName, int pixelSize, QWidget* parent);
// A vertical list that scrolls over the dashboard's backdrop; `content` becomes what it scrolls.
// Besides Page Up and Page Down, Home and End (or Ctrl+Home and Ctrl+End) reach its two ends.
QScrollArea* listScrollArea(QWidget* content, QWidget* parent);
// A question asked over the dashboard: a frameless sheet in the palette of `parent`'s window,
// its title as the first line (never cut short by a window manager's title bar),
// deleted when closed. The caller adds the buttons and opens it.
QMessageBox* confirmationSheet(const QString& title, const QString& detail, QWidget* parent);
// Moves a sheet about to show so that it stands centred over the window of its parent widget,
// within that window's screen. Reckoned from the owner's own geometry, not from frames: a window
// manager busy reparenting can leave Qt with a frame for one of our frameless windows that is
// not there, and Qt's own placement of dialogs then puts them far from their owner.
void centreOverOwner(QWidget& sheet);

} // namespace DashboardControls

} // namespace velmo
