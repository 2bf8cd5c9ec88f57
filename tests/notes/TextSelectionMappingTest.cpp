/*
 * Checks how a selection in an old text is carried over to a new one. The mapping compares the
 * common start and end of both texts and treats what lies between as one change: positions before
 * it stay, positions after it shift, and positions inside it go to its end. Most cases are rows of
 * a table run through one parameterised test; the split into prefix and suffix has its own.
 */
#include "notes/TextSelectionMapping.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Ranges are a start and a length in UTF-16 code units, so {5, 0} is a caret and {0, 13} selects
// all of "one two three".
struct MappingCase {
    const char* name;
    QString oldText;
    QString newText;
    TextRange before;
    TextRange after;
};

class TextSelectionMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(TextSelectionMappingTest, MapsTheSelection)
{
    const MappingCase& c = GetParam();
    EXPECT_EQ(TextSelectionMapping(c.oldText, c.newText).map(c.before), c.after) << c.name;
}

// The emoji is three surrogate pairs and two joiners, so it fills units 1 to 8 and "b" is at 9.
const QString family = QStringLiteral("a\U0001F468\u200D\U0001F469\u200D\U0001F467b"); // a, a family emoji, b

// For "abcdef" to "abXYZef" the prefix is "ab" and the suffix "ef"; the selection's end at 3 lies
// in the change and goes to 5, giving {1, 4}. Tests are named by index, because test names may not
// contain the blanks of the case names.
INSTANTIATE_TEST_SUITE_P(
    Replacements, TextSelectionMappingTest,
    ::testing::Values(
        MappingCase{"insertion before the caret keeps it after the same characters",
                    "hello world",
                    "oh, hello world",
                    {5, 0},
                    {9, 0}},
        MappingCase{"insertion after the caret leaves it", "hello world", "hello world!", {5, 0}, {5, 0}},
        MappingCase{"appended text leaves a caret at the old end before it", "abc", "abcdef", {3, 0}, {3, 0}},
        MappingCase{"a change inside a selection moves its end to the end of "
                    "the change",
                    "one two three",
                    "one 2 three",
                    {0, 13},
                    {0, 11}},
        MappingCase{"a caret inside a removed stretch goes to its end", "one xyz three", "one three", {5, 0}, {4, 0}},
        MappingCase{"a selection reaching into the change ends after it", "abcdef", "abXYZef", {1, 2}, {1, 4}},
        MappingCase{"not found counts as the end", "abc", "xabc", {-1, 0}, {4, 0}},
        MappingCase{"a location past the end is clamped", "abc", "abc", {10, 4}, {3, 0}},
        MappingCase{"a length past the end is clamped", "abcd", "abcd", {1, 99}, {1, 3}},
        MappingCase{"everything replaced", "abc", "xyz", {1, 1}, {3, 0}},
        MappingCase{"the new text empty", "abc", "", {2, 1}, {0, 0}},
        MappingCase{"a caret never splits an emoji: it moves past it", "ab", family, {1, 0}, {1, 0}},
        MappingCase{"a caret before a new combining mark moves after it", "ab", "a\u0301b", {1, 0}, {2, 0}},
        MappingCase{"a range starting before a new combining mark takes the letter", "ab", "a\u0301b", {1, 1}, {0, 3}},
        MappingCase{"a range landing inside an emoji widens to it",
                    QStringLiteral("a\U0001F600b"),
                    QStringLiteral("a\U0001F600b"),
                    {2, 1},
                    {1, 2}}),
    [](const auto& info) { return std::to_string(info.index); });

// The prefix takes all three old characters, so none is left for the suffix, although the texts
// also end alike.
TEST(TextSelectionMapping, PrefixAndSuffixNeverOverlap)
{
    const TextSelectionMapping mapping(QStringLiteral("aaa"), QStringLiteral("aaaa"));
    EXPECT_EQ(mapping.commonPrefix(), 3);
    EXPECT_EQ(mapping.commonSuffix(), 0);
}

} // namespace
} // namespace velmo
