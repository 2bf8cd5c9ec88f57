/*
 * Runs a table of links, each parsed as a strict QUrl, through VelmoAppLink::isCloudSetup and
 * compares the answer with the expected one.
 */
#include "app/VelmoAppLink.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

TEST(VelmoAppLink, RecognisesOnlyTheBareAccountLink)
{
    struct Case {
        const char* link;
        bool cloudSetup;
    };
    // Scheme and host match in any letter case, and one trailing slash is tolerated. A second
    // slash, a longer path, a port, user info, or even an empty query or fragment is enough to
    // turn the link down.
    const Case cases[] = {
        {"velmo://account", true},
        {"velmo://account/", true},
        {"VELMO://ACCOUNT", true},
        {"Velmo://Account/", true},
        {"velmo://account//", false},
        {"velmo://account/setup", false},
        {"velmo://account?", false},
        {"velmo://account?next=1", false},
        {"velmo://account#", false},
        {"velmo://account#top", false},
        {"velmo://account:8080", false},
        {"velmo://user@account", false},
        {"velmo://@account", false},
        {"velmo://:secret@account", false},
        {"velmo://accounts", false},
        {"velmo:account", false},
        {"velmo:///account", false},
        {"https://account", false},
        {"velmo://", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelmoAppLink::isCloudSetup(QUrl(QString::fromUtf8(c.link), QUrl::StrictMode)), c.cloudSetup)
            << c.link;
}

} // namespace
