#pragma once

#include <optional>

namespace velmo {

// How long the user has left the keyboard and pointer alone, across the whole session (not
// only in Velmo's windows). The maintenance tick reads it to pause a forgotten running task.
class IdleSource {
public:
    virtual ~IdleSource() = default;

    // Seconds since the last keyboard or pointer input; nullopt when the system cannot tell.
    virtual std::optional<double> idleSeconds() = 0;
};

} // namespace velmo
