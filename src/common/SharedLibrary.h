#pragma once

#include <string>

namespace velmo {

// A shared library opened when it is first needed (dlopen) instead of with the program, for
// what only some runs use: each library the program names is loaded and relocated at every
// start, with all it depends on, before main runs. The keyring (libsecret) goes through one;
// the media layer's FFmpeg is to be reached the same way, behind the controller that is made
// on first use. The library stays loaded for the rest of the run.
class SharedLibrary {
public:
    // Opens `soname` (for example "libsecret-1.so.0"); `package` names what installs it, for
    // the error when it is missing.
    SharedLibrary(const char* soname, const char* package);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Looks `name` up in the library and what it depends on; a missing name leaves `function`
    // null and the library not usable.
    template <class Function>
    void resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(symbol(name));
    }

    // True when the library was opened and every name resolved so far was found.
    bool isUsable() const { return m_error.empty(); }
    // Why it is not usable, in words for an error report; empty when it is.
    const std::string& error() const { return m_error; }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    std::string m_soname;
    std::string m_error;
};

} // namespace velmo
