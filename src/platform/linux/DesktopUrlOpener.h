#pragma once

#include "platform/UrlOpener.h"

namespace velmo {

// Opens addresses the way the desktop does: xdg-open, which honours the desktop's default
// browser and $BROWSER. Needs a QGuiApplication.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace velmo
