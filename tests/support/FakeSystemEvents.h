#pragma once

#include "platform/SystemEvents.h"

namespace velmo::test {

// System events that happen when a test says so.
class FakeSystemEvents final : public SystemEvents {
public:
    using SystemEvents::SystemEvents;

    void sleep() { Q_EMIT willSleep(); }
    void resignSession() { Q_EMIT sessionResigned(); }
    void wake() { Q_EMIT didWake(); }
};

} // namespace velmo::test
