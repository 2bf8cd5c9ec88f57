#pragma once

#include "platform/ApplicationActivation.h"

#include <vector>

namespace velmo::test {

// The desktop's active application as a test sets it; activations are recorded.
class FakeApplicationActivation final : public ApplicationActivation {
public:
    std::optional<RunningApplication> front;
    bool active = true;
    std::vector<RunningApplication> activations;

    std::optional<RunningApplication> frontmost() override { return front; }
    bool isActive() override { return active; }
    void activate(const RunningApplication& application) override { activations.push_back(application); }
};

} // namespace velmo::test
