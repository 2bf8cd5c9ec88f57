#pragma once

#include "platform/UrlOpener.h"

namespace velmo {

// Opens addresses the way the desktop does: xdg-open, which honours the desktop's default
// browser and $BROWSER.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    // The same for code that holds no opener (a link in a text).
    static bool openWithDesktop(const QUrl& url);
};

} // namespace velmo
