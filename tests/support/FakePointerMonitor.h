#pragma once

#include "platform/PointerMonitor.h"

namespace velmo::test {

// Mouse presses that happen when a test says so.
class FakePointerMonitor final : public PointerMonitor {
public:
    using PointerMonitor::PointerMonitor;

    void press(QPoint position) { Q_EMIT buttonPressed(position); }
};

} // namespace velmo::test
