#pragma once

namespace velmo {

// Lowers the calling thread's priority by `steps` of niceness (at most to 19), for work that
// must give way on a busy machine; five steps weigh about a third of a thread left as it was.
// Lasts as long as the thread; a thread whose priority cannot be read is left alone.
void lowerThisThreadPriority(int steps);

} // namespace velmo
