#include "platform/AppInfo.h"
#include "platform/ServiceAddress.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace velmo;

TEST(AppInfoTest, ValuesAreReadByTheirType)
{
    const AppInfo info(Json{{"Text", "value"}, {"Flag", true}, {"Number", 3}, {"Null", nullptr}});
    EXPECT_EQ(info.string("Text"), QStringLiteral("value"));
    EXPECT_EQ(info.boolean("Flag"), true);
    EXPECT_FALSE(info.string("Flag"));
    EXPECT_FALSE(info.boolean("Text"));
    EXPECT_FALSE(info.string("Number"));
    EXPECT_FALSE(info.string("Null"));
    EXPECT_FALSE(info.string("Missing"));
    EXPECT_FALSE(AppInfo(Json::array({1, 2})).string("Text"));
    EXPECT_FALSE(AppInfo::fromBytes("{ not json").string("Text"));
    EXPECT_EQ(AppInfo::fromBytes("{\"Text\":\"ü\"}").string("Text"), QStringLiteral("ü"));
}

TEST(AppInfoTest, AddressesMustBeSecureOrLoopback)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://oauth2.googleapis.com/token", true},
        {"https://www.googleapis.com/calendar/v3", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://[::1]:8080/token", true},
        {"http://oauth2.googleapis.com/token", false},
        {"http://localhost:8080/token", false},
        {"http://127.0.0.2/", false},
        {"https://user:secret@example.com/", false},
        {"https://example.com/#part", false},
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1/", false},
        {"https:///path", false},
        {"not an address", false},
    };
    for (const auto& [text, allowed] : cases) {
        EXPECT_EQ(isServiceAddress(QUrl(QString::fromLatin1(text))), allowed) << text;
        EXPECT_EQ(AppInfo(Json{{"URL", text}}).address("URL").has_value(), allowed) << text;
    }
}

TEST(AppInfoTest, EnvironmentNamesTheFileThatReplacesTheInstalledOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app-info.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"VelmoGoogleTokenURL\": \"http://127.0.0.1:9/token\"}");
    file.close();

    qputenv("VELMO_APP_INFO", path.toUtf8());
    EXPECT_EQ(AppInfo::load().address("VelmoGoogleTokenURL"), QUrl(QStringLiteral("http://127.0.0.1:9/token")));
    // A named file that cannot be read gives nothing at all, never the installed values.
    qputenv("VELMO_APP_INFO", folder.filePath(QStringLiteral("missing.json")).toUtf8());
    EXPECT_FALSE(AppInfo::load().string("VelmoGoogleAuthorizationURL"));
    qunsetenv("VELMO_APP_INFO");
}

TEST(AppInfoTest, BuildWritesTheFileBesideTheProgram)
{
    QFile file(QStringLiteral(VELMO_BUILT_APP_INFO));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << VELMO_BUILT_APP_INFO;
    const AppInfo info = AppInfo::fromBytes(file.readAll());
    for (const char* key : {"VelmoGoogleAuthorizationURL", "VelmoGoogleTokenURL", "VelmoGoogleAPIURL",
                            "VelmoGoogleCalendarWebURL", "VelmoGoogleWebURL"})
        EXPECT_TRUE(info.address(key)) << key;
}
