/*
 * Turns off the process's dumpable flag with prctl, unless the environment opts out.
 */
#include "ProcessProtection.h"

#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>

namespace velmo {

bool protectProcessMemory()
{
    const char* allow = std::getenv("VELMO_ALLOW_CORE_DUMPS");
    // Only exactly "1" opts out; "0", "true" or an empty value doesn't.
    if (allow && std::strcmp(allow, "1") == 0)
        return false;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

} // namespace velmo
