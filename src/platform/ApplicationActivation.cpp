/*
 * Answers each query with "not known" or "no" and ignores activation; one instance, made on first
 * use, is shared, as it holds no state.
 */
#include "ApplicationActivation.h"

namespace velmo {

namespace {

class NoActivation final : public ApplicationActivation {
public:
    std::optional<RunningApplication> frontmost() override { return std::nullopt; }
    bool isActive() override { return false; }
    void activate(const RunningApplication&) override {}
};

} // namespace

ApplicationActivation& ApplicationActivation::none()
{
    static NoActivation instance;
    return instance;
}

} // namespace velmo
