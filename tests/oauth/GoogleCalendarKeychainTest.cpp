/*
 * Checks how Google Calendar credentials are stored as one JSON item in the secret store, how the
 * bundled client and the endpoints are read from the app information, and when stored credentials
 * are moved to another client. The storage cases run against a fake secret store, whose items they
 * read, overwrite or make fail. In the other cases a refused input shows as an empty result and
 * not as an exception, unlike an unreadable stored item, which throws.
 */
#include "oauth/GoogleCalendarKeychain.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "oauth/GoogleOAuth.h"
#include "oauth/OAuthError.h"
#include "platform/AppInfo.h"

#include "FakeSecretStore.h"
#include "OAuthTestValues.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = OAuthError::Code;

namespace {

class GoogleCalendarKeychainTest : public ::testing::Test {
protected:
    // Gives the raw bytes under the service and account keys; at() throws when nothing is stored,
    // so a save must come first.
    QByteArray& data()
    {
        return secrets.items.at({GoogleCalendarKeychain::service, GoogleCalendarKeychain::account}).data;
    }

    FakeSecretStore secrets;
    // Built from the store, so it has to be declared after it.
    GoogleCalendarKeychain keychain{secrets};
};

} // namespace

TEST_F(GoogleCalendarKeychainTest, SavesAndLoadsTheCredentials)
{
    EXPECT_FALSE(keychain.load());
    const GoogleCalendarCredentials connected{ownClient, QStringLiteral("s"), QStringLiteral("1//r")};
    keychain.save(connected);
    EXPECT_EQ(keychain.load(), connected);
    // The stored form is compared byte for byte: compact JSON with these key names.
    EXPECT_EQ(data(), "{\"clientID\":\"" + ownClient.toUtf8() + "\",\"clientSecret\":\"s\",\"refreshToken\":\"1//r\"}");

    // Without a grant the key is left out, and read back as none.
    keychain.save(connected.withoutRefreshToken());
    EXPECT_FALSE(data().contains("refreshToken"));
    EXPECT_EQ(keychain.load(), connected.withoutRefreshToken());
    EXPECT_EQ(secrets.items.size(), 1u);
    EXPECT_EQ(secrets.items.begin()->second.label, QStringLiteral("Velmo Google Calendar"));
}

TEST_F(GoogleCalendarKeychainTest, UnreadableItemIsAKeychainFailureNotNothing)
{
    // Refused in turn: no JSON, an array, a missing secret, a numeric client ID, a numeric refresh
    // token, and bytes that are not UTF-8. Returning nothing here would look the same as never
    // having connected.
    const QByteArray unreadable[] = {
        "not json",
        "[]",
        "{\"clientID\":\"x\"}",
        "{\"clientID\":1,\"clientSecret\":\"\"}",
        "{\"clientID\":\"x\",\"clientSecret\":\"\",\"refreshToken\":5}",
        "\xff\xfe",
    };
    for (const QByteArray& bytes : unreadable) {
        secrets.items[{GoogleCalendarKeychain::service, GoogleCalendarKeychain::account}] = {QString(), bytes};
        EXPECT_EQ(errorOf([&] { keychain.load(); }), Code::keychain) << bytes.toStdString();
    }
    // Other keys are no reason to refuse.
    secrets.items[{GoogleCalendarKeychain::service, GoogleCalendarKeychain::account}] = {
        QString(), "{\"clientID\":\"x\",\"clientSecret\":\"\",\"note\":true,\"refreshToken\":null}"};
    // A null refresh token reads as none, and an empty secret is accepted.
    EXPECT_EQ(keychain.load(), (GoogleCalendarCredentials{QStringLiteral("x"), {}, {}}));
}

TEST_F(GoogleCalendarKeychainTest, KeyringFailuresAreKeychainAndRemovingNothingSucceeds)
{
    keychain.remove();
    using Kind = SecretStoreError::Kind;
    // Three kinds of store failure come out as the one code, in load, save and remove alike.
    for (auto kind : {Kind::unavailable, Kind::locked, Kind::failed}) {
        secrets.failWith = kind;
        EXPECT_EQ(errorOf([&] { keychain.load(); }), Code::keychain);
        EXPECT_EQ(errorOf([&] { keychain.save({ownClient, {}, {}}); }), Code::keychain);
        EXPECT_EQ(errorOf([&] { keychain.remove(); }), Code::keychain);
    }
}

