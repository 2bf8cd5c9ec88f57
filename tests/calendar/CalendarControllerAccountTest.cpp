// Connecting, cancelling, disconnecting and configuring the Google account through the
// calendar model, and importing Google Cloud's client file through the file chooser.
#include "CalendarControllerFixture.h"

#include "oauth/GoogleCalendarDefaults.h"

#include "GoogleTestValues.h"

#include <QFile>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCalendarError::Code;

namespace {

// A test sets the fake service's state and failures, calls the controller, and compares the
// outcome with what the service counted and the order of calls collected in hooks. The hold flags
// keep an answer pending until service.release(), which makes the states in between visible.
class CalendarControllerAccountTest : public CalendarControllerFixture {
protected:
    // Activated on a configured account that is not connected.
    CalendarController& configuredOnly()
    {
        // Set before activation, so that the controller starts out disconnected.
        service.connected = false;
        make().activate(false);
        return *controller;
    }

    // Returns the path once the bytes are on disk: the local QFile flushes and closes as it goes
    // out of scope. Writing the same name again replaces the old content.
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        const QString path = temp.path() + QLatin1Char('/') + QString::fromUtf8(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // A client file of exactly `size` bytes (padded with a key Velmo ignores).
    static QByteArray clientFile(qsizetype size, const QString& clientID = userClient)
    {
        // The padding fills whatever head and tail leave of the size, so the JSON stays valid at
        // any length. A size smaller than head and tail together would give a file longer than
        // asked for.
        const QByteArray head =
            "{\"installed\":{\"client_id\":\"" + clientID.toUtf8() + "\",\"client_secret\":\"GOCSPX-user\"},\"pad\":\"";
        const QByteArray tail = "\"}";
        return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    }
};

} // namespace

TEST_F(CalendarControllerAccountTest, ConnectingWithoutAClientOpensTheSettingsInstead)
{
    service.configured = false;
    service.connected = false;
    make().activate(false);
    controller->connect();
    EXPECT_TRUE(controller->showConnectionSettings());
    EXPECT_FALSE(controller->isSigningIn());
    // The service is not asked at all; the missing client is noticed before a sign-in starts.
    EXPECT_EQ(service.signIns, 0);
}

TEST_F(CalendarControllerAccountTest, ASignInTellsTheShellAndLoadsAfresh)
{
    configuredOnly();
    controller->setShowConnectionSettings(true);
    // Holding the account answer keeps the sign-in pending, so the second connect() below meets
    // one already under way.
    service.holdAccount = true;
    controller->connect();
    EXPECT_TRUE(controller->isSigningIn());
    EXPECT_FALSE(controller->showConnectionSettings());
    controller->connect(); // one at a time
    EXPECT_EQ(service.signIns, 1);

    controller->onConnected = [this] {
        hooks.append(QStringLiteral("connected"));
        EXPECT_TRUE(controller->isLoading()); // the reload has started
    };
    // Set before the release, so that the account answer goes through while the reload it starts
    // is held back. Without it the reload could be over before the hook looks at isLoading().
    service.holdReads = true;
    service.release();
    EXPECT_FALSE(controller->isSigningIn());
    EXPECT_TRUE(controller->connected());
    // The connection change is announced first, and onConnected follows.
    EXPECT_EQ(hooks, (QStringList{"connection true", "connected"}));
    service.holdReads = false;
    service.release();
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});

    // Connecting again while connected (the upgrade a reconnection offers) empties the lists
    // and loads them again.
    service.holdAccount = false;
    // The account now answers at once but the reads wait, which exposes the moment after the lists
    // are emptied and before they are filled again.
    service.holdReads = true;
    controller->connect();
    EXPECT_TRUE(controller->events().empty());
    EXPECT_TRUE(controller->calendars().empty());
    service.holdReads = false;
    service.release();
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});
}

TEST_F(CalendarControllerAccountTest, AFailedSignInOnlyShowsItsSentence)
{
    for (const Code code : {Code::cancelled, Code::timeout, Code::setup, Code::signIn}) {
        SCOPED_TRACE(sentence(code).toStdString());
        configuredOnly();
        // hooks outlives the rounds, and activation may add to it, so it is emptied here to hold
        // only what connect() causes.
        hooks.clear();
        service.signInFailure = code;
        controller->connect();
        EXPECT_EQ(error(), sentence(code));
        EXPECT_FALSE(controller->isSigningIn());
        EXPECT_FALSE(controller->connected());
        // No hook runs for a failed sign-in, not even one reporting that there is still no
        // connection.
        EXPECT_TRUE(hooks.isEmpty());
    }
}

