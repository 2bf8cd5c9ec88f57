#pragma once

#include "store/Settings.h"

namespace velmo {

// Whether the strip's text is drawn light on a dark backdrop or dark on a light one.
enum class NotchChipScheme { dark, light };

namespace NotchChipSchemes {

// The WCAG 2 relative luminance of an sRGB colour, each component clamped to 0…1 first.
double relativeLuminance(double red, double green, double blue);
// The task chips' scheme for the backdrop the settings choose: black is dark, the desktop's
// own (`inherited`) shows through with matchDesktop, and a custom colour is light above a
// luminance of 0.179.
NotchChipScheme forTasks(const Settings& settings, NotchChipScheme inherited);

} // namespace NotchChipSchemes

} // namespace velmo
