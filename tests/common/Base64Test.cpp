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

// The decoder reads the usual form itself and leaves the rest to Qt's strict decoder; both
// must agree on every text, odd trailing bits ("Zh==") and stray padding included.
TEST(Base64Test, DecodingAgreesWithQtsStrictDecoder)
{
    const auto qt = [](const QByteArray& text) -> std::optional<QByteArray> {
        if (text.size() % 4 != 0)
            return std::nullopt;
        auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            return std::nullopt;
        return result.decoded;
    };
    const char symbols[] = {'A', 'h', '/', '+', '=', '-', ' ', '\0'};
    const int n = int(sizeof symbols);
    // Every text of four symbols, and of eight with a common first group.
    for (int code = 0; code < n * n * n * n; ++code) {
        QByteArray text;
        for (int c = code, k = 0; k < 4; ++k, c /= n)
            text.append(symbols[c % n]);
        EXPECT_EQ(base64Decode(text), qt(text)) << text.toHex().constData();
        const QByteArray longer = "Zm9v" + text;
        EXPECT_EQ(base64Decode(longer), qt(longer)) << longer.toHex().constData();
    }
}