TEST_F(CalendarControllerAccountTest, ACancelledSignInIsForgottenWhateverItsOutcome)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        configuredOnly();
        hooks.clear();
        service.holdAccount = true;
        // No failure means the held sign-in will succeed. Both outcomes are tried because the
        // answer arrives after the cancellation either way.
        service.signInFailure = succeeds ? std::nullopt : std::optional(Code::cancelled);
        controller->connect();
        // Cancelled while the answer is still held. The controller is free at once, without
        // waiting for the service to finish.
        controller->cancelConnection();
        EXPECT_FALSE(controller->isSigningIn());
        EXPECT_FALSE(controller->error());
        EXPECT_EQ(service.cancelledSignIns, 1);
        // The counter belongs to the service, which is shared by both rounds.
        service.cancelledSignIns = 0;
        service.holdAccount = false;
        // Delivers the late answer. A success here must not connect the account, show an error,
        // run a hook or start a load.
        service.release();
        EXPECT_FALSE(controller->connected());
        EXPECT_FALSE(controller->error());
        EXPECT_TRUE(hooks.isEmpty());
        EXPECT_TRUE(service.reads.isEmpty());
    }
}

TEST_F(CalendarControllerAccountTest, DisconnectingTellsTheShellTwiceAndForgetsWhatWasShown)
{
    loaded();
    // A draft and the settings are opened first, so that the disconnection has something to close.
    controller->edit(controller->events().front());
    controller->setShowConnectionSettings(true);
    service.holdAccount = true;
    controller->disconnect();
    EXPECT_TRUE(controller->isDisconnecting());
    // The shell hears of it before the service has answered, and again once the disconnection is
    // done.
    EXPECT_EQ(hooks, QStringList{"connection false"});
    service.release();
    EXPECT_FALSE(controller->isDisconnecting());
    EXPECT_FALSE(controller->connected());
    EXPECT_EQ(hooks, (QStringList{"connection false", "connection false"}));
    EXPECT_TRUE(controller->events().empty());
    EXPECT_TRUE(controller->calendars().empty());
    EXPECT_TRUE(controller->daysWithEvents().empty());
    EXPECT_FALSE(controller->draft());
    EXPECT_FALSE(controller->showConnectionSettings());
    // Only the account is forgotten. The client stays configured, so connecting again needs no new
    // setup.
    EXPECT_TRUE(controller->configured());
}

TEST_F(CalendarControllerAccountTest, AFailedDisconnectionKeepsTheConnectionAndSaysSo)
{
    loaded();
    service.disconnectFailure = Code::keychain;
    controller->disconnect();
    EXPECT_FALSE(controller->isDisconnecting());
    EXPECT_EQ(error(), QStringLiteral("Couldn’t disconnect. Unlock the keyring and try again."));
    EXPECT_TRUE(controller->connected());
    // The loss was announced before the service answered, so a failure has to announce the
    // connection again. A shell that listened only to the first call would be left with the wrong
    // state.
    EXPECT_EQ(hooks, (QStringList{"connection false", "connection true"}));
    EXPECT_EQ(idsOf(controller->events()), QStringList{"standup"});
}

TEST_F(CalendarControllerAccountTest, ConfiguringHandsTheClientOnOrShowsWhyNot)
{
    // A controller made with false answers with the setup sentence instead of configuring
    // anything.
    make(false).configure(userClient, QStringLiteral("secret"));
    EXPECT_EQ(error(), sentence(Code::setup));

    service.configured = false;
    service.connected = false;
    make().activate(false);
    service.configureFailure = Code::permission;
    controller->configure(userClient, QStringLiteral("secret"));
    EXPECT_EQ(error(), sentence(Code::permission));
    EXPECT_FALSE(controller->configured());

    // The same controller tries again, so the success also has to clear the sentence left by the
    // refusal.
    service.configureFailure.reset();
    controller->setShowConnectionSettings(true);
    controller->configure(QStringLiteral(" ") + userClient, QStringLiteral(" secret"));
    EXPECT_TRUE(controller->configured());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->showConnectionSettings());
    // Configuring stores a client but does not sign in; that takes a separate connect().
    EXPECT_FALSE(controller->connected());
    // Handed on as typed: the service trims.
    EXPECT_EQ(service.heldCredentials->clientID, QStringLiteral(" ") + userClient);
    EXPECT_EQ(service.heldCredentials->clientSecret, QStringLiteral(" secret"));
}

