#pragma once

#include <QUrl>

namespace velmo {

// Hands an address to the user's browser (or whatever the desktop opens it with).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False when nothing could be started to open it.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace velmo
