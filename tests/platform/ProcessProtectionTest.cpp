#include "platform/linux/ProcessProtection.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmo;

namespace {

// Whether a child process is dumpable after protecting itself with `allow` as
// VELMO_ALLOW_CORE_DUMPS (unset when null): 1 or 0, or -1 when the child failed.
int dumpableAfterProtection(const char* allow)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (allow)
            ::setenv("VELMO_ALLOW_CORE_DUMPS", allow, 1);
        else
            ::unsetenv("VELMO_ALLOW_CORE_DUMPS");
        protectProcessMemory();
        ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    }
    int result = 0;
    if (child < 0 || ::waitpid(child, &result, 0) != child || !WIFEXITED(result))
        return -1;
    return WEXITSTATUS(result);
}

} // namespace

TEST(ProcessProtection, TheProcessIsNonDumpableUnlessADebuggingRunAsks)
{
    const std::pair<const char*, int> cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0}, {"yes", 0}, {"1", 1},
    };
    for (const auto& [allow, dumpable] : cases)
        EXPECT_EQ(dumpableAfterProtection(allow), dumpable) << (allow ? allow : "(unset)");
}
