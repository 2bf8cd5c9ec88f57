/*
 * Writes the clip first and closes the panel only on success; the result tells the caller whether
 * the copy was made.
 */
#include "ClipCopy.h"

#include "clipboard/ClipboardService.h"
#include "ui/DashboardHost.h"
#include "ui/Messages.h"
#include "ui/ViewContext.h"

namespace velmo {

bool copyClipBack(ViewContext& app, const Clip& clip)
{
    if (!app.clipboard().copy(clip)) {
        app.messages().notify(ClipboardService::copyFailedMessage);
        return false;
    }
    app.host().closePanel();
    app.host().activatePreviousApplication();
    return true;
}

} // namespace velmo
