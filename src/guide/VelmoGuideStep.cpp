/*
 * Converts remembered numbers to guide steps, and steps to the header's counter text.
 */
#include "VelmoGuideStep.h"

namespace velmo {

std::optional<VelmoGuideStep> guideStep(qint64 raw)
{
    // Checked before the cast to size_t, where -1 would become a huge index.
    if (raw < 0 || raw >= qint64(allGuideSteps.size()))
        return std::nullopt;
    return allGuideSteps[size_t(raw)];
}

QString guideStepCounter(VelmoGuideStep step)
{
    return QStringLiteral("%1 of %2").arg(rawValue(step) + 1).arg(allGuideSteps.size());
}

} // namespace velmo
