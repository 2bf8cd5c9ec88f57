/*
 * Exercises LibsecretSecretStore against a real keyring and checks its results a second time
 * through the secretTool helpers, so the store is not its own only witness. The fixture gives each
 * test a fresh service name, and whatever is stored under the fixed account is removed again at
 * teardown. Failures are compared by the kind carried in SecretStoreError. The last test needs a
 * process without a session bus and therefore stands outside the fixture.
 */
#include "platform/linux/LibsecretSecretStore.h"

#include "ChildRun.h"
#include "KeyringFixture.h"
#include "QtPrinters.h"
#include "Thrown.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace velmo;
using namespace velmo::test;

namespace {

class LibsecretSecretStoreTest : public KeyringFixture {
protected:
    void SetUp() override
    {
        KeyringFixture::SetUp();
        // A skip inside the base SetUp only leaves that function, so it has to be tested for here.
        // Returning now keeps service empty, which TearDown reads as nothing to clean up.
        if (IsSkipped())
            return;
        // A random name per test keeps items of earlier or parallel runs out of the results.
        service = QStringLiteral("local.velmo.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void TearDown() override
    {
        if (!service.isEmpty()) {
            // The locked-keyring test can stop at an assertion while the collection is still
            // locked, and removal would then fail.
            unlockDefaultCollection();
            try {
                store.remove(service, account);
            } catch (const SecretStoreError&) {}
        }
        KeyringFixture::TearDown();
    }

    // An empty optional equals no Kind, so EXPECT_EQ also fails if the result holds no kind at
    // all.
    static std::optional<SecretStoreError::Kind> failureOf(const std::function<void()>& action)
    {
        return thrownAs<SecretStoreError>(action, &SecretStoreError::kind);
    }

    LibsecretSecretStore store;
    QString service;
    const QString account = QStringLiteral("tester");
};

} // namespace

TEST_F(LibsecretSecretStoreTest, StoresUpdatesAndRemovesOneItem)
{
    EXPECT_FALSE(store.find(service, account));
    store.store(service, account, QStringLiteral("First label"), "{\"a\":1}");
    EXPECT_EQ(store.find(service, account), QByteArray("{\"a\":1}"));
    store.store(service, account, QStringLiteral("Second label"), "{\"a\":2}");
    EXPECT_EQ(store.find(service, account), QByteArray("{\"a\":2}"));
    // Updated in place: one item, still with the label it was created with.
    EXPECT_EQ(secretToolLabels(service, account), QStringList{QStringLiteral("First label")});
    EXPECT_EQ(secretToolLookup(service, account), QByteArray("{\"a\":2}"));
    // Another account of the same service is another item.
    EXPECT_FALSE(store.find(service, QStringLiteral("someone else")));

    store.remove(service, account);
    EXPECT_FALSE(store.find(service, account));
    // Removing an absent item must not throw; an exception here would fail the test.
    store.remove(service, account);
}

TEST_F(LibsecretSecretStoreTest, FindsItemsThatOtherToolsStored)
{
    ASSERT_TRUE(secretToolStore(service, account, QStringLiteral("Stored elsewhere"), "from secret-tool"));
    EXPECT_EQ(store.find(service, account), QByteArray("from secret-tool"));
    store.store(service, account, QStringLiteral("Velmo"), "replaced");
    // One label, and the old one, shows that the foreign item was updated and no second one added
    // beside it.
    EXPECT_EQ(secretToolLabels(service, account), QStringList{QStringLiteral("Stored elsewhere")});
    EXPECT_EQ(store.find(service, account), QByteArray("replaced"));
}

TEST_F(LibsecretSecretStoreTest, KeepsBinaryDataAsItIs)
{
    // The explicit length is needed because the first byte is zero: four binary bytes plus the
    // seven of " secret" make 11.
    const QByteArray bytes("\x00\xff\xfe\x01 secret", 11);
    store.store(service, account, QStringLiteral("Binary"), bytes);
    EXPECT_EQ(store.find(service, account), bytes);
}

TEST_F(LibsecretSecretStoreTest, LockedKeyringIsReportedAndNeverUnlocked)
{
    store.store(service, account, QStringLiteral("Locked"), "kept");
    ASSERT_TRUE(lockDefaultCollection());
    EXPECT_EQ(failureOf([&] { store.find(service, account); }), SecretStoreError::Kind::locked);
    EXPECT_EQ(failureOf([&] { store.store(service, account, QStringLiteral("x"), "new"); }),
              SecretStoreError::Kind::locked);
    EXPECT_EQ(failureOf([&] { store.remove(service, account); }), SecretStoreError::Kind::locked);
    // A new item would have to go into the locked collection too.
    EXPECT_EQ(failureOf([&] { store.store(service, QStringLiteral("new account"), QStringLiteral("x"), "new"); }),
              SecretStoreError::Kind::locked);
    EXPECT_TRUE(isDefaultCollectionLocked());

    ASSERT_TRUE(unlockDefaultCollection());
    // The old value also proves that the refused store and remove changed nothing.
    EXPECT_EQ(store.find(service, account), QByteArray("kept"));
}

TEST(LibsecretSecretStoreWithoutService, EveryOperationFails)
{
    // libsecret connects once per process, so the check runs in a child whose session bus
    // does not exist.
    if (!inChildRun({{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus")}}))
        return;
    // Construction must succeed even without a bus; only the operations below are expected to
    // throw.
    LibsecretSecretStore store;
    const QString service = QStringLiteral("local.velmo.test.absent");
    auto kind = [](const std::function<void()>& action) {
        return thrownAs<SecretStoreError>(action, &SecretStoreError::kind);
    };
    EXPECT_EQ(kind([&] { store.find(service, QStringLiteral("a")); }), SecretStoreError::Kind::unavailable);
    EXPECT_EQ(kind([&] { store.store(service, QStringLiteral("a"), QStringLiteral("l"), "d"); }),
              SecretStoreError::Kind::unavailable);
    EXPECT_EQ(kind([&] { store.remove(service, QStringLiteral("a")); }), SecretStoreError::Kind::unavailable);
}
