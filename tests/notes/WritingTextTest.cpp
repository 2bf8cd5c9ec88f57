/*
 * Checks two rules for note text on plain strings, without a view: what Return does on a line, and
 * how text is flattened for a one-line field.
 */
#include "notes/WritingText.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(WritingText, DecidesWhatReturnDoes)
{
    using Action = WritingText::ReturnAction;
    // An item needs its box as the first character with a space behind it; a leading space already
    // makes the line ordinary.
    const struct {
        QString line;
        Action action;
    } cases[] = {
        {QStringLiteral("plain"), Action::ordinary},   {QString(), Action::ordinary},
        {QStringLiteral("☐ "), Action::endList},       {QStringLiteral("☑ \n"), Action::endList},
        {QStringLiteral("☐  "), Action::continueList}, // two spaces count three characters
        {QStringLiteral("☑ x"), Action::continueList}, {QStringLiteral("☐ \U0001F600"), Action::continueList},
        {QStringLiteral(" ☐ x"), Action::ordinary},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WritingText::returnAction(c.line), c.action) << c.line.toStdString();
}

TEST(WritingText, TitlesHoldOneLine)
{
    EXPECT_EQ(WritingText::singleLine(QStringLiteral("a\nb")), QStringLiteral("a b"));
    // Carriage return and line feed are replaced separately, hence two spaces.
    EXPECT_EQ(WritingText::singleLine(QStringLiteral("a\r\nb")), QStringLiteral("a  b"));
    EXPECT_EQ(WritingText::singleLine(QStringLiteral("a\u2028b\u2029c\u0085d")), QStringLiteral("a b c d"));
    EXPECT_EQ(WritingText::singleLine(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
}

} // namespace
} // namespace velmo
