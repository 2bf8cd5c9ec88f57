#pragma once

#include "platform/IdleSource.h"

namespace velmo::test {

// An idle time that tests set by hand; nullopt plays a system that cannot tell.
class FakeIdleSource final : public IdleSource {
public:
    std::optional<double> idleSeconds() override { return m_seconds; }
    void set(std::optional<double> seconds) { m_seconds = seconds; }

private:
    std::optional<double> m_seconds = 0.0;
};

} // namespace velmo::test
