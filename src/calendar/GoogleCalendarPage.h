#pragma once

#include "common/Json.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmo {

// One page of a Calendar API list response. Other keys are ignored; a present key of the
// wrong type, or one item that does not read, fails the whole page (JsonError), so no caller
// ever sees part of a page.
template <class T>
struct GoogleCalendarPage {
    // An absent list is an empty page.
    std::vector<T> items;
    // Absent on the last page.
    std::optional<QString> nextPageToken;

    bool operator==(const GoogleCalendarPage&) const = default;
};

// Reads a page whose items `readItem` reads, from a response body already parsed.
template <class T, class Read>
GoogleCalendarPage<T> readGoogleCalendarPage(const Json& body, Read readItem)
{
    GoogleCalendarPage<T> page;
    if (const Json* items = json::find(body, "items"))
        page.items = json::readArray<T>(*items, readItem);
    page.nextPageToken = json::readOptionalString(body, "nextPageToken");
    return page;
}

} // namespace velmo
