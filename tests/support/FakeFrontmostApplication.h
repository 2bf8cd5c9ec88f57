#pragma once

#include "platform/FrontmostApplication.h"

namespace velmo::test {

// The application in front, as a test sets it.
class FakeFrontmostApplication final : public FrontmostApplication {
public:
    std::optional<FrontApplication> front;
    std::optional<FrontApplication> frontmost() override { return front; }
};

} // namespace velmo::test
