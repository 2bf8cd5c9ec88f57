/*
 * Checks how OpenAIKeychain validates, stores, reads and deletes the API key, over a fake secret
 * store held in memory. Keys go in through saveKey() and are looked up both through readKey() and
 * directly in the fake's items, so a fault in one path can't hide behind the other. Setting
 * failWith makes the fake fail until it is reset, which shows how keyring errors turn into
 * NoteAIError codes.
 */
#include "ai/OpenAIKeychain.h"
#include "ai/NoteAIError.h"

#include "AITestSupport.h"
#include "FakeSecretStore.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

struct OpenAIKeychainTest : ::testing::Test {
    FakeSecretStore secrets;
    OpenAIKeychain keys{secrets};

    // Looks beneath the keychain at the raw bytes; nullopt means no item, which differs from an
    // item with empty data.
    std::optional<QByteArray> stored() const
    {
        const auto found = secrets.items.find({OpenAIKeychain::defaultService, OpenAIKeychain::account});
        return found == secrets.items.end() ? std::nullopt : std::optional(found->second.data);
    }
};

} // namespace

TEST_F(OpenAIKeychainTest, TypedKeysAreTrimmedAndCheckedBeforeAnythingIsWritten)
{
    const QString twenty(20, QLatin1Char('k'));
    // The limits, 20 to 1,024 characters, apply after trimming. The refused keys with a bad
    // character have 21 or 25 characters, so it is the character that fails them and not the
    // length.
    const struct {
        const char* name;
        QString typed;
        std::optional<QString> kept;
    } cases[] = {
        {"twenty characters", twenty, twenty},
        {"1,024 characters", QString(1024, QLatin1Char('k')), QString(1024, QLatin1Char('k'))},
        {"nineteen", QString(19, QLatin1Char('k')), std::nullopt},
        {"1,025", QString(1025, QLatin1Char('k')), std::nullopt},
        {"spaces and a line break around", QStringLiteral("  ") + twenty + QStringLiteral("\n"), twenty},
        {"a tab and a trailing CRLF", QStringLiteral("\t") + twenty + QStringLiteral("\r\n"), twenty},
        {"a space inside", QStringLiteral("sk-proj abcdefghijklmnopq"), std::nullopt},
        {"a control character", twenty + QChar(0x7F), std::nullopt},
        {"not ASCII", twenty + QStringLiteral("é"), std::nullopt},
        {"all punctuation", QStringLiteral("!~!~!~!~!~!~!~!~!~!~"), QStringLiteral("!~!~!~!~!~!~!~!~!~!~")},
    };
    for (const auto& c : cases) {
        // Without this, the key kept from an earlier case would make a refused one look as if it
        // had been written.
        secrets.items.clear();
        const auto failure = noteAIFailure([&] { keys.saveKey(c.typed); });
        if (c.kept) {
            EXPECT_EQ(failure, std::nullopt) << c.name;
            EXPECT_EQ(stored(), c.kept->toUtf8()) << c.name;
            EXPECT_EQ(keys.readKey(), *c.kept) << c.name;
        } else {
            EXPECT_EQ(failure, Code::invalidKey) << c.name;
            EXPECT_EQ(stored(), std::nullopt) << c.name;
        }
    }
}

TEST_F(OpenAIKeychainTest, ASecondKeyReplacesTheFirstInPlace)
{
    keys.saveKey(QStringLiteral("sk-first-key-0123456789"));
    keys.saveKey(QStringLiteral("sk-second-key-0123456789"));
    // One item means both saves used the same service and account. The test stops otherwise, since
    // the first item is read next.
    ASSERT_EQ(secrets.items.size(), 1u);
    const auto& item = secrets.items.begin()->second;
    EXPECT_EQ(item.label, QStringLiteral("Velmo OpenAI API key"));
    EXPECT_EQ(item.data, QByteArray("sk-second-key-0123456789"));
    // Another store for the same service sees the same item.
    EXPECT_EQ(OpenAIKeychain(secrets).readKey(), QStringLiteral("sk-second-key-0123456789"));
}

TEST_F(OpenAIKeychainTest, ReadingTellsAMissingKeyFromAnUnreadableOne)
{
    EXPECT_FALSE(keys.containsKey());
    EXPECT_EQ(noteAIFailure([&] { keys.readKey(); }), Code::missingKey);

    const std::pair<const char*, QByteArray> unreadable[] = {{"empty", QByteArray()}, {"not UTF-8", "\xff\xfe key"}};
    for (const auto& [name, data] : unreadable) {
        // Put straight into the fake, because saveKey() would refuse such data.
        secrets.items[{OpenAIKeychain::defaultService, OpenAIKeychain::account}] = {QStringLiteral("x"), data};
        // Presence doesn't depend on the content, so an item can be there and still fail to read
        // as a key.
        EXPECT_TRUE(keys.containsKey()) << name;
        EXPECT_EQ(noteAIFailure([&] { keys.readKey(); }), Code::keychain) << name;
    }
}

TEST_F(OpenAIKeychainTest, AFailingKeyringIsAKeychainFailureExceptThatALockedItemIsPresent)
{
    keys.saveKey(QStringLiteral("sk-stored-key-0123456789"));
    for (const auto kind :
         {SecretStoreError::Kind::locked, SecretStoreError::Kind::unavailable, SecretStoreError::Kind::failed}) {
        secrets.failWith = kind;
        // A locked error shows that an item exists, so it counts as present; the other two kinds
        // tell nothing about one and give false.
        EXPECT_EQ(keys.containsKey(), kind == SecretStoreError::Kind::locked);
        EXPECT_EQ(noteAIFailure([&] { keys.readKey(); }), Code::keychain);
        EXPECT_EQ(noteAIFailure([&] { keys.saveKey(QStringLiteral("sk-other-key-0123456789")); }), Code::keychain);
        EXPECT_EQ(noteAIFailure([&] { keys.deleteKey(); }), Code::keychain);
    }
    secrets.failWith.reset();
    // The original key is still there after three rounds, so no failed save or delete changed the
    // item.
    EXPECT_EQ(keys.readKey(), QStringLiteral("sk-stored-key-0123456789"));
}

TEST_F(OpenAIKeychainTest, DeletingTwiceSucceeds)
{
    keys.saveKey(QStringLiteral("sk-stored-key-0123456789"));
    keys.deleteKey();
    // The second call finds no item, and that counts as deleted, not as a missing key.
    EXPECT_NO_THROW(keys.deleteKey());
    EXPECT_FALSE(keys.containsKey());
}
