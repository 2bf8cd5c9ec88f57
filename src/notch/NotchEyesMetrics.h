#pragma once

namespace velmo {

// The eyes' measures, shared by the controller, which reserves room for them, and the view
// that draws them.
namespace NotchEyesMetrics {

// The width reserved right of the housing for the eyes.
inline constexpr double shoulderWidth = 44;
// Each eye: a white ellipse with a black pupil laid over its centre.
inline constexpr double eyeWidth = 9;
inline constexpr double eyeHeight = 13;
inline constexpr double pupilDiameter = 4;
inline constexpr double spacing = 4;
// The pupils glide to a new offset over this many seconds, easing out.
inline constexpr double glideSeconds = 0.1;

} // namespace NotchEyesMetrics

} // namespace velmo