TEST(GoogleCalendarDefaultsTest, BundledClientComesFromTheAppInformation)
{
    using GoogleCalendarDefaults::bundledCredentials;
    EXPECT_EQ(bundledCredentials(AppInfo(
                  Json{{"VelmoGoogleClientID", ownClient.toStdString()}, {"VelmoGoogleClientSecret", "GOCSPX-s"}})),
              (GoogleCalendarCredentials{ownClient, QStringLiteral("GOCSPX-s"), {}}));
    // The secret is optional: missing, or a number as in the next check, it becomes empty. The
    // client ID is not: absent, numeric or with a trailing space, it yields no credentials.
    EXPECT_EQ(bundledCredentials(AppInfo(Json{{"VelmoGoogleClientID", ownClient.toStdString()}})),
              (GoogleCalendarCredentials{ownClient, {}, {}}));
    EXPECT_EQ(bundledCredentials(
                  AppInfo(Json{{"VelmoGoogleClientID", ownClient.toStdString()}, {"VelmoGoogleClientSecret", 7}})),
              (GoogleCalendarCredentials{ownClient, {}, {}}));
    EXPECT_FALSE(bundledCredentials(AppInfo()));
    EXPECT_FALSE(bundledCredentials(AppInfo(Json{{"VelmoGoogleClientID", (ownClient + " ").toStdString()}})));
    EXPECT_FALSE(bundledCredentials(AppInfo(Json{{"VelmoGoogleClientID", 12}})));
}

TEST(GoogleCalendarDefaultsTest, EndpointsNeedSecureAddresses)
{
    using GoogleCalendarDefaults::endpoints;
    const Json published = {
        {"VelmoGoogleAuthorizationURL", "https://accounts.google.com/o/oauth2/v2/auth"},
        {"VelmoGoogleTokenURL", "https://oauth2.googleapis.com/token"},
        {"VelmoGoogleAPIURL", "https://www.googleapis.com/calendar/v3"},
        {"VelmoGoogleCalendarWebURL", "https://calendar.google.com"},
        {"VelmoGoogleWebURL", "https://www.google.com"},
    };
    EXPECT_EQ(endpoints(AppInfo(published)), GoogleEndpoints::published());

    Json local = published;
    local["VelmoGoogleTokenURL"] = "http://127.0.0.1:8080/token";
    EXPECT_EQ(endpoints(AppInfo(local))->token, QUrl(QStringLiteral("http://127.0.0.1:8080/token")));

    for (const char* key : {"VelmoGoogleAuthorizationURL", "VelmoGoogleTokenURL", "VelmoGoogleAPIURL"}) {
        Json broken = published;
        broken[key] = "http://oauth2.example.com/token";
        EXPECT_FALSE(endpoints(AppInfo(broken))) << key;
        broken.erase(key);
        EXPECT_FALSE(endpoints(AppInfo(broken))) << key;
    }
    // This web address is optional and comes back empty, whereas leaving out one of the three
    // above voids the whole set.
    Json withoutWeb = published;
    withoutWeb.erase("VelmoGoogleWebURL");
    EXPECT_TRUE(endpoints(AppInfo(withoutWeb))->web.isEmpty());
}

TEST(GoogleCalendarDefaultsTest, OnlyTheRetiredClientMovesAndNeverWithItsGrant)
{
    using GoogleCalendarDefaults::replacement;
    const QString retired = GoogleCalendarDefaults::retiredClientID();
    // A malformed retired ID would let the last check below pass for the wrong reason, as a bad
    // client instead of the same client.
    ASSERT_TRUE(GoogleOAuth::isClientID(retired));
    // Holds a grant on purpose, so that the results show it being dropped.
    const GoogleCalendarCredentials own{ownClient, QStringLiteral("s"), QStringLiteral("1//never-carried")};
    const GoogleCalendarCredentials oldConnected{retired, {}, QStringLiteral("1//old")};

    EXPECT_EQ(replacement(oldConnected, own), own.withoutRefreshToken());
    EXPECT_EQ(replacement(oldConnected.withoutRefreshToken(), own), own.withoutRefreshToken());
    EXPECT_FALSE(replacement(std::nullopt, own));
    EXPECT_FALSE(replacement(GoogleCalendarCredentials{ownClient, {}, {}}, own));
    EXPECT_FALSE(replacement(oldConnected, std::nullopt));
    EXPECT_FALSE(replacement(oldConnected, GoogleCalendarCredentials{QStringLiteral("bad"), {}, {}}));
    EXPECT_FALSE(replacement(oldConnected, GoogleCalendarCredentials{retired, {}, {}}));
}
