/*
 * Checks the two functions that turn wording written for the Mac into wording for Linux. Both
 * replace known phrases inside a sentence and leave the rest alone, but they differ on ⌘:
 * platformWording makes it Ctrl, for shortcuts inside the application's windows, and
 * globalShortcutWording makes it Super, for those that work in every app. A sentence must
 * therefore go through the function that matches its kind of shortcut.
 */
#include "common/PlatformWording.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(PlatformWordingTest, NamesTheLinuxCounterpartAndChangesNothingElse)
{
    struct Case {
        const char* mac;
        // The underscore is needed because GCC predefines linux as a macro in its GNU modes.
        const char* linux_;
    };
    // Longer phrases have to win over the shorter ones they contain: "macOS Keychain" becomes "the
    // keyring" as a whole, with no "macOS" left over. Capitals follow the place in the sentence,
    // so "Your Mac’s" gives "This computer’s" and "your Mac" gives "this computer".
    const Case cases[] = {
        {"Sign-in cancelled. Your work stays on this Mac.", "Sign-in cancelled. Your work stays on this computer."},
        {"This Mac’s workspace is connected to another Velmo account.",
         "This computer’s workspace is connected to another Velmo account."},
        {"Signed out. Your Mac’s standalone workspace is restored.",
         "Signed out. This computer’s standalone workspace is restored."},
        {"Include sound from apps on your Mac.", "Include sound from apps on this computer."},
        {"Couldn’t disconnect. Unlock Keychain and try again.",
         "Couldn’t disconnect. Unlock the keyring and try again."},
        {"Velmo couldn’t update your account in Keychain. Unlock your Mac and try again.",
         "Velmo couldn’t update your account in the keyring. Unlock this computer and try again."},
        {"Your key stays in macOS Keychain.", "Your key stays in the keyring."},
        {"Show in Finder", "Show in file manager"},
        {"Allow Velmo in System Settings → General → Login Items.",
         "Allow Velmo in your desktop’s settings → General → Login Items."},
        {"Control–Option–Space opens capture without replacing browser shortcuts. Control–Option–T opens your "
         "workspace; Control–Option–V opens Clipboard.",
         "Ctrl+Alt+Space opens capture without replacing browser shortcuts. Ctrl+Alt+T opens your workspace; "
         "Ctrl+Alt+V opens Clipboard."},
        {"Install Velmo in Applications to enable automatic startup.", "Install Velmo to enable automatic startup."},
        // Inside Velmo's windows ⌘ is the Ctrl key.
        {"Both notch slots are pinned. Press ⌘T to add without pinning.",
         "Both notch slots are pinned. Press Ctrl+T to add without pinning."},
        // Sentences without a Mac-only thing pass unchanged, apostrophes and dashes included.
        {"Sign in again to resume cloud sync. Your local work is kept.",
         "Sign in again to resume cloud sync. Your local work is kept."},
        {"Velmo couldn’t save a local backup — try again.", "Velmo couldn’t save a local backup — try again."},
        {"", ""},
    };
    // The texts hold curly apostrophes, en dashes and ⌘, so they must be decoded as UTF-8 for the
    // phrases to match.
    for (const Case& c : cases)
        EXPECT_EQ(platformWording(QString::fromUtf8(c.mac)), QString::fromUtf8(c.linux_)) << c.mac;
}

TEST(PlatformWordingTest, GlobalHotKeysNameTheSuperKey)
{
    EXPECT_EQ(globalShortcutWording(QStringLiteral("⌘T and ⌘N are ready in every app.")),
              QStringLiteral("Super+T and Super+N are ready in every app."));
    // Only ⌘ differs here; Control–Option still becomes Ctrl+Alt, even in the same sentence.
    EXPECT_EQ(globalShortcutWording(
                  QStringLiteral("⌘N is used by another app. Use Control–Option–Space or Velmo’s View menu.")),
              QStringLiteral("Super+N is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu."));
}
