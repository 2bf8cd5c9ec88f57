/*
 * Lists folders with patterns for the file names written in them, as a view of one constant table.
 */
#include "DataFolderFiles.h"

namespace velmo::DataFolderFiles {

std::span<const Entry> atomicallyWritten()
{
    // Static storage keeps the returned span valid after the call. The patterns carry no anchors:
    // FileSystem::isTemporaryFileName adds its own, so given the first one it matches
    // ".state.json.a1B2c3".
    static constexpr Entry entries[] = {
        {QLatin1String(), QLatin1String("state\\.json")},
        {QLatin1String(), QLatin1String("state-unreadable-[0-9A-Fa-f-]{36}\\.json")},
        {QLatin1String(), QLatin1String("calendar-reminder-dismissals\\.json")},
        {backupsFolder, QLatin1String("velmo--?[0-9]+\\.json")},
        {clipboardImagesFolder, QLatin1String("[0-9a-f]{64}\\.png")},
        {cloudFolder, QLatin1String("sync-state\\.json")},
        {cloudFolder, QLatin1String("before-cloud\\.json")},
        {cloudFolder,
         QLatin1String("(before-cloud-update|before-connect|conflict-mac|conflict-cloud|signed-out-account)-"
                       "[0-9A-F-]{36}\\.json")},
    };
    return entries;
}

} // namespace velmo::DataFolderFiles
