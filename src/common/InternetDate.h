#pragma once

#include "Date.h"

#include <QString>

#include <optional>

namespace velmo {

// The one reader of the internet date-times the cloud writes (share expiries, creation times):
// "YYYY-MM-DDTHH:MM:SS", optionally a fraction of one to nine digits, then "Z" or "±HH:MM".
// Anything else is no date: a date alone, a lower-case "t" or "z", an offset without its colon,
// a space for the "T". (Qt's ISO reader takes all of those, and a date alone as midnight.)
std::optional<Date> readInternetDate(const QString& text);

// `date` in that form without a fraction, in UTC ("2024-05-01T09:30:00Z").
QString internetDateText(Date date);

} // namespace velmo
