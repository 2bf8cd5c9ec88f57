/*
 * Reduces the backdrop setting to a dark or light scheme; only a custom colour goes through the
 * luminance calculation.
 */
#include "NotchChipScheme.h"

#include <algorithm>
#include <cmath>

namespace velmo {

double NotchChipSchemes::relativeLuminance(double red, double green, double blue)
{
    const auto linear = [](double c) {
        // Clamping alone would let a NaN through to the sum, so a non-finite component counts as
        // 0.
        c = std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

NotchChipScheme NotchChipSchemes::forTasks(const Settings& settings, NotchChipScheme inherited)
{
    switch (settings.taskBackdrop) {
    case TaskBackdrop::black: return NotchChipScheme::dark;
    case TaskBackdrop::matchDesktop: return inherited;
    case TaskBackdrop::custom: break;
    }
    const double luminance =
        relativeLuminance(settings.taskCustomRed, settings.taskCustomGreen, settings.taskCustomBlue);
    // A grey of 0.5 has a luminance of about 0.214 and is light, one of 0.4 about 0.133 and is
    // dark.
    return luminance > 0.179 ? NotchChipScheme::light : NotchChipScheme::dark;
}

} // namespace velmo
