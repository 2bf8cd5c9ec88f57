#include "common/Base64.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(Base64Test, RoundTripsEveryByteValue)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    for (qsizetype length : {0, 1, 2, 3, 4, 255, 256}) {
        const QByteArray bytes = all.left(length);
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes) << length;
    }
    EXPECT_EQ(base64Encode("foob"), QByteArray("Zm9vYg=="));
}

TEST(Base64Test, DecodingIsStrict)
{
    struct Case {
        const char* text;
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"", QByteArray()},         {"Zm9v", QByteArray("foo")}, {"Zm8=", QByteArray("fo")},
        {"Zg==", QByteArray("f")},  {"Zg", std::nullopt}, // padding is required
        {"Zg=", std::nullopt},      {"Z===", std::nullopt},      {"====", std::nullopt},
        {"Zg==Zg==", std::nullopt}, // padding only at the end
        {"Zg=a", std::nullopt},     {"Zm9v\n", std::nullopt}, // no line breaks or spaces are skipped
        {"Zm 9v", std::nullopt},    {"Zm-_", std::nullopt}, // the URL alphabet is another encoding
        {"Zm9v*Zm9", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base64Decode(QByteArray(c.text)), c.bytes) << c.text;
}
