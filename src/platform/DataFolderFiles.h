#pragma once

#include <QLatin1String>

#include <span>

namespace velmo {

// The files Velmo writes atomically (FileSystem::writeAtomically, copyToNewFile) inside its
// data folder, in one list kept beside the writer. The writers take their names and folders
// from here, and at start the store removes the temporary files (".<name>.XXXXXX") that a
// killed write of any of them left behind. A new file written that way joins this list, or
// its leftovers stay for ever.
namespace DataFolderFiles {

// Folders inside the data folder.
inline constexpr QLatin1String backupsFolder("backups");
inline constexpr QLatin1String clipboardImagesFolder("clipboard-images");
// The cloud's sync state, its copy of the workspace from before the first sign-in and its
// labelled backups.
inline constexpr QLatin1String cloudFolder("cloud");

// Files under fixed names.
inline constexpr QLatin1String state("state.json");
inline constexpr QLatin1String calendarReminderDismissals("calendar-reminder-dismissals.json");
// The copy of a state file that could not be read: this, a UUID, then ".json".
inline constexpr QLatin1String unreadableStatePrefix("state-unreadable-");

struct Entry {
    // The folder inside the data folder; empty for the data folder itself.
    QLatin1String folder;
    // A regular expression for the whole file name.
    QLatin1String namePattern;
};

// Every file of the data folder that is written atomically.
std::span<const Entry> atomicallyWritten();

} // namespace DataFolderFiles

} // namespace velmo
