/*
 * Runs the cloud session's store against a real secret service. The session is written through the
 * keychain class and looked up with a separate tool, so the service name, account name, label and
 * JSON form are checked from outside. The item is removed before and after the test.
 */
#include "cloud/VelmoCloudKeychain.h"
#include "platform/linux/LibsecretSecretStore.h"

#include "KeyringFixture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

// The session in the real (private, test) keyring, read the way another tool reads it.
class VelmoCloudKeyringTest : public KeyringFixture {
protected:
    void SetUp() override
    {
        KeyringFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so the keyring must not be
        // touched without this check. GoogleTest still calls TearDown after a skip, hence the same
        // check there.
        if (!IsSkipped())
            keychain.remove();
    }

    void TearDown() override
    {
        if (!IsSkipped())
            keychain.remove();
        KeyringFixture::TearDown();
    }

    LibsecretSecretStore secrets;
    VelmoCloudKeychain keychain{secrets};
};

TEST_F(VelmoCloudKeyringTest, SessionIsTheItemsJsonUnderItsLabel)
{
    const QString service = QStringLiteral("local.velmo.focus.cloud");
    const QString account = QStringLiteral("session");
    VelmoCloudSession session{QStringLiteral("access"),
                              QStringLiteral("refresh"),
                              3600,
                              1.8e9,
                              {QUuid::createUuid(), QStringLiteral("ada@example.com")}};
    keychain.write(session);
    EXPECT_EQ(readVelmoCloudSession(json::parse(secretToolLookup(service, account))), session);
    EXPECT_EQ(secretToolLabels(service, account), QStringList{QStringLiteral("Velmo Cloud account")});

    session.access_token = QStringLiteral("newer");
    keychain.write(session);
    EXPECT_EQ(keychain.read(), session);
    // The second write replaced the item instead of adding another beside it.
    EXPECT_EQ(secretToolLabels(service, account).size(), 1);

    keychain.remove();
    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_TRUE(secretToolLookup(service, account).isEmpty());
}
