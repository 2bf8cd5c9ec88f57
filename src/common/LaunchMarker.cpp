/*
 * Appends timing lines to a file whose path is read from the environment once and then kept, so
 * later checks only test a cached string.
 */
#include "LaunchMarker.h"

#include <QByteArray>

#include <cstdio>
#include <ctime>

namespace velmo::LaunchMarker {

namespace {

const QByteArray& markerFile()
{
    static const QByteArray file = qgetenv("VELMO_LAUNCH_MARKER");
    return file;
}

long long nanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

bool enabled()
{
    return !markerFile().isEmpty();
}

void write(const char* milestone)
{
    if (!enabled())
        return;
    // Both clocks are read before the file is opened, so that opening and writing it do not count
    // towards this milestone.
    const long long cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const long long wall = nanoseconds(CLOCK_MONOTONIC);
    // Append mode keeps the lines of earlier milestones. If the file cannot be opened, the line is
    // dropped and the launch goes on.
    if (std::FILE* file = std::fopen(markerFile().constData(), "a")) {
        std::fprintf(file, "%s %lld %lld\n", milestone, wall, cpu);
        std::fclose(file);
    }
}

} // namespace velmo::LaunchMarker
