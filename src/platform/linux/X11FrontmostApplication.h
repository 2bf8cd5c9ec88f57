#pragma once

#include "DesktopEntryNames.h"
#include "X11DisplayConnection.h"

#include "platform/FrontmostApplication.h"

#include <QByteArray>

namespace velmo {

// The application of the window the window manager calls active (EWMH _NET_ACTIVE_WINDOW):
// its WM_CLASS class is the identifier, its desktop entry's name (or the class) the name.
class X11FrontmostApplication final : public FrontmostApplication {
public:
    // An empty display name means the DISPLAY of the environment; opened on first use.
    explicit X11FrontmostApplication(QByteArray displayName = {}, DesktopEntryNames names = DesktopEntryNames());

    std::optional<FrontApplication> frontmost() override;

private:
    x11::DisplayConnection m_display;
    DesktopEntryNames m_names;
};

} // namespace velmo
