#pragma once

#include "platform/UrlOpener.h"

#include <QList>

#include <functional>

namespace velmo::test {

// Records the addresses Velmo asks the desktop to open. `opens` says whether a browser
// "started"; `browser`, when set, plays it (called after the address is recorded).
class FakeUrlOpener final : public UrlOpener {
public:
    bool opens = true;
    std::function<void(const QUrl&)> browser;
    QList<QUrl> opened;

    bool open(const QUrl& url) override
    {
        opened.append(url);
        if (opens && browser)
            browser(url);
        return opens;
    }
};

} // namespace velmo::test
