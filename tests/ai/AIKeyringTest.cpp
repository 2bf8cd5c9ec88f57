/*
 * Runs the OpenAI key store and the installation identity against a real keyring, and uses
 * secret-tool to look at the items from outside. The tests cover replacing and deleting a key, a
 * locked keyring, and a stored identity that cannot be used. The fixture removes both items before
 * and after each test that is not skipped, so no test sees the items of another.
 */
#include "ai/NoteAIError.h"
#include "ai/OpenAIKeychain.h"
#include "ai/SharedAIIdentity.h"
#include "platform/linux/LibsecretSecretStore.h"

#include "AITestSupport.h"
#include "KeyringFixture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using NoteAIErrorCode = NoteAIError::Code;

namespace {

// The OpenAI key and the installation key in the real (private, test) keyring, read back the
// way another tool reads them.
class AIKeyringTest : public KeyringFixture {
protected:
    void SetUp() override
    {
        KeyringFixture::SetUp();
        if (!IsSkipped())
            clear();
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            // A test that stops at a failed assertion can leave the collection locked, so it is
            // unlocked before the items are removed.
            unlockDefaultCollection();
            clear();
        }
        KeyringFixture::TearDown();
    }

    void clear()
    {
        secrets.remove(OpenAIKeychain::defaultService, OpenAIKeychain::account);
        secrets.remove(SharedAIIdentity::defaultService, SharedAIIdentity::account);
    }

    LibsecretSecretStore secrets;
    OpenAIKeychain keys{secrets};
};

} // namespace

TEST_F(AIKeyringTest, TheOpenAIKeyIsOneLabelledItemReplacedInPlace)
{
    EXPECT_FALSE(keys.containsKey());
    EXPECT_EQ(noteAIFailure([&] { keys.readKey(); }), NoteAIErrorCode::missingKey);
    keys.saveKey(QStringLiteral(" sk-first-0123456789abcdef\n"));
    keys.saveKey(QStringLiteral("sk-second-0123456789abcdef"));
    EXPECT_EQ(secretToolLookup(OpenAIKeychain::defaultService, OpenAIKeychain::account), "sk-second-0123456789abcdef");
    // A single label shows that the second save replaced the item and did not add another beside
    // it.
    EXPECT_EQ(secretToolLabels(OpenAIKeychain::defaultService, OpenAIKeychain::account),
              QStringList{QStringLiteral("Velmo OpenAI API key")});
    // A new OpenAIKeychain reads the key, so the value must come from the keyring and not from
    // something `keys` remembers.
    EXPECT_EQ(OpenAIKeychain(secrets).readKey(), QStringLiteral("sk-second-0123456789abcdef"));
    keys.deleteKey();
    EXPECT_NO_THROW(keys.deleteKey());
    EXPECT_FALSE(keys.containsKey());
}

TEST_F(AIKeyringTest, ALockedKeyringHidesTheKeyButNotThatItExists)
{
    ASSERT_TRUE(lockDefaultCollection());
    // Checked while locked and empty first, so the true result further down is known to come from
    // the stored item and not from the lock.
    EXPECT_FALSE(keys.containsKey());
    ASSERT_TRUE(unlockDefaultCollection());
    keys.saveKey(QStringLiteral("sk-stored-0123456789abcdef"));
    ASSERT_TRUE(lockDefaultCollection());
    EXPECT_TRUE(keys.containsKey());
    // A locked keyring is reported as a keychain failure, distinct from the missingKey that an
    // absent item gives.
    EXPECT_EQ(noteAIFailure([&] { keys.readKey(); }), NoteAIErrorCode::keychain);
    EXPECT_EQ(noteAIFailure([&] { keys.saveKey(QStringLiteral("sk-other-0123456789abcdef")); }), NoteAIErrorCode::keychain);
    EXPECT_EQ(noteAIFailure([&] { SharedAIIdentity(secrets).key(); }), NoteAIErrorCode::installationKey);
    ASSERT_TRUE(unlockDefaultCollection());
    // The first key is still there, so the save refused during the lock changed nothing.
    EXPECT_EQ(keys.readKey(), QStringLiteral("sk-stored-0123456789abcdef"));
}

TEST_F(AIKeyringTest, TheInstallationKeyIsMadeOnceAndACorruptOneIsLeftAlone)
{
    const QByteArray point = SharedAIIdentity(secrets).key().publicPoint();
    // Each call uses a new identity object, so equal public points mean that the second one read
    // the key the first had stored.
    EXPECT_EQ(SharedAIIdentity(secrets).key().publicPoint(), point);
    EXPECT_EQ(secretToolLabels(SharedAIIdentity::defaultService, SharedAIIdentity::account),
              QStringList{QStringLiteral("Velmo AI installation identity")});

    // secret-tool stores text; a scalar that is not 32 bytes is no key.
    ASSERT_TRUE(secretToolStore(SharedAIIdentity::defaultService, SharedAIIdentity::account,
                                QStringLiteral("Something else"), "not a key"));
    // Tried twice because a first failure that quietly stored a new key would let the second
    // attempt succeed. The text here has 9 bytes instead of 32.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(noteAIFailure([&] { SharedAIIdentity(secrets).key(); }), NoteAIErrorCode::installationKey);
    EXPECT_EQ(secretToolLookup(SharedAIIdentity::defaultService, SharedAIIdentity::account), "not a key");
}
