/*
 * Checks that joinedTextContains finds a query, ignoring case, as if its two texts were joined by
 * a single space. Each case also runs through the real concatenation, so a wrong expectation in
 * the table fails as well.
 */
#include "common/TextMatch.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct JoinedCase {
    const char* first;
    const char* second;
    const char* query;
    bool found;
};

class JoinedTextContains : public ::testing::TestWithParam<JoinedCase> {};

TEST_P(JoinedTextContains, AsIfTheTextsWereJoinedBySpace)
{
    const JoinedCase& c = GetParam();
    const QString first = QString::fromUtf8(c.first);
    const QString second = QString::fromUtf8(c.second);
    const QString query = QString::fromUtf8(c.query);
    EXPECT_EQ(joinedTextContains(first, second, query), c.found);
    // The plain way it stands for.
    EXPECT_EQ((first + QLatin1Char(' ') + second).contains(query, Qt::CaseInsensitive), c.found);
}

// The telling cases cross the join: "s f" takes the last letter of one text, the space and the
// first letter of the next, while "notesfire" fails for lack of that space. The space counts even
// beside an empty text, so "" and "Firefox" contain " fire". The last case needs case folding
// beyond ASCII, matching Ä with ä.
INSTANTIATE_TEST_SUITE_P(Cases, JoinedTextContains,
                         ::testing::Values(JoinedCase{"Meeting notes", "Firefox", "NOTES", true},
                                           JoinedCase{"Meeting notes", "Firefox", "fox", true},
                                           JoinedCase{"Meeting notes", "Firefox", "notes fire", true},
                                           JoinedCase{"Meeting notes", "Firefox", "s f", true},
                                           JoinedCase{"Meeting notes", "Firefox", " ", true},
                                           JoinedCase{"Meeting notes", "Firefox", "notesfire", false},
                                           JoinedCase{"Meeting notes", "Firefox", "meeting notes firefox", true},
                                           JoinedCase{"Meeting notes", "Firefox", "meeting notes firefox!", false},
                                           JoinedCase{"", "Firefox", " fire", true},
                                           JoinedCase{"notes", "", "notes ", true},
                                           JoinedCase{"Straße", "Ärger", "ße ä", true}));

} // namespace
} // namespace velmo
