#include "cloud/VelmoCloudConfiguration.h"
#include "cloud/VelmoCloudError.h"
#include "cloud/VelmoCloudKeychain.h"
#include "platform/AppInfo.h"

#include "FakeSecretStore.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

const char* const key = "sb_publishable_abc";

AppInfo info(const Json& url, const Json& publishableKey)
{
    Json values = Json::object();
    if (!url.is_null())
        values["VelmoCloudURL"] = url;
    if (!publishableKey.is_null())
        values["VelmoCloudPublishableKey"] = publishableKey;
    return AppInfo(values);
}

} // namespace

TEST(VelmoCloudConfigurationTest, OnlyTheProvidersSecureAddressesOrTheLoopbackWithAPublishableKey)
{
    const struct {
        Json url;
        Json key;
        bool configured;
    } cases[] = {
        {"https://abcd.supabase.co", key, true},
        {"https://abcd.supabase.co:8443/base/path", key, true},
        {"http://abcd.supabase.co", key, false},
        {"https://abcd.example.com", key, false},
        {"https://supabase.co.example.com", key, false},
        {"https://user:secret@abcd.supabase.co", key, false},
        {"ftp://abcd.supabase.co", key, false},
        {"not an address", key, false},
        {42, key, false},
        {nullptr, key, false},
        {"https://abcd.supabase.co", "pk_abc", false},
        {"https://abcd.supabase.co", 12, false},
        {"https://abcd.supabase.co", nullptr, false},
        // A local server for tests: http and any name, but still the key's form.
        {"http://127.0.0.1:5555", key, true},
        {"http://[::1]:5555/base", key, true},
        {"https://127.0.0.1:5555", key, true},
        {"http://127.0.0.1:5555", "anon", false},
        {"http://localhost:5555", key, false},
        {"http://127.0.0.2:5555", key, false},
    };
    for (const auto& c : cases) {
        const std::optional<VelmoCloudConfiguration> configuration =
            VelmoCloudConfiguration::fromAppInfo(info(c.url, c.key));
        EXPECT_EQ(configuration.has_value(), c.configured) << c.url.dump() << " " << c.key.dump();
        if (configuration) {
            EXPECT_EQ(configuration->url, QUrl(QString::fromStdString(c.url.get<std::string>())));
            EXPECT_EQ(configuration->publishableKey, QString::fromStdString(c.key.get<std::string>()));
        }
    }
}

TEST(VelmoCloudConfigurationTest, WebsiteIsTheAppInformationsSecureAddressOrTheBuiltInOne)
{
    const QUrl builtIn = VelmoCloudConfiguration::website(AppInfo());
    EXPECT_EQ(builtIn.scheme(), QStringLiteral("https"));
    EXPECT_EQ(VelmoCloudConfiguration::website(AppInfo(Json{{"VelmoWebsiteURL", "https://example.org/velmo"}})),
              QUrl(QStringLiteral("https://example.org/velmo")));
    EXPECT_EQ(VelmoCloudConfiguration::website(AppInfo(Json{{"VelmoWebsiteURL", "http://example.org"}})), builtIn);
}

TEST(VelmoCloudKeychainTest, SessionIsOneKeyringItemThatWritesUpdateInPlace)
{
    FakeSecretStore secrets;
    VelmoCloudKeychain keychain(secrets);
    EXPECT_EQ(keychain.read(), std::nullopt);

    VelmoCloudSession session{QStringLiteral("access"),
                              QStringLiteral("refresh"),
                              3600,
                              1.7e9,
                              {QUuid::createUuid(), QStringLiteral("ada@example.com")}};
    keychain.write(session);
    ASSERT_EQ(secrets.items.size(), 1u);
    const auto& [name, item] = *secrets.items.begin();
    EXPECT_EQ(name, std::make_pair(QStringLiteral("local.velmo.focus.cloud"), QStringLiteral("session")));
    EXPECT_EQ(item.label, QStringLiteral("Velmo Cloud account"));
    EXPECT_EQ(readVelmoCloudSession(json::parse(item.data)), session);
    EXPECT_EQ(keychain.read(), session);

    session.access_token = QStringLiteral("newer");
    keychain.write(session);
    EXPECT_EQ(secrets.items.size(), 1u);
    EXPECT_EQ(keychain.read(), session);

    keychain.remove();
    keychain.remove();
    EXPECT_EQ(keychain.read(), std::nullopt);

    // Something else's data under our name is the decoder's error, not an empty keyring.
    secrets.items[{VelmoCloudKeychain::defaultService, VelmoCloudKeychain::account}] = {QString(), "not json"};
    EXPECT_THROW(keychain.read(), JsonError);
}

TEST(VelmoCloudKeychainTest, EveryKeyringFailureIsTheKeychainError)
{
    for (const auto kind :
         {SecretStoreError::Kind::locked, SecretStoreError::Kind::unavailable, SecretStoreError::Kind::failed}) {
        FakeSecretStore secrets;
        secrets.failWith = kind;
        VelmoCloudKeychain keychain(secrets);
        const VelmoCloudSession session{QStringLiteral("a"), QStringLiteral("r"), {}, {}, {QUuid::createUuid(), {}}};
        for (const auto& operation : std::initializer_list<std::function<void()>>{
                 [&] { keychain.read(); }, [&] { keychain.write(session); }, [&] { keychain.remove(); }}) {
            try {
                operation();
                ADD_FAILURE() << "no failure";
            } catch (const VelmoCloudError& error) {
                EXPECT_EQ(error.code(), VelmoCloudError::Code::keychain);
            }
        }
    }
}
