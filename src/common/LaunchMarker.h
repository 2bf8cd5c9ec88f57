#pragma once

namespace velmo {

// Milestones of a launch, for the launch benchmark: with VELMO_LAUNCH_MARKER=<file> in the
// environment, each milestone appends one line to that file,
//   <milestone> <CLOCK_MONOTONIC in ns> <CPU time of the whole process in ns>
// read at the moment it is reached. Without the variable nothing is written and a milestone
// costs one test of a flag. Milestones: "painted" (the first frame showing the page's content
// is on screen), "loaded" (the whole workspace is read).
namespace LaunchMarker {

bool enabled();
void write(const char* milestone);

} // namespace LaunchMarker

} // namespace velmo
