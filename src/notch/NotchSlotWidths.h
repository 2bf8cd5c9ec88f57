#pragma once

#include "NotchTaskTextLayout.h"

#include <QString>

#include <optional>

namespace velmo {

struct FocusTask;

// The width each kind of content would like beside the housing, before the room there caps it.
namespace NotchSlotWidths {

// The recording controls: a dot, the label and up to three buttons.
inline constexpr double recordingControls = 228;

// A task chip: its normalised title plus 108 for a clock (always with an estimate, with
// showElapsed without one) or 26 for the title alone; 80 to 300. No task: 0.
double task(const std::optional<FocusTask>& task, bool showElapsed, const NotchTaskTextLayout& layout);
// The reminder chip: title and time label plus 46 for the symbol and spacing; 120 to 300.
double reminder(const QString& title, const QString& timeLabel, const NotchTaskTextLayout& layout);

} // namespace NotchSlotWidths

} // namespace velmo
