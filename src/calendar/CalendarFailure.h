#pragma once

#include <QString>

#include <exception>

namespace velmo {

// What the calendar controller does after one of its operations failed. Every failure is
// shown by its own description; only a lost grant ends the connection, and only a
// conflicting save reloads the calendar (keeping the draft open, so the user can reopen the
// changed event).
struct CalendarFailure {
    enum class Operation { load, save, remove, signIn };

    // The text for the controller's error line.
    QString message;
    // Set connected to false, empty the calendars and events and show the connection screen.
    bool asksForSignIn = false;
    // Reload the calendar and keep the draft open.
    bool reloadsCalendar = false;

    bool operator==(const CalendarFailure&) const = default;

    // `error` is what the operation threw: a VelmoCalendarError or any other exception.
    static CalendarFailure of(Operation operation, std::exception_ptr error);
};

} // namespace velmo
