/*
 * Pins the exact user-facing text of the cloud errors. A table pairs codes with sentences, and one
 * loop builds an error from each code, then compares its localized description, its what() text
 * and its equality with a second error of the same code. The table is walked in step with
 * allCodes, so the order of that list is fixed here as well.
 */
#include "cloud/VelmoCloudError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using Code = VelmoCloudError::Code;

TEST(VelmoCloudErrorTest, EveryCaseSaysItsSentence)
{
    // Typographic apostrophes are part of the text; the keyring and this computer stand where
    // the Mac's sentences name its Keychain and the Mac itself.
    const std::pair<Code, const char*> sentences[] = {
        {Code::unavailable, "Cloud is unavailable. Your changes are saved on this computer; Velmo will try again."},
        {Code::configuration, "Velmo Cloud is being set up. Your work stays on this computer."},
        {Code::authentication, "Sign in again to resume cloud sync. Your local work is kept."},
        {Code::accountMismatch, "This computer’s workspace is connected to another Velmo account. Sign out in Velmo "
                                "first, then sign in with the other account."},
        {Code::keychain, "Velmo couldn’t update your account in the keyring. Unlock this computer and try again."},
        {Code::invalidData, "This cloud copy couldn’t be read safely. Your local work has not been replaced."},
        {Code::tooLarge, "This workspace is larger than the current 5 MB cloud limit. Your work is still saved on "
                         "this computer."},
        {Code::conflict, "Your cloud workspace changed on another device. Choose which copy to use; both copies will "
                         "be kept as local backups."},
        {Code::changed, "Your work changed during sync. Please try again; both copies are kept."},
        {Code::storage, "Velmo couldn’t save a local backup. Cloud sync is paused to keep your work safe."},
    };
    // Fatal on purpose: the loop indexes allCodes by table position, so a shorter list would be
    // read past its end. A code added to allCodes without a sentence also stops here.
    ASSERT_EQ(std::size(sentences), VelmoCloudError::allCodes.size());
    for (size_t i = 0; i < std::size(sentences); ++i) {
        const auto [code, sentence] = sentences[i];
        EXPECT_EQ(VelmoCloudError::allCodes[i], code) << "declaration order at " << i;
        const VelmoCloudError error(code);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(sentence));
        // Compares bytes, so what() has to be UTF-8: the curved apostrophe takes three bytes
        // there.
        EXPECT_STREQ(error.what(), sentence);
        EXPECT_EQ(error, VelmoCloudError(code));
    }
}
