#pragma once

#include <memory>

namespace velmo {

class EventMonitor;

// Counts the application's menus that are open, so that hovering the notch waits while one
// is: a menu shown adds one, a menu hidden takes one away, never below none.
class MenuTracker {
public:
    MenuTracker();
    ~MenuTracker();
    MenuTracker(const MenuTracker&) = delete;
    MenuTracker& operator=(const MenuTracker&) = delete;

    // Watches the menus from now on.
    void start();
    // Stops watching and forgets the menus counted.
    void stop();
    int depth() const { return m_depth; }
    void setDepth(int depth) { m_depth = depth; }

private:
    std::unique_ptr<EventMonitor> m_monitor;
    int m_depth = 0;
};

} // namespace velmo
