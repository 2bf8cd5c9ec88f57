#include "ai/NoteTaskText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

// A title from a service is shown, and added, only as the text a reader sees: nothing hides,
// reorders or breaks it, and the joiners that shape a script or an emoji stay.
TEST(NoteTaskTextTest, TitlesFromOutsideKeepOnlyWhatShows)
{
    const struct {
        const char* name;
        QString received;
        QString shown;
    } cases[] = {
        {"NUL inside", QStringLiteral("Buy") + QChar(0) + QStringLiteral("milk"), QStringLiteral("Buymilk")},
        {"terminal colours and a bell", QStringLiteral("\x1b[31mCall\x07 Ana\x7f"), QStringLiteral("[31mCall Ana")},
        {"C1 controls", QStringLiteral("Pay") + QChar(0x9b) + QStringLiteral("rent") + QChar(0x80),
         QStringLiteral("Payrent")},
        // Each becomes a space; the service's titles then have their runs of spaces made one.
        {"line breaks and tabs", QStringLiteral("Book\r\nflights\tnow") + QChar(0x2028) + QStringLiteral("today"),
         QStringLiteral("Book  flights now today")},
        {"right-to-left override", QStringLiteral("Pay ") + QChar(0x202E) + QStringLiteral("exe.txt"),
         QStringLiteral("Pay exe.txt")},
        {"isolates and embeddings",
         QChar(0x2067) + QStringLiteral("Plan") + QChar(0x2069) + QChar(0x202B) + QStringLiteral(" trip")
             + QChar(0x202C),
         QStringLiteral("Plan trip")},
        {"zero-width space, word joiner, BOM",
         QStringLiteral("Call") + QChar(0x200B) + QChar(0x2060) + QStringLiteral(" Ana") + QChar(0xFEFF),
         QStringLiteral("Call Ana")},
        {"a joiner between Latin letters", QStringLiteral("Ca") + QChar(0x200D) + QStringLiteral("ll Ana"),
         QStringLiteral("Call Ana")},
        {"Persian keeps its non-joiner", QStringLiteral("می") + QChar(0x200C) + QStringLiteral("خواهم"),
         QStringLiteral("می") + QChar(0x200C) + QStringLiteral("خواهم")},
        {"a family emoji keeps its joiners",
         QStringLiteral("Call ") + QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467"),
         QStringLiteral("Call ") + QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"a joiner alone at the end", QStringLiteral("Call Ana") + QChar(0x200D), QStringLiteral("Call Ana")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteTaskText::visibleTitle(c.received), c.shown) << c.name;
        // The service's titles go through the same rule before white space is made single.
        EXPECT_EQ(NoteTaskText::normalizedTitles({c.received}), QStringList{c.shown.simplified()}) << c.name;
    }
    // Titles that differ only by what does not show are one title.
    EXPECT_EQ(NoteTaskText::normalizedTitles(
                  {QStringLiteral("Call Ana"), QStringLiteral("Call") + QChar(0x200B) + QStringLiteral(" Ana")}),
              QStringList{QStringLiteral("Call Ana")});
}
