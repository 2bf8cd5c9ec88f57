// The workspace archive: export, reading, the newest backup and the import.
#include "AppStore.h"

namespace velmo {

VelmoArchive AppStore::archive(bool includeClipboard) const
{
    VelmoArchive a;
    a.createdAt = m_clock();
    a.tasks = m_tasks;
    a.completedTasks = m_completedTasks;
    a.notes = m_notes;
    a.deletedItems = m_deletedItems;
    if (includeClipboard)
        a.clips = m_clips;
    return a;
}

} // namespace velmo
