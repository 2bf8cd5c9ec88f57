#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace velmo {

// The guide's six steps, in order; the raw value is what the workspace remembers of a first
// run ("onboardingStep").
enum class VelmoGuideStep {
    welcome = 0,
    tasks = 1,
    notes = 2,
    shortcuts = 3,
    connections = 4,
    ready = 5,
};

inline constexpr std::array<VelmoGuideStep, 6> allGuideSteps{VelmoGuideStep::welcome,     VelmoGuideStep::tasks,
                                                             VelmoGuideStep::notes,       VelmoGuideStep::shortcuts,
                                                             VelmoGuideStep::connections, VelmoGuideStep::ready};

inline constexpr int rawValue(VelmoGuideStep step)
{
    return static_cast<int>(step);
}

// The step of a raw value; none outside 0…5.
std::optional<VelmoGuideStep> guideStep(qint64 raw);

// The header's counter: "1 of 6" on the first step.
QString guideStepCounter(VelmoGuideStep step);

} // namespace velmo
