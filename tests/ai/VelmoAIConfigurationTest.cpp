#include "ai/VelmoAIConfiguration.h"
#include "ai/NoteTaskGenerating.h"
#include "ai/OpenAINoteTaskGenerator.h"
#include "platform/AppInfo.h"

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

AppInfo info(const char* json)
{
    return AppInfo::fromBytes(QByteArray(json));
}

} // namespace

TEST(VelmoAIConfigurationTest, OnlyTheBooleanTrueSwitchesTheSharedServiceOn)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"VelmoSharedAIEnabled": true})", true},
        {R"({"VelmoSharedAIEnabled": false})", false},
        {R"({"VelmoSharedAIEnabled": "true"})", false},
        {R"({"VelmoSharedAIEnabled": 1})", false},
        {R"({})", false},
    };
    for (const auto& [json, shared] : cases)
        EXPECT_EQ(VelmoAIConfiguration::isShared(info(json)), shared) << json;
}

TEST(VelmoAIConfigurationTest, TheSharedAddressMustBeSecureAndCarryNoUser)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {R"({"VelmoSharedAIURL": "https://ai.velmo.example/v1/tasks"})",
         QStringLiteral("https://ai.velmo.example/v1/tasks")},
        {R"({"VelmoSharedAIURL": "http://ai.velmo.example/v1/tasks"})", std::nullopt},
        {R"({"VelmoSharedAIURL": "HTTPS://ai.velmo.example/v1/tasks"})", std::nullopt},
        {R"({"VelmoSharedAIURL": "https://user:secret@ai.velmo.example/"})", std::nullopt},
        {R"({"VelmoSharedAIURL": "https://user@ai.velmo.example/"})", std::nullopt},
        {R"({"VelmoSharedAIURL": "ai.velmo.example/v1/tasks"})", std::nullopt},
        {R"({"VelmoSharedAIURL": "https://[broken"})", std::nullopt},
        {R"({"VelmoSharedAIURL": 443})", std::nullopt},
        // A local stand-in, as for the other services.
        {R"({"VelmoSharedAIURL": "http://127.0.0.1:8080/tasks"})", QStringLiteral("http://127.0.0.1:8080/tasks")},
    };
    for (const auto& [json, expected] : cases) {
        const auto endpoint = VelmoAIConfiguration::endpoint(info(json));
        EXPECT_EQ(endpoint ? std::optional(endpoint->toString()) : std::nullopt, expected) << json;
    }
}

TEST(VelmoAIConfigurationTest, TheSwitchAloneChoosesTheGenerator)
{
    FakeSecretStore secrets;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    const VelmoAIConfiguration::GeneratorParts parts{secrets, clock, scheduler};
    const std::pair<const char*, bool> cases[] = {
        {R"({})", true},
        {R"({"VelmoSharedAIEnabled": "true", "VelmoSharedAIURL": "https://ai.velmo.example/"})", true},
        {R"({"VelmoSharedAIEnabled": true, "VelmoSharedAIURL": "https://ai.velmo.example/"})", false},
        // Switched on with a refused address: still the shared service, which then refuses.
        {R"({"VelmoSharedAIEnabled": true, "VelmoSharedAIURL": "http://ai.velmo.example/"})", false},
    };
    for (const auto& [json, needsKey] : cases)
        EXPECT_EQ(VelmoAIConfiguration::generator(info(json), parts)->requiresAPIKey(), needsKey) << json;
    // Making a generator touches no keyring.
    EXPECT_EQ(secrets.finds, 0);
}

TEST(VelmoAIConfigurationTest, OpenAIsAddressMayBeReplacedByAUsableOne)
{
    EXPECT_EQ(VelmoAIConfiguration::openAIRoot(info("{}")), QUrl(QStringLiteral("https://api.openai.com")));
    EXPECT_EQ(VelmoAIConfiguration::openAIRoot(info(R"({"VelmoOpenAIURL": "http://127.0.0.1:9/"})")),
              QUrl(QStringLiteral("http://127.0.0.1:9/")));
    EXPECT_EQ(VelmoAIConfiguration::openAIRoot(info(R"({"VelmoOpenAIURL": "http://openai.example/"})")),
              OpenAINoteTaskGenerator::defaultAPIRoot);
}
