/*
 * Keeps the wording of the settings pages in one place, next to the choices offered there and the
 * functions that complete a text with live values. Constants are `inline const`, so files that
 * include this header share one object for each. Some texts quote another label, state a limit in
 * words or say where something stands on the page; nothing ties these together, so they have to be
 * changed by hand along with what they describe. sentences returns fixed texts from here as one
 * list for checking.
 */
#pragma once

#include "platform/LoginItemService.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmo {

// Forward declarations are enough for the functions below, even where Date is passed by value. A
// file that calls them with a Date needs its full definition.
struct RecoveredItem;
struct VelmoArchive;
class Date;

// The sentences of the Settings page, its productivity tab, its Recovery section and its two
// sheets, and the small rules that decide what they show and what a control stores.
namespace SettingsText {

// ---- The page
inline const QString title = QStringLiteral("Settings");
inline const QString guideButton = QStringLiteral("Quick start guide");
inline const QString appAppearance = QStringLiteral("App appearance");
// Says "below", so it has to stand above the controls for the pinned task's background.
inline const QString appAppearanceCaption =
    QStringLiteral("Glass follows your desktop’s light or dark appearance. The pinned task has its own background "
                   "below.");
inline const QString taskBackground = QStringLiteral("Pinned task background");
inline const QString taskBackgroundPicker = QStringLiteral("Task background");
inline const QString backgroundColor = QStringLiteral("Background color");
// The limit of two tasks and the name "Match desktop" are plain words here; a change to either
// elsewhere does not reach this text.
inline const QString taskBackgroundCaption =
    QStringLiteral("Pin up to two tasks, one on each side of the notch. Match desktop makes the task background "
                   "transparent.");
// Ends in a space on purpose: shortcutDetail appends the status directly, and the two sentences
// would otherwise run together.
inline const QString shortcutDetailLead =
    QStringLiteral("Capture a task or note from any app. Replaces New Tab and New Window while enabled. ");
inline const QString openLoginItems = QStringLiteral("Open Login Items");
inline const QString quit = QStringLiteral("Quit Velmo");

// A switch row of the page: its title and its fixed detail (empty where the detail is live).
struct SwitchRow {
    // Also collected by sentences, together with the detail when that is not empty.
    QString title;
    QString detail;
};
inline const SwitchRow notchEyes{QStringLiteral("Show notch eyes"),
                                 QStringLiteral("Eyes follow your cursor when one task is pinned.")};
inline const SwitchRow elapsed{
    QStringLiteral("Show elapsed time"),
    QStringLiteral("Active time is recorded even when hidden. Estimated tasks show time remaining.")};
inline const SwitchRow actionNames{QStringLiteral("Show action names"),
                                   QStringLiteral("Use text labels in place of the small action icons.")};
inline const SwitchRow clipboard{
    QStringLiteral("Clipboard history"),
    QStringLiteral("Save new copies on this computer. Items marked sensitive by their source are skipped.")};
// The detail stays empty because shortcutDetail builds it from the lead sentence and the current
// status. The title is quoted word for word in keyboardLines, so rename both together.
inline const SwitchRow captureShortcuts{QStringLiteral("Global Super+T and Super+N"), {}};
inline const SwitchRow openAtLogin{QStringLiteral("Open at login"), {}};

// The global shortcut hints: what, and its keys.
inline const std::vector<std::pair<QString, QString>> shortcutHints = {
    {QStringLiteral("Clipboard"), QStringLiteral("Ctrl+Alt+V")},
    {QStringLiteral("Tasks and Notes"), QStringLiteral("Ctrl+Alt+T")},
};

// The capture shortcuts' detail: the fixed sentence, then the shell's status.
QString shortcutDetail(const QString& status);
// The login switch shows the real registration: on only while allowed and enabled.
bool loginSwitchOn(bool allowed, LoginItemStatus status);
// "Open Login Items" is offered only while the registration awaits approval.
bool offersLoginItems(bool allowed, LoginItemStatus status);

// ---- The productivity tab
template <typename Value>
struct Choice {
    // The text for the user; it is independent of `value`, so editing one leaves the other
    // unchanged.
    QString label;
    Value value;
};
inline const QString interaction = QStringLiteral("Interaction");
inline const QString closeAfterLeaving = QStringLiteral("Close after leaving");
// Values are in seconds, as the last entry shows by pairing "2 seconds" with 2.0; "Quick" is
// therefore 180 milliseconds. The fractions are why this list uses double while expiryDays uses
// whole numbers.
inline const std::vector<Choice<double>> hoverDelays = {{QStringLiteral("Quick"), 0.18},
                                                        {QStringLiteral("Normal"), 0.35},
                                                        {QStringLiteral("Relaxed"), 0.8},
                                                        {QStringLiteral("2 seconds"), 2.0}};
inline const QString keepOpen = QStringLiteral("Keep open while editing");
inline const QString largeWindow = QStringLiteral("Use large focus window");
inline const QString resetWindow = QStringLiteral("Reset window size");
// The size 960 × 640 is only text here and sets nothing; it must be kept equal to the size the
// window really uses.
inline const QString windowCaption =
    QStringLiteral("The workspace starts at a comfortable size, up to 960 × 640. Resize it or choose a larger focus "
                   "window; Velmo remembers your choice.");
inline const QString timing = QStringLiteral("Timing");
inline const QString startNext = QStringLiteral("Start the next task’s timer after completion");
inline const QString pauseWhenIdle = QStringLiteral("Pause when idle or session locks");
inline const QString idleCaption = QStringLiteral("Resuming work does not restart the timer. Choose a task to resume.");
// Lower end of the idle time, in whole minutes. Zero lies outside the range, so it is not a way to
// say "off"; pauseWhenIdle labels a separate control.
inline constexpr int minimumIdleMinutes = 1;
// Upper end, one hour. These limits are only declared here: idleLabel formats a larger number just
// the same.
inline constexpr int maximumIdleMinutes = 60;
QString idleLabel(qint64 minutes);
inline const QString clipboardPrivacy = QStringLiteral("Clipboard privacy");
inline const QString removeCopiesAfter = QStringLiteral("Remove unpinned copies after");
// Values count days, except that 0 stands for "Never". Code that computes an expiry must test for
// 0 first, or copies would count as expired at once.
inline const std::vector<Choice<qint64>> expiryDays = {{QStringLiteral("Never"), 0},
                                                       {QStringLiteral("1 day"), 1},
                                                       {QStringLiteral("7 days"), 7},
                                                       {QStringLiteral("30 days"), 30}};
inline const QString expiryCaption =
    QStringLiteral("Pinned copies stay. Expired copies are permanently removed; daily backups exclude clipboard "
                   "history.");
// The sample is written in lower case, the same form that acceptedExclusion returns.
inline const QString exclusionPlaceholder = QStringLiteral("App ID or window class, e.g. org.mozilla.firefox");
inline const QString exclusionField = QStringLiteral("App to exclude");
inline const QString exclude = QStringLiteral("Exclude");
inline const QString chooseApp = QStringLiteral("Choose app…");
inline const QString chooseAppMessage = QStringLiteral("Choose an app to exclude");
inline const QString exclusionsCaption =
    QStringLiteral("Exclusions affect future copies. Sensitive items and known password managers are always skipped.");
QString allowCopyingFrom(const QString& identifier);
inline const QString keyboard = QStringLiteral("Keyboard");
// One string with a line break between entries and two spaces between most keys and their action,
// so it needs a label that keeps line breaks. It only describes the shortcuts: editing a line
// rebinds nothing, and a changed binding must be entered here too. sentences returns it as a
// single entry.
inline const QString keyboardLines =
    QStringLiteral("Ctrl+Alt+Space  Quick capture from any app\n"
                   "Ctrl+T / Ctrl+N  Add a task / note (in every app only when Global Super+T and Super+N is enabled)\n"
                   "Ctrl+T then N  Add and pin (keep holding Ctrl)\n"
                   "Ctrl+1 Tasks · Ctrl+2 Notes · Ctrl+3 Clipboard · Ctrl+4 Completed\n"
                   "Ctrl+F  Search everything\n"
                   "Clipboard: Ctrl+1–9 copies the visible recent items\n"
                   "Task number: Return starts · Ctrl+Return completes · Alt+↑/↓ reorders · Delete removes\n"
                   "Notes: Ctrl+B Bold · Shift+Ctrl+L Checklist · Format menu for headings\n"
                   "Tab / Shift-Tab moves between controls · Esc closes");

// What adding `typed` to the exclusions stores: trimmed and lower-cased; nothing when that is
// empty or already listed.
std::optional<QString> acceptedExclusion(const QStringList& listed, const QString& typed);
// The list without every entry equal to `identifier`, the rest in order.
QStringList withoutExclusion(QStringList listed, const QString& identifier);

// ---- The Recovery section
inline const QString recovery = QStringLiteral("Recovery");
// Points to the backup review "below", so the banner belongs above the button labelled with
// reviewLatestBackup.
inline const QString recoveryBanner = QStringLiteral(
    "Your saved workspace needs recovery. Review the latest readable backup below, or import another Velmo export. "
    "The original file stays in local storage. Restored tasks and notes will be included when cloud sync resumes.");
inline const QString reviewLatestBackup = QStringLiteral("Review latest backup");
inline const QString showOriginalFiles = QStringLiteral("Show original files");
// Takes qsizetype, the type Qt containers return from size(), so a list's count passes without
// narrowing. The count is always shown, so an empty list gives "Recently Deleted (0)".
QString recentlyDeletedButton(qsizetype count);
// "Fourteen" is spelled out in the sentence, so a change to the number of backups kept has to be
// made here as well.
inline const QString recentlyDeletedCaption =
    QStringLiteral("Deleted tasks and notes stay here until you remove them. Fourteen daily local backups also keep "
                   "Tasks and Notes.");
inline const QString showBackups = QStringLiteral("Show backups");
inline const QString exportButton = QStringLiteral("Export…");
inline const QString importButton = QStringLiteral("Import / recover…");
inline const QString includeClipboard = QStringLiteral("Include clipboard in manual exports");
// A file name rather than a sentence; the suffix is part of it.
inline const QString exportFileName = QStringLiteral("Velmo-export.json");
inline const QString exportMessage = QStringLiteral("Export the workspace");
inline const QString importMessage = QStringLiteral("Choose a Velmo export or backup");
// Quotes the label of importButton without its ellipsis, so the two must be renamed together.
inline const QString noBackupFound =
    QStringLiteral("No readable daily backup was found. Use Import / recover to choose another Velmo export.");
inline const QString exportSaved = QStringLiteral("Export saved.");
inline const QString exportFailed = QStringLiteral("Could not export. Check the destination and try again.");
inline const QString unreadableArchive = QStringLiteral("This is not a readable Velmo export or backup.");
QString importedMessage(int count);

// ---- The import review sheet
inline const QString reviewImport = QStringLiteral("Review import");
QString backupFrom(Date createdAt);
QString archiveCounts(const VelmoArchive& archive);
// Tells the user that importing only adds and never overwrites. The import code has to keep to
// this, or the text must change with it.
inline const QString importExplanation =
    QStringLiteral("New items are added. Changed versions of existing items become recovered copies. Current work is "
                   "kept.");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString confirmImport = QStringLiteral("Confirm import");

// ---- The Recently Deleted sheet
inline const QString recentlyDeleted = QStringLiteral("Recently Deleted");
inline const QString done = QStringLiteral("Done");
inline const QString nothingDeleted = QStringLiteral("Nothing deleted.");
// The ellipsis tells the user that another step follows: removeAllQuestion asks before anything is
// removed.
inline const QString removeAll = QStringLiteral("Remove deleted items permanently…");
// Mentions the backups because removal here does not clear them, in line with
// recentlyDeletedCaption.
inline const QString removeAllQuestion =
    QStringLiteral("Remove all deleted items? Daily backups may retain older copies.");
inline const QString removePermanently = QStringLiteral("Remove permanently");
inline const QString restore = QStringLiteral("Restore");
// "Task" or "Note", " · " and the deletion's date and time with seconds.
QString deletedCaption(const RecoveredItem& item);

// A date and time in the user's locale: the short date and the time, with or without seconds.
QString dateTime(Date date, bool withSeconds);

// Every sentence above, for the check that none names a thing of another desktop.
QStringList sentences();

} // namespace SettingsText

} // namespace velmo
