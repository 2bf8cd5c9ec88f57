#pragma once

#include <QString>

// The names of the in-application notifications (NotificationCenter), each posted and
// received by name.
namespace velmo::notification {

// Views write their transient positions (scroll offsets) into the saved interface state before
// the workspace is saved or replaced.
inline const QString captureWorkspace = QStringLiteral("VelmoCaptureWorkspace");
// Views take their positions back from the saved interface state when the dashboard shows.
inline const QString restoreWorkspace = QStringLiteral("VelmoRestoreWorkspace");
// The store installed another workspace in place of its synced part; open panes reset.
inline const QString workspaceReplaced = QStringLiteral("VelmoWorkspaceReplaced");
// Quick capture's field takes the keyboard.
inline const QString captureFocus = QStringLiteral("VelmoCaptureFocus");
// The Clipboard page's search field takes the keyboard (the panel opened on that page).
inline const QString focusSearch = QStringLiteral("VelmoFocusSearch");
// The notes pane's editor takes the keyboard.
inline const QString focusNotes = QStringLiteral("VelmoFocusNotes");

} // namespace velmo::notification
