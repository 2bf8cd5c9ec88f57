#pragma once

#include "platform/Clock.h"

namespace velmo::test {

// A clock that moves only when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(Date start = Date(1'700'000'000.0)) : m_now(start) {}

    Date now() const override { return m_now; }
    void set(Date date) { m_now = date; }
    void advance(double seconds) { m_now = m_now + seconds; }

private:
    Date m_now;
};

} // namespace velmo::test
