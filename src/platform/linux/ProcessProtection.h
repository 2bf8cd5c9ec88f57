#pragma once

namespace velmo {

// The process holds access tokens, the OAuth client secret and the refresh token in memory.
// Marking it non-dumpable keeps them out of core files written after a crash, and keeps other
// processes of the same user from attaching to it or reading its memory, as password managers
// do. A debugging run that needs a core file sets VELMO_ALLOW_CORE_DUMPS=1 and is left as it
// was. Called first thing in main(); returns whether the process is now non-dumpable.
bool protectProcessMemory();

} // namespace velmo
