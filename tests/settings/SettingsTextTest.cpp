/*
 * Calls the SettingsText functions directly, without a page, a store or a window, and compares the
 * strings and flags they return with expected values. Where a function has several outcomes, a
 * table of inputs is walked in a loop and the failing input is printed with the message. The
 * recovery captions are checked on an archive and a deleted item filled in by hand.
 */
#include "settings/SettingsText.h"

#include "QtPrinters.h"

#include "common/Date.h"
#include "store/RecoveredItem.h"
#include "store/VelmoArchive.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(SettingsTextTest, AnExclusionIsStoredTrimmedLowerCasedAndOnce)
{
    const QStringList listed = {QStringLiteral("org.keepassxc.keepassxc")};
    // No value means there is nothing to add, either because the text is blank once trimmed or
    // because the list has it already. Otherwise the trimmed, lower-cased text comes back: "
    // COM.Apple.Safari \n" becomes "com.apple.safari".
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"  COM.Apple.Safari \n", QStringLiteral("com.apple.safari")},
        {"firefox", QStringLiteral("firefox")},
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        // Listed already, in whatever letter case it is typed.
        {"org.keepassxc.keepassxc", std::nullopt},
        {" Org.KeePassXC.KeePassXC ", std::nullopt},
    };
    for (const auto& [typed, stored] : cases)
        EXPECT_EQ(SettingsText::acceptedExclusion(listed, QString::fromUtf8(typed)), stored) << typed;
}

TEST(SettingsTextTest, RemovingAnExclusionRemovesEveryEqualEntryAndNothingElse)
{
    // Two equal entries and one that differs only in case: both "firefox" entries must go, while
    // "Firefox" stays because removal compares letter case. The others keep their order.
    const QStringList listed = {QStringLiteral("a"), QStringLiteral("firefox"), QStringLiteral("b"),
                                QStringLiteral("firefox"), QStringLiteral("Firefox")};
    EXPECT_EQ(SettingsText::withoutExclusion(listed, QStringLiteral("firefox")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Firefox")}));
}

TEST(SettingsTextTest, TheShortcutDetailEndsWithEachOfTheShellsFourStatuses)
{
    // The introduction is the same for each status, and the status follows it unchanged.
    for (const char* status : {"Super+T and Super+N are ready in every app.", "Ctrl+Alt+Space opens quick capture.",
                               "Super+N is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu.",
                               "Global shortcuts are disabled in this isolated test workspace."})
        EXPECT_EQ(SettingsText::shortcutDetail(QString::fromUtf8(status)),
                  QStringLiteral("Capture a task or note from any app. Replaces New Tab and New Window while "
                                 "enabled. ")
                      + QString::fromUtf8(status));
}

TEST(SettingsTextTest, TheLoginSwitchShowsTheRealRegistrationAndOffersApprovalOnlyWhenAwaited)
{
    struct Case {
        bool allowed;
        LoginItemStatus status;
        bool on;
        bool offersLoginItems;
    };
    // When startup is not allowed, both answers are false whatever the status, even for enabled.
    // When it is allowed, only enabled turns the switch on and only requiresApproval offers the
    // list.
    const Case cases[] = {
        {true, LoginItemStatus::enabled, true, false},   {true, LoginItemStatus::notRegistered, false, false},
        {true, LoginItemStatus::notFound, false, false}, {true, LoginItemStatus::requiresApproval, false, true},
        {false, LoginItemStatus::enabled, false, false}, {false, LoginItemStatus::requiresApproval, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsText::loginSwitchOn(c.allowed, c.status), c.on) << c.allowed << int(c.status);
        EXPECT_EQ(SettingsText::offersLoginItems(c.allowed, c.status), c.offersLoginItems)
            << c.allowed << int(c.status);
    }
}

TEST(SettingsTextTest, CountsAndCaptionsOfTheRecoverySheets)
{
    // Only the sizes matter here, so the entries stay default-made. The three counts differ, so
    // two of them swapped would show. The words stay plural even for one note.
    VelmoArchive archive;
    archive.tasks.resize(3);
    archive.notes.resize(1);
    archive.completedTasks.resize(12);
    EXPECT_EQ(SettingsText::archiveCounts(archive), QStringLiteral("3 tasks · 1 notes · 12 completed tasks"));
    EXPECT_EQ(SettingsText::recentlyDeletedButton(0), QStringLiteral("Recently Deleted (0)"));
    EXPECT_EQ(SettingsText::importedMessage(7), QStringLiteral("Imported 7 items."));
    EXPECT_EQ(SettingsText::idleLabel(5), QStringLiteral("Idle after 5 minutes"));

    RecoveredItem item;
    // A fixed moment, so the caption does not depend on when the test runs.
    item.deletedAt = Date(1'700'000'000);
    // The expected captions take their date from dateTime itself, so these checks hold however the
    // date is written.
    const QString when = SettingsText::dateTime(item.deletedAt, true);
    // An entry holding neither a task nor a note counts as a note.
    EXPECT_EQ(SettingsText::deletedCaption(item), QStringLiteral("Note · ") + when);
    // A task with nothing filled in is enough: its presence decides the caption, not its content.
    item.task = FocusTask{};
    EXPECT_EQ(SettingsText::deletedCaption(item), QStringLiteral("Task · ") + when);
    // The deletion's time is given to the second.
    EXPECT_NE(when, SettingsText::dateTime(item.deletedAt + 1, true));
}

} // namespace
} // namespace velmo
