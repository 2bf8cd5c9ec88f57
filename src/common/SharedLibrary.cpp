/*
 * Opens a library at run time and looks names up in it. The error text doubles as the state: while
 * it is empty, the library counts as usable.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace velmo {

SharedLibrary::SharedLibrary(const char* soname, const char* package) : m_soname(soname)
{
    // RTLD_NOW binds the library's functions here, so an unresolved one fails the load instead of
    // a later call.
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = ::dlerror();
        m_error = m_soname + " could not be loaded (install " + package + "): " + (reason ? reason : "not found");
    }
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* found = ::dlsym(m_handle, name);
    // Keeps the first failure only; later missing names still give null.
    if (!found && m_error.empty())
        m_error = m_soname + " lacks " + name;
    return found;
}

} // namespace velmo
