/*
 * Checks that uuidText writes UUIDs in upper case with hyphens and that parseUuid reads back that
 * form in any letter case and nothing else.
 */
#include "common/UuidText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(UuidTextTest, WritesTheUpperCaseFormWithHyphens)
{
    const QUuid id = QUuid::fromString(QStringLiteral("a1b2c3d4-e5f6-4789-abcd-ef0123456789"));
    EXPECT_EQ(uuidText(id), QStringLiteral("A1B2C3D4-E5F6-4789-ABCD-EF0123456789"));
    // Random values go through both functions, which covers digits the fixed example lacks.
    for (int i = 0; i < 20; ++i) {
        const QUuid fresh = QUuid::createUuid();
        EXPECT_EQ(parseUuid(uuidText(fresh)), fresh);
    }
}

TEST(UuidTextTest, ReadsOnlyThe36CharacterForm)
{
    const QUuid id = QUuid::fromString(QStringLiteral("a1b2c3d4-e5f6-4789-abcd-ef0123456789"));
    struct Case {
        const char* text;
        bool accepted;
    };
    // Several refused texts are also 36 characters long, such as those with a shifted hyphen, a
    // leading space, a plus sign or a G, so checking the length is not enough.
    const Case cases[] = {
        {"A1B2C3D4-E5F6-4789-ABCD-EF0123456789", true},
        {"a1b2c3d4-e5f6-4789-abcd-ef0123456789", true},
        {"A1b2C3d4-E5f6-4789-aBcD-eF0123456789", true},
        {"{A1B2C3D4-E5F6-4789-ABCD-EF0123456789}", false},
        {"A1B2C3D4E5F64789ABCDEF0123456789", false},
        {"A1B2C3D4-E5F6-4789-ABCD-EF012345678", false},
        {"A1B2C3D4-E5F6-4789-ABCD-EF01234567890", false},
        {"A1B2C3D4-E5F6-4789-ABCDE-F0123456789", false}, // hyphen out of place
        {"A1B2C3D4-E5F6-4789-ABCD-EF012345678G", false},
        {" A1B2C3D4-E5F6-4789-ABCD-EF012345678", false},
        {"A1B2C3D4+E5F6-4789-ABCD-EF0123456789", false},
        {"urn:uuid:A1B2C3D4-E5F6-4789-ABCD-EF01", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // Both overloads get the same text and must agree.
        const auto fromView = parseUuid(std::string_view(c.text));
        const auto fromString = parseUuid(QString::fromLatin1(c.text));
        EXPECT_EQ(fromView.has_value(), c.accepted) << c.text;
        EXPECT_EQ(fromString.has_value(), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(fromView, id) << c.text;
            EXPECT_EQ(fromString, id) << c.text;
        }
    }
    // Characters outside Latin-1 never pass for hexadecimal digits.
    EXPECT_FALSE(parseUuid(QStringLiteral("A1B2C3D4-E5F6-4789-ABCD-EF012345678①")));
    // This full-width nine is a decimal digit to Unicode, so a general digit test such as
    // QChar::isDigit would wrongly let it through.
    EXPECT_FALSE(parseUuid(QStringLiteral("A1B2C3D4-E5F6-4789-ABCD-EF012345678９")));
}
