#include "calendar/VelmoCalendarError.h"
#include "calendar/CalendarFailure.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>

using namespace velmo;
using Code = VelmoCalendarError::Code;
using Operation = CalendarFailure::Operation;

TEST(VelmoCalendarErrorTest, EveryCaseSaysItsSentence)
{
    // Typographic apostrophes are part of the text; the keyring and this computer stand where
    // the Mac's sentence names its Keychain.
    const std::pair<Code, const char*> sentences[] = {
        {Code::setup, "Add a Google Desktop app client ID to connect Calendar."},
        {Code::keychain,
         "Velmo couldn’t access Google credentials in the keyring. Unlock this computer and try again."},
        {Code::signIn, "Connect Google Calendar again to renew access."},
        {Code::cancelled, "Google sign-in was cancelled."},
        {Code::timeout, "Sign-in timed out. Try connecting again."},
        {Code::invalidResponse, "Google returned an unreadable response. Try again."},
        {Code::permission, "Google hasn’t allowed this action. Check calendar access and that the Calendar API is "
                           "enabled for your OAuth app."},
        {Code::conflict,
         "This event changed in Google Calendar. Close this draft and reopen the updated event before saving."},
        {Code::removed, "This event is no longer available. Refresh your calendar."},
        {Code::offline, "Couldn’t reach Google. Your draft is still here. Check your connection and try again."},
        {Code::rateLimit, "Google is limiting requests. Wait a moment, then try again."},
        {Code::unavailable, "Google couldn’t complete the request. Please try again."},
        {Code::invalidDates, "The event must finish after it starts."},
        {Code::emptyTitle, "Give this event a title."},
        {Code::readOnly, "This calendar or event can only be viewed here."},
        {Code::incomplete, "This calendar has more events than Velmo can load at once. Choose a different calendar."},
    };
    ASSERT_EQ(std::size(sentences), VelmoCalendarError::allCodes.size());
    for (size_t i = 0; i < std::size(sentences); ++i) {
        const auto [code, sentence] = sentences[i];
        EXPECT_EQ(VelmoCalendarError::allCodes[i], code) << "declaration order at " << i;
        const VelmoCalendarError error(code);
        EXPECT_EQ(error.errorDescription(), QString::fromUtf8(sentence));
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(sentence));
        EXPECT_STREQ(error.what(), sentence);
    }
}

TEST(VelmoCalendarErrorTest, ComparesAndHashesByCase)
{
    QSet<VelmoCalendarError> seen;
    for (Code code : VelmoCalendarError::allCodes) {
        EXPECT_EQ(VelmoCalendarError(code), VelmoCalendarError(code));
        seen.insert(VelmoCalendarError(code));
        seen.insert(VelmoCalendarError(code));
    }
    EXPECT_EQ(seen.size(), qsizetype(VelmoCalendarError::allCodes.size()));
    EXPECT_FALSE(VelmoCalendarError(Code::conflict) == VelmoCalendarError(Code::removed));
}

TEST(CalendarFailureTest, TellsTheControllerWhatToDo)
{
    const QString signInSentence = VelmoCalendarError::message(Code::signIn);
    const QString conflictSentence = VelmoCalendarError::message(Code::conflict);
    struct Case {
        Operation operation;
        std::exception_ptr error;
        CalendarFailure expected;
    };
    const auto calendarError = [](Code code) { return std::make_exception_ptr(VelmoCalendarError(code)); };
    using OAuthCode = OAuthError::Code;
    const auto oauthError = [](OAuthCode code) { return std::make_exception_ptr(OAuthError(code)); };
    const Case cases[] = {
        // A lost grant during loading, saving or deleting asks for sign-in again.
        {Operation::load, calendarError(Code::signIn), {signInSentence, true, false}},
        {Operation::save, calendarError(Code::signIn), {signInSentence, true, false}},
        {Operation::remove, calendarError(Code::signIn), {signInSentence, true, false}},
        // A failed sign-in only shows its sentence, whatever the case.
        {Operation::signIn, calendarError(Code::signIn), {signInSentence, false, false}},
        {Operation::signIn,
         calendarError(Code::cancelled),
         {VelmoCalendarError::message(Code::cancelled), false, false}},
        {Operation::signIn, calendarError(Code::timeout), {VelmoCalendarError::message(Code::timeout), false, false}},
        // A conflicting save reloads with the draft kept; elsewhere a conflict is only shown.
        {Operation::save, calendarError(Code::conflict), {conflictSentence, false, true}},
        {Operation::remove, calendarError(Code::conflict), {conflictSentence, false, false}},
        {Operation::load, calendarError(Code::conflict), {conflictSentence, false, false}},
        // Other cases keep the connection and the lists.
        {Operation::load, calendarError(Code::removed), {VelmoCalendarError::message(Code::removed), false, false}},
        {Operation::load, calendarError(Code::rateLimit), {VelmoCalendarError::message(Code::rateLimit), false, false}},
        // The sign-in pieces' failures read as the calendar's case of the same name.
        {Operation::signIn, oauthError(OAuthCode::setup), {VelmoCalendarError::message(Code::setup), false, false}},
        {Operation::load, oauthError(OAuthCode::keychain), {VelmoCalendarError::message(Code::keychain), false, false}},
        {Operation::signIn,
         oauthError(OAuthCode::cancelled),
         {VelmoCalendarError::message(Code::cancelled), false, false}},
        {Operation::signIn, oauthError(OAuthCode::timeout), {VelmoCalendarError::message(Code::timeout), false, false}},
        {Operation::signIn,
         oauthError(OAuthCode::unavailable),
         {VelmoCalendarError::message(Code::unavailable), false, false}},
        // Failures of other kinds show their own description.
        {Operation::save,
         std::make_exception_ptr(std::runtime_error("The request body could not be encoded.")),
         {QStringLiteral("The request body could not be encoded."), false, false}},
        // Nothing to describe: the general sentence rather than an empty line.
        {Operation::load, std::make_exception_ptr(42), {VelmoCalendarError::message(Code::unavailable), false, false}},
        {Operation::load,
         std::make_exception_ptr(std::runtime_error("")),
         {VelmoCalendarError::message(Code::unavailable), false, false}},
        {Operation::load, std::exception_ptr(), {VelmoCalendarError::message(Code::unavailable), false, false}},
    };
    for (const Case& c : cases) {
        const CalendarFailure failure = CalendarFailure::of(c.operation, c.error);
        EXPECT_EQ(failure.message, c.expected.message);
        EXPECT_EQ(failure.asksForSignIn, c.expected.asksForSignIn) << c.expected.message.toStdString();
        EXPECT_EQ(failure.reloadsCalendar, c.expected.reloadsCalendar) << c.expected.message.toStdString();
    }
}
