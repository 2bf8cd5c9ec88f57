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

// Runs the calling thread, and the threads and processes it starts, on the first `cores` CPUs
// (all of them for 0) while it lives, as `taskset -c 0,…` would.
class Cores {
public:
    explicit Cores(int cores)
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        if (cores <= 0)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c = 0; c < cores; ++c)
            CPU_SET(c, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    ~Cores() { sched_setaffinity(0, sizeof m_saved, &m_saved); }

private:
    cpu_set_t m_saved{};
};
