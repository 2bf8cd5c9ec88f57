#pragma once

#include "common/Date.h"

#include <functional>

namespace velmo {

// The source of the current time. Stores and controllers read it through this seam so that
// tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    // The system's wall clock.
    static Clock& system();

    // The callback form that stores keep.
    std::function<Date()> callback() const
    {
        return [this] { return now(); };
    }
};

} // namespace velmo
