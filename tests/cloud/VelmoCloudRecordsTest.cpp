/*
 * Checks how three small cloud records are read from JSON and written back: the session, the
 * workspace row and the local sync state. Reading is strict: a missing required key or a value of
 * the wrong type raises JsonError, which decodes() turns into false for the tests to compare.
 * Values that decode are written and read again and must come back equal.
 */
#include "cloud/VelmoCloudLocalState.h"
#include "cloud/VelmoCloudRecord.h"
#include "cloud/VelmoCloudSession.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmo;

namespace {

Json parsed(const char* text)
{
    return json::parse(QByteArray(text));
}

// Counts just JsonError as a refusal; another exception escapes and fails the test, so a crash
// elsewhere cannot look like strict decoding.
bool decodes(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

} // namespace

TEST(VelmoCloudRecordsTest, SessionsDecodeStrictlyAndRoundTrip)
{
    const struct {
        const char* name;
        const char* json;
        bool decodes;
    } cases[] = {
        {"everything",
         R"({"access_token":"a","refresh_token":"r","expires_in":3600,"expires_at":1.7e9,)"
         R"("user":{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4","email":"ada@example.com"},"x":1})",
         true},
        {"user without email",
         R"({"access_token":"a","refresh_token":"r","user":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4"}})", true},
        {"user without id", R"({"access_token":"a","refresh_token":"r","user":{"email":"ada@example.com"}})", false},
        {"no refresh token", R"({"access_token":"a","user":{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4"}})", false},
        {"no user", R"({"access_token":"a","refresh_token":"r"})", false},
        {"expiry as text",
         R"({"access_token":"a","refresh_token":"r","expires_at":"soon",)"
         R"("user":{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4"}})",
         false},
    };
    for (const auto& c : cases) {
        std::optional<VelmoCloudSession> session;
        // The assignment runs only if the reader returns, so a refused case leaves session empty
        // and skips the round trip below.
        EXPECT_EQ(decodes([&] { session = readVelmoCloudSession(parsed(c.json)); }), c.decodes) << c.name;
        if (session) {
            EXPECT_EQ(readVelmoCloudSession(toJson(*session)), *session) << c.name;
        }
    }
    VelmoCloudSession broken = readVelmoCloudSession(parsed(cases[0].json));
    // JSON has no way to write infinity, so writing must fail rather than produce text that cannot
    // be read back.
    broken.expires_at = std::numeric_limits<double>::infinity();
    EXPECT_THROW(toJson(broken), JsonError);
}

TEST(VelmoCloudRecordsTest, SessionExpiryIsCompletedOnlyWhenAbsent)
{
    // The half second shows that the fraction survives: 1,700,000,000.5 plus 3600 gives
    // 1,700,003,600.5.
    const Date now(1'700'000'000.5);
    VelmoCloudSession session{QStringLiteral("a"), QStringLiteral("r"), 3600, std::nullopt, {QUuid::createUuid(), {}}};
    EXPECT_EQ(session.completed(now).expires_at, now.secondsSince1970() + 3600);
    session.expires_in = 120;
    EXPECT_EQ(session.completed(now).expires_at, now.secondsSince1970() + 120);
    // With neither an expiry nor a lifetime, one hour is assumed.
    session.expires_in.reset();
    EXPECT_EQ(session.completed(now).expires_at, now.secondsSince1970() + 3600);
    // A stated expiry stands, whatever the lifetime says.
    session.expires_in = 10;
    session.expires_at = 5.0;
    EXPECT_EQ(session.completed(now).expires_at, 5.0);
}

TEST(VelmoCloudRecordsTest, WorkspaceRowNeedsItsRevisionPayloadAndTime)
{
    const char* payload =
        R"({"version":1,"tasks":[],"completedTasks":[],"notes":[],"taskPinEnabled":false,"deletedItems":[]})";
    // Puts the valid payload first and appends the given members, which therefore start with a
    // comma. Each call varies just the revision and the time.
    const auto row = [&](const char* rest) {
        return parsed((std::string("{\"payload\":") + payload + rest + "}").c_str());
    };
    const VelmoCloudRecord record = readVelmoCloudRecord(row(R"(,"revision":7,"updated_at":"2026-01-02T03:04:05Z")"));
    EXPECT_EQ(record.revision, 7);
    EXPECT_EQ(record.updated_at, QStringLiteral("2026-01-02T03:04:05Z")); // kept as text
    EXPECT_EQ(readVelmoCloudRecord(toJson(record)), record);
    EXPECT_FALSE(decodes([&] { readVelmoCloudRecord(row(R"(,"revision":7)")); }));
    EXPECT_FALSE(decodes([&] { readVelmoCloudRecord(row(R"(,"updated_at":"x")")); }));
    // A fractional revision is refused, not cut down to 7.
    EXPECT_FALSE(decodes([&] { readVelmoCloudRecord(row(R"(,"revision":7.5,"updated_at":"x")")); }));
}

TEST(VelmoCloudRecordsTest, LocalStateCountsFromTwoThousandOneAndRequiresItsSwitchAndRevision)
{
    const VelmoCloudLocalState unbound = readVelmoCloudLocalState(parsed(R"({"enabled":false,"revision":0})"));
    // An unbound computer's state equals the default one, so the absent account, fingerprint and
    // date decode as empty.
    EXPECT_EQ(unbound, VelmoCloudLocalState());
    EXPECT_FALSE(decodes([&] { readVelmoCloudLocalState(parsed(R"({"revision":0})")); }));
    EXPECT_FALSE(decodes([&] { readVelmoCloudLocalState(parsed(R"({"enabled":true})")); }));
    // The number 1 does not stand in for true.
    EXPECT_FALSE(decodes([&] { readVelmoCloudLocalState(parsed(R"({"enabled":1,"revision":0})")); }));

    // 978,307,200 is 2001-01-01 in Unix seconds, so this date lies one day and a quarter second
    // after the reference date and must be written as 86400.25. A quarter is exact in binary,
    // which allows comparing with equality.
    const VelmoCloudLocalState bound{QUuid(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4")), true, 12,
                                     QStringLiteral("ab12"), Date::fromSecondsSince1970(978307200.0 + 86400.25)};
    const Json written = toJson(bound);
    EXPECT_EQ(written["lastSync"].get<double>(), 86400.25);
    // The identifier is read in lower case and written in upper case without braces.
    EXPECT_EQ(written["accountID"].get<std::string>(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4");
    EXPECT_EQ(readVelmoCloudLocalState(written), bound);
}
