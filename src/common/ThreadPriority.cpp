/*
 * Raises the niceness of the calling thread alone, addressing it by its kernel thread id, since
 * Linux keeps a nice value for each thread.
 */
#include "ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmo {

void lowerThisThreadPriority(int steps)
{
    const auto thread = id_t(::syscall(SYS_gettid));
    // -1 is also a valid niceness, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        return;
    ::setpriority(PRIO_PROCESS, thread, std::min(nice + steps, 19));
}

} // namespace velmo