TEST_F(CalendarControllerAccountTest, ImportingAClientFileConfiguresOnlyFromAValidSmallFile)
{
    const QString refused = QStringLiteral("Choose a Desktop app OAuth JSON file from Google Cloud.");
    // The secret has three outcomes: a value, an empty string for a file accepted without a usable
    // secret, and nullopt for a refused file.
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> secret; // none: refused
    };
    // The size limit is exclusive: 63,999 bytes pass and 64,000 are refused, though both files
    // hold the same valid client. A missing or non-string client_secret is accepted as empty,
    // while client_id must be a string inside an "installed" object. Other keys, such as "web" or
    // "pad", do no harm.
    const Case cases[] = {
        {"63,999 bytes", clientFile(63'999), QStringLiteral("GOCSPX-user")},
        {"64,000 bytes", clientFile(64'000), std::nullopt},
        {"no secret", "{\"installed\":{\"client_id\":\"" + userClient.toUtf8() + "\"},\"web\":1}", QString()},
        {"secret of another type",
         "{\"installed\":{\"client_id\":\"" + userClient.toUtf8() + "\",\"client_secret\":7}}", QString()},
        {"no installed client", "{\"web\":{\"client_id\":\"" + userClient.toUtf8() + "\"}}", std::nullopt},
        {"installed not an object", "{\"installed\":\"" + userClient.toUtf8() + "\"}", std::nullopt},
        {"client id not a string", "{\"installed\":{\"client_id\":12}}", std::nullopt},
        {"not JSON", "client_id=" + userClient.toUtf8(), std::nullopt},
        {"an array", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.configured = false;
        service.connected = false;
        // Credentials accepted in an earlier round would otherwise still be there when a refused
        // file is checked.
        service.heldCredentials.reset();
        make().activate(false);
        controller->importConfiguration();
        // Asserted rather than expected, because the lines below read the last request and answer
        // it.
        ASSERT_TRUE(chooser.isOpen());
        EXPECT_EQ(chooser.requests.back().message,
                  QStringLiteral("Choose the Desktop app OAuth JSON downloaded from Google Cloud."));
        EXPECT_EQ(chooser.requests.back().mimeTypes, QStringList{"application/json"});
        chooser.choose(writeFile("client.json", c.bytes));
        if (c.secret) {
            EXPECT_FALSE(controller->error());
            EXPECT_TRUE(controller->configured());
            ASSERT_TRUE(service.heldCredentials);
            EXPECT_EQ(service.heldCredentials->clientID, userClient);
            EXPECT_EQ(service.heldCredentials->clientSecret, *c.secret);
        } else {
            EXPECT_EQ(error(), refused);
            EXPECT_FALSE(controller->configured());
            EXPECT_FALSE(service.heldCredentials);
        }
    }
}

TEST_F(CalendarControllerAccountTest, ImportingRefusesWhatIsNotARegularFileWithoutWaitingOnIt)
{
    const QString fifo = temp.path() + QStringLiteral("/client.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // An import that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    service.configured = false;
    make().activate(false);
    // A FIFO, a directory and a path that does not exist all get the same sentence as a file with
    // the wrong content.
    for (const QString& path : {fifo, temp.path(), temp.path() + QStringLiteral("/missing.json")}) {
        SCOPED_TRACE(path.toStdString());
        controller->importConfiguration();
        chooser.choose(path);
        EXPECT_EQ(error(), QStringLiteral("Choose a Desktop app OAuth JSON file from Google Cloud."));
        EXPECT_FALSE(service.heldCredentials);
    }
}

TEST_F(CalendarControllerAccountTest, CancellingTheChooserChangesNothing)
{
    service.configured = false;
    // The failed restore leaves a sentence on show before the chooser opens, so the test can tell
    // that cancelling does not clear it.
    service.restoreFailure = Code::keychain;
    make().activate(false);
    controller->importConfiguration();
    chooser.cancel();
    EXPECT_EQ(error(), sentence(Code::keychain));
    EXPECT_FALSE(service.heldCredentials);

    // A chooser that answers after the controller has gone finds nothing to change.
    controller->importConfiguration();
    // The chooser belongs to the fixture and outlives the controller with its request still open.
    // The file chosen next holds a proper client, so only the controller's absence keeps it from
    // being stored.
    controller.reset();
    chooser.choose(writeFile("client.json", clientFile(200)));
    EXPECT_FALSE(service.heldCredentials);
}

TEST_F(CalendarControllerAccountTest, AnUpgradeIsOfferedOnlyForAConnectionThroughTheRetiredClient)
{
    const GoogleCalendarCredentials retired{GoogleCalendarDefaults::retiredClientID(), QString(),
                                            QStringLiteral("1//r")};
    const GoogleCalendarCredentials own{ownClient, QString(), std::nullopt};
    struct Case {
        const char* name;
        bool connected;
        std::optional<GoogleCalendarCredentials> credentials;
        std::optional<GoogleCalendarCredentials> defaults;
        bool offered;
    };
    // The first row meets all the conditions: connected, through the retired client, with an own
    // client to move to. Each later row changes one of them and loses the offer, so a failing row
    // points to the condition that broke.
    const Case cases[] = {
        {"retired client, own client bundled", true, retired, own, true},
        {"not connected", false, retired, own, false},
        {"no own client", true, retired, std::nullopt, false},
        {"already the own client", true, GoogleCalendarCredentials{ownClient, QString(), QStringLiteral("1//r")}, own,
         false},
        {"a user's client", true, GoogleCalendarCredentials{userClient, QString(), QStringLiteral("1//r")}, own, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is set up before make(), so each row is judged by a controller created on
        // that state.
        service.connected = c.connected;
        service.heldCredentials = c.credentials;
        service.heldDefaults = c.defaults;
        EXPECT_EQ(make().canUpgradeConnection(), c.offered);
    }
    EXPECT_FALSE(make(false).canUpgradeConnection());
}
