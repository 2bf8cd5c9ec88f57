#include "CalendarFailure.h"

#include "VelmoCalendarError.h"

namespace velmo {

CalendarFailure CalendarFailure::of(Operation operation, std::exception_ptr error)
{
    using Code = VelmoCalendarError::Code;
    CalendarFailure failure;
    if (!error)
        error = std::make_exception_ptr(VelmoCalendarError(Code::unavailable));
    try {
        std::rethrow_exception(VelmoCalendarError::translated(error));
    } catch (const VelmoCalendarError& e) {
        failure.message = e.localizedDescription();
        // A failed sign-in only reports itself: the connection it was meant to replace stands.
        failure.asksForSignIn = e.code() == Code::signIn && operation != Operation::signIn;
        failure.reloadsCalendar = e.code() == Code::conflict && operation == Operation::save;
    } catch (const std::exception& e) {
        failure.message = QString::fromUtf8(e.what());
    } catch (...) {
        // Nothing to describe: say what is true of any failed request.
        failure.message = VelmoCalendarError::message(Code::unavailable);
    }
    if (failure.message.isEmpty())
        failure.message = VelmoCalendarError::message(Code::unavailable);
    return failure;
}

} // namespace velmo
