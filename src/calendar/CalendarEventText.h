#pragma once

#include "CalendarDates.h"
#include "GoogleEventResource.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace velmo {

// The words the calendar views show for events and days, in the current locale and time zone.
namespace CalendarEventText {

// The event's summary, or "Untitled event" when it has none or an empty one.
QString title(const GoogleEventResource& event);
// An occurrence of a repeating series or a series itself (rules that are not empty).
bool isRecurring(const GoogleEventResource& event);
// The agenda row's time: "All day", "All day · Mar 4 – Mar 6" for several days, or the two
// times joined by an en dash ("9:00 AM – 10:00 AM"), with their dates when the event ends on
// another day. Empty when a boundary is missing or cannot be read.
QString timeLabel(const GoogleEventResource& event);

// A day as the calendar heads its agenda: weekday, month and day ("Monday, March 4").
QString dayTitle(QDate day, const QLocale& locale);
// Month and day in short form ("Mar 4").
QString shortDay(QDate day, const QLocale& locale);
// The whole date ("Monday, March 4, 2024").
QString longDate(QDate day, const QLocale& locale);
// The month and year a month grid shows ("March 2024").
QString monthTitle(QDate day, const QLocale& locale);
// The locale's short time pattern, to the minute.
QString shortTimeFormat(const QLocale& locale);
// A time or date-and-time pattern without its seconds: the short forms of some locales still
// carry them (the C locale's "HH:mm:ss", which a desktop without a configured language has).
QString withoutSeconds(QString format);
// A time-zone identifier as people read it: "America/New York".
QString zoneName(const QString& zoneID);

} // namespace CalendarEventText

} // namespace velmo
