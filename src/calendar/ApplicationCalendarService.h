#pragma once

namespace velmo {

class CalendarServing;

// The running application's one calendar service, shared by the calendar controller and the
// reminders: the Google client with the build's app information (Velmo's own client and
// Google's addresses), the credentials in the desktop keyring and the desktop's browser. Made
// on first use, on the main thread, and kept for the life of the process.
CalendarServing& applicationCalendarService();

} // namespace velmo
