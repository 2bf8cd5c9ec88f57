/*
 * Checks which texts may go into an HTTP header: bearer tokens, header values and header names,
 * each with its own set of permitted characters and each tested by a table of texts and verdicts.
 */
#include "common/HttpFieldValue.h"

#include <gtest/gtest.h>

#include <QString>

using namespace velmo;

TEST(HttpFieldValue, BearerTokensKeepToTheTokenCharacters)
{
    // Padding signs count only at the end and after at least one other character, so "abc=="
    // passes while "==" and "abc==d" do not. The text with U+0000 is given its length, 6 + 1 + 1 =
    // 8, because it would otherwise end at the NUL and pass as "access".
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("ya29.a0AfH6SMB-x_y~z+w/v"), true},
        {QStringLiteral("1//0gRefresh-Token_1"), true},
        {QStringLiteral("abc=="), true},
        {QStringLiteral("A"), true},
        {QString(), false},
        {QStringLiteral("=="), false},
        {QStringLiteral("abc==d"), false},
        {QStringLiteral("access-x\r\nX-Injected: yes"), false},
        {QStringLiteral("access-x\nHost: evil.example"), false},
        {QStringLiteral("access-x\r"), false},
        {QStringLiteral("access x"), false},
        {QStringLiteral(" access"), false},
        {QStringLiteral("access\t"), false},
        {QString::fromUtf16(u"access\u0000x", 8), false},
        {QStringLiteral("access,x"), false},
        {QStringLiteral("access\"x"), false},
        {QString::fromUtf8("acc\xc3\xa9ss"), false},
        {QString::fromUtf16(u"access\u2028x"), false},
    };
    for (const auto& [token, valid] : cases)
        EXPECT_EQ(isBearerToken(token), valid) << token.toStdString();
}

TEST(HttpFieldValue, HeaderNamesAndValuesAreSingleCleanLines)
{
    // Values are looser than tokens: empty text, inner spaces and tabs, and bytes above 0x7F are
    // accepted. Line breaks, NUL and other control characters are refused, as are blanks at either
    // end.
    const std::pair<QByteArray, bool> values[] = {
        {"Bearer ya29.token", true},
        {"\"etag-1\"", true},
        {"W/\"x y\"", true},
        {"", true},
        {"a\tb", true},
        {"caf\xc3\xa9", true},
        {"x\r\nX-Injected: yes", false},
        {"x\nHost: evil.example", false},
        {"x\r", false},
        {QByteArray("x\0y", 3), false},
        {"x\x7f", false},
        {"x\x1b[0m", false},
        {" leading", false},
        {"trailing\t", false},
    };
    for (const auto& [value, valid] : values)
        EXPECT_EQ(isHeaderValue(value), valid) << value.toStdString();

    // Unlike a value, a name may not be empty, and spaces, colons and brackets are refused in it.
    const std::pair<QByteArray, bool> names[] = {
        {"Authorization", true}, {"If-Match", true}, {"X-a.b_c~d!", true}, {"", false},
        {"Bad Name", false},     {"Name:", false},   {"Na\r\nme", false},  {"(x)", false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(isHeaderName(name), valid) << name.toStdString();
}
