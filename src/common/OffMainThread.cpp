#include "OffMainThread.h"

#include "ThreadPriority.h"

namespace velmo::detail {

void yieldToTheInterface()
{
    // Five steps of niceness: about a third of the weight of a thread at the interface's.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    lowerThisThreadPriority(5);
}

} // namespace velmo::detail
