/*
 * Turns a request to copy a clip back, given as a list number, an id or the clip itself, into one
 * write through the service. Numbers and ids are first looked up in the store's current list, and
 * both then go through copy(), which picks between closing the panel and showing the failure
 * message.
 */
#include "ClipCopier.h"

#include "clipboard/ClipboardHistoryList.h"
#include "clipboard/ClipboardService.h"
#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/Messages.h"
#include "ui/ViewContext.h"

#include <QUuid>

#include <optional>

namespace velmo {

ClipCopier::ClipCopier(ClipboardService& service, AppStore& store, ViewContext& views)
    : m_service(service)
    , m_store(store)
    , m_views(views)
{}

bool ClipCopier::copy(const Clip& clip)
{
    if (!m_service.copy(clip)) {
        m_views.messages().notify(ClipboardService::copyFailedMessage);
        return false;
    }
    m_views.host().closePanel();
    m_views.host().activatePreviousApplication();
    return true;
}

void ClipCopier::copyListed(int number)
{
    // Numbered as the page lists them.
    const std::vector<Clip> clips =
        ClipboardHistoryList::listed(m_store.clips().list(), m_store.workspace().clipboardSearch);
    // With 3 clips listed, 0 and 4 return here without a message, and 3 reads index 2.
    if (number < 1 || int(clips.size()) < number)
        return;
    copy(clips[size_t(number - 1)]);
}

void ClipCopier::copyClipBack(const QUuid& id)
{
    std::optional<Clip> found;
    for (const Clip& clip : m_store.clips().list())
        if (clip.id == id)
            found = clip;
    // An id the store no longer holds gets the same message as a refused write.
    if (found)
        copy(*found);
    else
        m_views.messages().notify(ClipboardService::copyFailedMessage);
}

} // namespace velmo
