/*
 * Supplies the sentence for each calendar failure and turns sign-in failures into calendar ones.
 * An OAuthError goes through codeOf() to a calendar case, whose text the constructor takes from
 * message(). translated() does the same for an exception held in a pointer.
 */
#include "VelmoCalendarError.h"

namespace velmo {

QString VelmoCalendarError::message(Code code)
{
    // Without a default label a compiler can warn when a new case has no sentence. The empty
    // string below is reached only by a value outside the enum.
    switch (code) {
    case Code::setup: return QStringLiteral("Add a Google Desktop app client ID to connect Calendar.");
    case Code::keychain:
        return QStringLiteral(
            "Velmo couldn’t access Google credentials in the keyring. Unlock this computer and try again.");
    case Code::signIn: return QStringLiteral("Connect Google Calendar again to renew access.");
    case Code::cancelled: return QStringLiteral("Google sign-in was cancelled.");
    case Code::timeout: return QStringLiteral("Sign-in timed out. Try connecting again.");
    case Code::invalidResponse: return QStringLiteral("Google returned an unreadable response. Try again.");
    case Code::permission:
        return QStringLiteral("Google hasn’t allowed this action. Check calendar access and that the Calendar API "
                              "is enabled for your OAuth app.");
    case Code::conflict:
        return QStringLiteral(
            "This event changed in Google Calendar. Close this draft and reopen the updated event before saving.");
    case Code::removed: return QStringLiteral("This event is no longer available. Refresh your calendar.");
    case Code::offline:
        return QStringLiteral("Couldn’t reach Google. Your draft is still here. Check your connection and try again.");
    case Code::rateLimit: return QStringLiteral("Google is limiting requests. Wait a moment, then try again.");
    case Code::unavailable: return QStringLiteral("Google couldn’t complete the request. Please try again.");
    case Code::invalidDates: return QStringLiteral("The event must finish after it starts.");
    case Code::emptyTitle: return QStringLiteral("Give this event a title.");
    case Code::readOnly: return QStringLiteral("This calendar or event can only be viewed here.");
    case Code::incomplete:
        return QStringLiteral(
            "This calendar has more events than Velmo can load at once. Choose a different calendar.");
    }
    return {};
}

VelmoCalendarError::Code VelmoCalendarError::codeOf(OAuthError::Code code)
{
    // Cases are matched by name, so the two enums need not share an order or numbering.
    switch (code) {
    case OAuthError::Code::setup: return Code::setup;
    case OAuthError::Code::keychain: return Code::keychain;
    case OAuthError::Code::cancelled: return Code::cancelled;
    case OAuthError::Code::timeout: return Code::timeout;
    case OAuthError::Code::unavailable: return Code::unavailable;
    }
    // A value outside the cases above is reported as the general failure.
    return Code::unavailable;
}

std::exception_ptr VelmoCalendarError::translated(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so null goes back as null.
    if (!error)
        return error;
    try {
        // Throwing is how the type inside the pointer is found out. The exception does not leave
        // this function, since both handlers return.
        std::rethrow_exception(error);
    } catch (const OAuthError& oauth) {
        return std::make_exception_ptr(VelmoCalendarError(oauth));
    } catch (...) {
        return error;
    }
}

} // namespace velmo
