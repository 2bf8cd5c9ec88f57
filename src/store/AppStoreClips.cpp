// Clipboard history operations.
#include "AppStore.h"

namespace velmo {

void AppStore::trimClips()
{
    const Date now = m_clock();
    const qint64 days = m_settings.clipboardExpiryDays;
    int keptUnpinned = 0;
    const auto before = m_clips.size();
    std::erase_if(m_clips, [&](const Clip& clip) {
        if (clip.pinned)
            return false;
        // An expiry setting below 1 turns expiry off; at 1, a clip exactly 86400 s old still
        // stays.
        if (days >= 1 && now - clip.copiedAt > double(days) * 86400.0)
            return true;
        // Pinned and expired clips never reach this count.
        return ++keptUnpinned > maximumUnpinnedClips;
    });
    if (m_clips.size() != before)
        clipsDidChange();
}

} // namespace velmo
