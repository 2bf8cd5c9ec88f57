#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace velmo {

// The guide's six steps, in order; the raw value is what the workspace remembers of a first
// run ("onboardingStep").
enum class GuideStep {
    welcome = 0,
    tasks = 1,
    notes = 2,
    shortcuts = 3,
    connections = 4,
    ready = 5,
};

inline constexpr std::array<GuideStep, 6> allGuideSteps{GuideStep::welcome,   GuideStep::tasks,       GuideStep::notes,
                                                        GuideStep::shortcuts, GuideStep::connections, GuideStep::ready};

inline constexpr int rawValue(GuideStep step)
{
    return static_cast<int>(step);
}

// The step of a raw value; none outside 0…5.
std::optional<GuideStep> guideStep(qint64 raw);

// The header's counter: "1 of 6" on the first step.
QString guideStepCounter(GuideStep step);

} // namespace velmo
