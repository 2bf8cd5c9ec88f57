#pragma once

#include <string>

namespace velmo {

// Opens one of Velmo's own modules, the parts that bring large libraries with them and are
// opened on first use instead of with the program. It is looked for beside the program's
// libraries (<libdir>/velmo/<file>) and then at `buildPath`, where the build put it. The
// module stays loaded for the rest of the run: objects it made may live until the end.
// Returns the address of `entry`, or null with the reason in `error`.
void* openVelmoModule(const char* file, const char* buildPath, const char* entry, std::string& error);

// A module's table of entries as its entry point `const Module* entry()` gives it, opened once.
template <class Module>
struct OpenedModule {
    OpenedModule(const char* file, const char* buildPath, const char* entry)
    {
        if (void* address = openVelmoModule(file, buildPath, entry, error))
            module = reinterpret_cast<const Module* (*)()>(address)();
    }

    // The module's entries; null when it could not be opened, with the reason in `error`.
    const Module* get(std::string* reason) const
    {
        if (reason)
            *reason = error;
        return module;
    }

    const Module* module = nullptr;
    std::string error;
};

} // namespace velmo
