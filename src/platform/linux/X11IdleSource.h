#pragma once

#include "platform/IdleSource.h"

#include <QByteArray>

struct _XDisplay;

namespace velmo {

// Idle time from the X server's screen saver extension, which counts from the last input
// event of any client. Uses a connection of its own, opened at the first question, so it
// works whatever Qt platform plugin the application runs on.
class X11IdleSource final : public IdleSource {
public:
    // An empty display name means $DISPLAY.
    explicit X11IdleSource(QByteArray displayName = {});
    ~X11IdleSource() override;
    X11IdleSource(const X11IdleSource&) = delete;
    X11IdleSource& operator=(const X11IdleSource&) = delete;

    // nullopt when there is no X display or it lacks the screen saver extension.
    std::optional<double> idleSeconds() override;

private:
    QByteArray m_displayName;
    _XDisplay* m_display = nullptr;
    // The display is tried once: a missing one stays missing, and a display name that
    // points at an unreachable host must not stall every maintenance tick.
    bool m_opened = false;
};

} // namespace velmo
