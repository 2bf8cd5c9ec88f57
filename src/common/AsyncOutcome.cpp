#include "AsyncOutcome.h"

#include <QtGlobal>

#include <typeinfo>

namespace velmo {

namespace {

DetachedFailureHandler& installedHandler()
{
    // Detached tasks run on the main thread, and so do the tests that install a handler.
    static DetachedFailureHandler handler;
    return handler;
}

void defaultReport([[maybe_unused]] std::exception_ptr error)
{
#ifndef QT_NO_DEBUG
    // A flow let an exception escape that nobody waits for: stop where it can be seen.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qFatal("A task started on its own ended with an exception: %s (%s)", e.what(), typeid(e).name());
    } catch (...) {
        qFatal("A task started on its own ended with an exception that is no std::exception");
    }
#endif
}

} // namespace

DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler handler)
{
    return std::exchange(installedHandler(), std::move(handler));
}

void reportDetachedFailure(std::exception_ptr error)
{
    if (const DetachedFailureHandler& handler = installedHandler())
        handler(std::move(error));
    else
        defaultReport(std::move(error));
}

} // namespace velmo
