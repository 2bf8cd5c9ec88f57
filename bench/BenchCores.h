#pragma once

#include <sched.h>
#include <sys/resource.h>

// The CPU time used so far (user and system), in seconds: RUSAGE_SELF or RUSAGE_CHILDREN.
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the calling thread, and the threads and processes it starts, on `cores` of the
// processors it was given (all of them for 0) while it lives: the first `cores` of the set the
// benchmark was started with, never processors outside it, so that
// `taskset -c 2,3 build/bench/…` measures the two-core cases on CPUs 2 and 3.
class Cores {
public:
    explicit Cores(int cores)
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        if (cores <= 0)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < cores; ++c)
            if (CPU_ISSET(c, &m_saved)) {
                CPU_SET(c, &set);
                ++taken;
            }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~Cores() { sched_setaffinity(0, sizeof m_saved, &m_saved); }

    Cores(const Cores&) = delete;
    Cores& operator=(const Cores&) = delete;

private:
    cpu_set_t m_saved{};
};
