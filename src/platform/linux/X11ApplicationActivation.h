#pragma once

#include "X11DisplayConnection.h"

#include "platform/ApplicationActivation.h"

#include <QByteArray>

namespace velmo {

// The active application as the window manager publishes it (EWMH _NET_ACTIVE_WINDOW and
// _NET_WM_PID), and activation through the window manager's _NET_ACTIVE_WINDOW request.
// Without a window manager that supports it, the window is raised and given the input
// focus directly.
class X11ApplicationActivation final : public ApplicationActivation {
public:
    // An empty name means the DISPLAY of the environment; opened on first use.
    explicit X11ApplicationActivation(QByteArray displayName = {});
    ~X11ApplicationActivation() override;

    std::optional<RunningApplication> frontmost() override;
    bool isActive() override;
    void activate(const RunningApplication& application) override;

private:
    bool open();
    bool windowManagerActivates();

    x11::DisplayConnection m_connection;
    _XDisplay* m_display = nullptr; // once open
};

} // namespace velmo
