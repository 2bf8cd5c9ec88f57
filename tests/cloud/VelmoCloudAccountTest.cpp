/*
 * Drives a cloud controller against a fake backend through connecting, conflicts, signing out,
 * handing over the calendar and asking whether accounts can register. A test makes a signed-in
 * computer, prepares the account's row or the backend's answer, runs one controller action to its
 * end, and then compares status, tasks, files, backups and requests received. Clock, scheduler and
 * backend are shared by all computers of a test, while each computer has a folder of its own.
 * Requests therefore add up over the cases of a table and are mostly compared as differences, and
 * hooks or faults set on the backend have to be cleared before they can touch later steps.
 */
#include "CloudComputer.h"

#include "cloud/VelmoCloudError.h"
#include "oauth/GoogleCalendarKeychain.h"

#include "QtPrinters.h"
#include "WorkspaceSamples.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;
using Status = VelmoCloudController::Status;

namespace {

const QString syncedText = VelmoCloudController::message(Status::synced);

// Computers are locals of the tests and go before these members do, so the folder, clock,
// scheduler and backend they were built on are still there while they shut down.
class VelmoCloudAccountTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    // Numbers the folders (computer0, computer1 and so on), so backups and cloud files of one case
    // are never counted in the next.
    int computers = 0;

    // A computer with these tasks, signed in to a new account and not bound to it yet.
    std::unique_ptr<CloudComputer> signedIn(FakeCloudBackend::User& user, const QStringList& titles = {})
    {
        // Fills in the caller's user. The new id on every call gives each case an account without
        // a row, even though the address is the same and the backend is shared.
        user = {QUuid::createUuid(), QStringLiteral("someone@example.com")};
        auto computer = std::make_unique<CloudComputer>(temp.path() + QStringLiteral("/computer%1").arg(computers++),
                                                        clock, scheduler, backend);
        if (!titles.isEmpty())
            computer->store->tasks().add(titles);
        // The session has to be kept before the controller is made, so that the controller starts
        // out signed in.
        computer->keepSession(computer->newSession(user));
        computer->makeController();
        return computer;
    }

    // The account's row holds these tasks.
    void putCloudRow(const FakeCloudBackend::User& user, const QStringList& titles)
    {
        VelmoCloudSnapshot snapshot;
        for (const QString& title : titles)
            snapshot.workspace.tasks.push_back(sampleTask(title));
        // Going through text and back gives the row a payload as parsed from JSON, not the value
        // as it was built in memory.
        backend.putRow(user.id, json::parse(json::dump(toJson(snapshot))));
    }

    // A bound computer whose workspace and the cloud's both changed: sync waits for a choice.
    std::unique_ptr<CloudComputer> inConflict(FakeCloudBackend::User& user)
    {
        // The connect binds the computer and uploads "Shared". Then the row gains "Remote" behind
        // the computer's back and the store gains "Local", so the sync finds both sides moved on
        // from the revision they last had in common.
        auto computer = signedIn(user, {QStringLiteral("Shared")});
        computer->run(computer->controller->connect(true));
        VelmoCloudSnapshot remote = readVelmoCloudSnapshot(backend.rows.at(user.id).payload);
        remote.workspace.tasks.push_back(sampleTask(QStringLiteral("Remote")));
        backend.putRow(user.id, json::parse(json::dump(toJson(remote))));
        computer->store->tasks().add({QStringLiteral("Local")});
        // This sync is what discovers the conflict; without it the controller would not yet be
        // waiting for a choice.
        computer->sync();
        EXPECT_TRUE(computer->controller->needsResolution());
        return computer;
    }

    QByteArray cloudFile(const CloudComputer& computer, const QString& name) const
    {
        // A file that is missing or cannot be opened reads as empty, so comparing it with an
        // encoded checkpoint fails instead of stopping the test.
        QFile file(computer.cloudFolder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Total over the whole test, so callers take it before and after the action they measure.
    int saves() const { return backend.count(FakeCloudBackend::savePath); }
};

} // namespace

TEST_F(VelmoCloudAccountTest, ConnectSendsAndInstallsWhatItsChoiceAndTheCloudRowCallFor)
{
    const QString here = QStringLiteral("Here");
    const QString there = QStringLiteral("There");
    // "include" asks for this computer's work to be merged in; without it the cloud's copy
    // replaces the work here. An upload is due when the row has to change or does not exist yet:
    // with "Here" on the computer and "There" in the row a merge uploads both, while an empty
    // computer joining that row has nothing to send.
    const struct {
        const char* name;
        bool include;
        bool work;
        bool row;
        bool uploads;
        QStringList installed;
    } cases[] = {
        {"merged into the row", true, true, true, true, {here, there}},
        {"this computer's work starts the row", true, true, false, true, {here}},
        {"nothing here to add", true, false, true, false, {there}},
        {"nothing here, no row", true, false, false, true, {}},
        {"the cloud copy replaces this one", false, true, true, false, {there}},
        {"the cloud copy of an empty account", false, true, false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudBackend::User user;
        auto computer = signedIn(user, c.work ? QStringList{here} : QStringList{});
        // Set in every case, also where the computer has no tasks: in "nothing here to add" a
        // draft alone is no reason to upload.
        computer->store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("half typed"); });
        if (c.row)
            putCloudRow(user, {there});
        // Zero is what an upload must expect when the account has no row yet.
        const qint64 rowRevision = c.row ? backend.rows.at(user.id).revision : 0;
        // Taken before the connect, since the file before-cloud.json must later match it byte for
        // byte, whatever was merged or installed.
        const QByteArray before = checkpoint(*computer->store).encoded();
        const int savesBefore = saves();

        computer->run(computer->controller->connect(c.include));

        VelmoCloudController& cloud = *computer->controller;
        EXPECT_EQ(cloud.status(), syncedText);
        EXPECT_TRUE(cloud.enabled());
        EXPECT_FALSE(cloud.busy());
        EXPECT_EQ(saves() - savesBefore, c.uploads ? 1 : 0);
        // Without an upload in this case the last entry would belong to an earlier one, so it is
        // read only when one was due.
        if (c.uploads) {
            EXPECT_EQ(backend.expectedRevisions().back(), rowRevision);
        }
        EXPECT_EQ(computer->taskTitles(), c.installed);
        // What this computer shows is what the row holds now.
        EXPECT_EQ(checkpoint(*computer->store).workspace.tasks,
                  readVelmoCloudSnapshot(backend.rows.at(user.id).payload).workspace.tasks);
        // A merge keeps the half typed draft; taking the cloud's copy instead clears it.
        EXPECT_EQ(computer->store->workspace().taskDraft, c.include ? QStringLiteral("half typed") : QString());
        EXPECT_EQ(cloudFile(*computer, QStringLiteral("before-cloud.json")), before);
        EXPECT_EQ(computer->backups(QStringLiteral("before-connect")).size(), 1);
        const VelmoCloudLocalState local = computer->readLocalState();
        EXPECT_EQ(local.accountID, user.id);
        EXPECT_TRUE(local.enabled);
        // After an upload the row has a new revision, and the local state must have taken that one
        // over, not the one found at the start.
        EXPECT_EQ(local.revision, backend.rows.at(user.id).revision);
    }
}

TEST_F(VelmoCloudAccountTest, ConnectGivesUpWhenTheWorkOrTheSessionChangedDuringTheExchange)
{
    // Each change is made while the backend handles the select, after the connect has begun and
    // before it has installed anything. Time counted by a running timer is no change of the work;
    // a new note, a stopped or started timer or another session is.
    const struct {
        const char* name;
        bool running;
        std::function<void(CloudComputer&)> during;
        bool succeeds;
    } cases[] = {
        {"a running timer only counts on", true, [&](CloudComputer&) { clock.advance(7); }, true},
        {"a note is written", false,
         [](CloudComputer& c) { c.store->notes().create(QStringLiteral("Idea"), QStringLiteral("Body")); }, false},
        {"the timer is stopped", true, [](CloudComputer& c) { c.store->tasks().pause(); }, false},
        {"a task is started", false,
         [](CloudComputer& c) { c.store->tasks().start(c.store->tasks().list().front().id); }, false},
        {"the session is replaced", false,
         [](CloudComputer& c) {
             // Same account, new session: the id is taken from the current one, so it is the
             // replaced session alone that ends the connect.
             const VelmoCloudSession again = c.newSession({*c.controller->signedInUserID(), {}});
             c.controller->acceptBrowserSession(again);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudBackend::User user;
        auto computer = signedIn(user, {QStringLiteral("Here")});
        putCloudRow(user, {QStringLiteral("There")});
        // Started before the connect, so that counting on and stopping are changes to a timer that
        // already ran when the exchange began.
        if (c.running)
            computer->store->tasks().start(computer->store->tasks().list().front().id);
        // The hook holds this pass's case and computer by reference, which is why it is cleared
        // right after the run, before either goes out of scope.
        backend.duringSelect = [&] { c.during(*computer); };

        computer->run(computer->controller->connect(true));
        backend.duringSelect = nullptr;

        VelmoCloudController& cloud = *computer->controller;
        EXPECT_FALSE(cloud.busy());
        if (c.succeeds) {
            EXPECT_EQ(cloud.status(), syncedText);
            EXPECT_TRUE(cloud.enabled());
            // The merged copy came back and the timer runs on with the time it had counted.
            EXPECT_TRUE(computer->store->tasks().isRunning());
            // The clock moved on by 7 during the select, so less than 7 here would mean that the
            // merge had put back the time from before the exchange.
            EXPECT_GE(computer->store->tasks().list().front().accumulatedTime, 7);
            continue;
        }
        // Giving up must leave the computer as it was: not enabled, nothing of the row installed,
        // no backup and no account bound.
        EXPECT_EQ(cloud.status(), VelmoCloudError::message(Code::changed));
        EXPECT_FALSE(cloud.enabled());
        EXPECT_FALSE(computer->taskTitles().contains(QStringLiteral("There")));
        EXPECT_TRUE(computer->backups(QStringLiteral("before-connect")).isEmpty());
        EXPECT_FALSE(cloud.localState().accountID);
        // The change was seen before anything was written.
        EXPECT_FALSE(QFile::exists(computer->cloudFolder() + QStringLiteral("/before-cloud.json")));
    }
}

TEST_F(VelmoCloudAccountTest, ARefusedUploadWaitsForAChoiceAndALaterConnectEndsTheWait)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user, {QStringLiteral("Here")});
    putCloudRow(user, {QStringLiteral("There")});
    // A save answered with 200 and an empty list has stored no row, and the controller treats that
    // as a conflict. The script serves this one save; the next connect gets the backend's usual
    // answer.
    backend.http.script(QString::fromLatin1(FakeCloudBackend::savePath), FakeHttpResponse::json(200, "[]"));
    computer->run(computer->controller->connect(true));
    EXPECT_EQ(computer->controller->status(), VelmoCloudError::message(Code::conflict));
    EXPECT_TRUE(computer->controller->needsResolution());
    EXPECT_FALSE(computer->controller->enabled());
    // The merged tasks may not be installed when their upload was refused, or this computer would
    // show a state the row does not hold.
    EXPECT_EQ(computer->taskTitles(), QStringList{QStringLiteral("Here")});

    // A connect reads the row afresh, so it can end the wait without a call to resolve.
    computer->run(computer->controller->connect(true));
    EXPECT_FALSE(computer->controller->needsResolution());
    EXPECT_TRUE(computer->controller->enabled());
    EXPECT_TRUE(computer->taskTitles().contains(QStringLiteral("There")));
}

TEST_F(VelmoCloudAccountTest, AConnectOfABoundButPausedComputerKeepsItsFirstCopy)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user, {QStringLiteral("Mine")});
    // The state before the first connect, which is what before-cloud.json has to go on holding.
    const QByteArray own = checkpoint(*computer->store).encoded();
    computer->run(computer->controller->connect(true));
    // Sync paused for this computer, with other work on it since.
    computer->writeLocalState({user.id, false, backend.rows.at(user.id).revision, {}, {}});
    computer->makeController();
    computer->store->tasks().add({QStringLiteral("Later")});
    ASSERT_FALSE(computer->controller->enabled());

    computer->run(computer->controller->connect(true));
    EXPECT_TRUE(computer->controller->enabled());
    // "Later" was added while the computer was already bound, so it must not find its way into the
    // copy that a sign-out restores.
    EXPECT_EQ(cloudFile(*computer, QStringLiteral("before-cloud.json")), own);
    // Unlike that copy, a backup is made by each connect: one from the first and one from this.
    EXPECT_EQ(computer->backups(QStringLiteral("before-connect")).size(), 2);
}

TEST_F(VelmoCloudAccountTest, ResolveBacksUpBothCopiesThenKeepsTheChosenOne)
{
    // The expected revision is 2 where the row is present: the first connect's upload made
    // revision 1 and the "Remote" change made 2. With the row gone the upload expects 0, as for a
    // new account. Choosing a cloud copy that is gone leaves nothing to install, so the conflict
    // stays open.
    const struct {
        const char* name;
        bool useThisComputer;
        bool rowPresent;
        bool cloudBackup;
        std::optional<qint64> expectedRevision; // of the upload; none: no upload
        bool resolved;
    } cases[] = {
        {"this computer's copy over the row", true, true, true, 2, true},
        {"this computer's copy, the row gone", true, false, false, 0, true},
        {"the cloud copy", false, true, true, std::nullopt, true},
        {"the cloud copy, the row gone", false, false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the deleted row fault in place, and inConflict needs a row
        // it can read and change.
        backend.fault.reset();
        FakeCloudBackend::User user;
        auto computer = inConflict(user);
        computer->store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("half typed"); });
        // Set only now, after the conflict was reached with the row still there.
        if (!c.rowPresent)
            backend.fault = FakeCloudBackend::Fault::deletedRow;
        const int savesBefore = saves();

        computer->run(computer->controller->resolve(c.useThisComputer));

        VelmoCloudController& cloud = *computer->controller;
        EXPECT_FALSE(cloud.busy());
        // This computer's copy is backed up in every case, even where the choice cannot be carried
        // out; the cloud's copy only if there is a row to back up.
        EXPECT_EQ(computer->backups(QStringLiteral("conflict-mac")).size(), 1);
        EXPECT_EQ(computer->backups(QStringLiteral("conflict-cloud")).size(), c.cloudBackup ? 1 : 0);
        EXPECT_EQ(saves() - savesBefore, c.expectedRevision ? 1 : 0);
        if (c.expectedRevision) {
            EXPECT_EQ(backend.expectedRevisions().back(), *c.expectedRevision);
        }
        EXPECT_EQ(cloud.needsResolution(), !c.resolved);
        EXPECT_EQ(cloud.status(), c.resolved ? syncedText : VelmoCloudError::message(Code::conflict));
        // "Remote" arrives only when the cloud's copy was chosen and could be installed. "Local"
        // stays when this computer's copy was chosen, and also when nothing was resolved.
        EXPECT_EQ(computer->taskTitles().contains(QStringLiteral("Remote")), !c.useThisComputer && c.resolved);
        EXPECT_EQ(computer->taskTitles().contains(QStringLiteral("Local")), c.useThisComputer || !c.resolved);
        // Resolving never resets drafts.
        EXPECT_EQ(computer->store->workspace().taskDraft, QStringLiteral("half typed"));
    }
    backend.fault.reset();

    // The choice was made for the copy as it stood: a change during the exchange ends it.
    FakeCloudBackend::User user;
    auto computer = inConflict(user);
    // Holds the local computer by reference, so it is cleared again once the resolve has run.
    backend.duringSelect = [&] { computer->store->tasks().add({QStringLiteral("During")}); };
    computer->run(computer->controller->resolve(true));
    backend.duringSelect = nullptr;
    EXPECT_EQ(computer->controller->status(), VelmoCloudError::message(Code::changed));
    EXPECT_TRUE(computer->controller->needsResolution());
    // The change is noticed before the backups are written, and the conflict stays open for a new
    // choice.
    EXPECT_TRUE(computer->backups(QStringLiteral("conflict-mac")).isEmpty());
}

TEST_F(VelmoCloudAccountTest, SignOutRestoresTheOwnWorkspaceBeforeTheBackendHearsOfIt)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user, {QStringLiteral("Mine")});
    // Taken before the connect replaces "Mine" with "There", so the comparison after signing out
    // shows that the whole workspace came back, not just its titles.
    const QByteArray own = checkpoint(*computer->store).encoded();
    putCloudRow(user, {QStringLiteral("There")});
    computer->run(computer->controller->connect(false));
    ASSERT_EQ(computer->taskTitles(), QStringList{QStringLiteral("There")});
    // Typed while the account's workspace is shown, so it must not remain in the restored one.
    computer->store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("half typed"); });

    std::optional<VelmoCloudLocalState> stateAtLogout;
    QStringList titlesAtLogout;
    // Records what is on this computer at the moment the sign-out reaches the backend, which shows
    // that the workspace and the local state were restored before the request and not after it.
    backend.duringLogout = [&] {
        stateAtLogout = computer->readLocalState();
        titlesAtLogout = computer->taskTitles();
    };
    computer->run(computer->controller->signOut());

    VelmoCloudController& cloud = *computer->controller;
    EXPECT_EQ(cloud.status(), VelmoCloudController::message(Status::signedOut));
    EXPECT_FALSE(cloud.email());
    EXPECT_FALSE(cloud.enabled());
    EXPECT_FALSE(cloud.busy());
    EXPECT_EQ(checkpoint(*computer->store).encoded(), own);
    EXPECT_EQ(computer->store->workspace().taskDraft, QString());
    // The account's workspace, with whatever was done in it, is backed up before the own copy
    // takes its place.
    EXPECT_EQ(computer->backups(QStringLiteral("signed-out-account")).size(), 1);
    EXPECT_FALSE(computer->vault->read());
    // The default state names no account, so the computer is no longer bound.
    EXPECT_EQ(computer->readLocalState(), VelmoCloudLocalState{});
    // The backend hears of it afterwards, in the background.
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::logoutPath), 1));
    EXPECT_EQ(stateAtLogout, VelmoCloudLocalState{});
    EXPECT_EQ(titlesAtLogout, QStringList{QStringLiteral("Mine")});
    // The copy stays for a later first connect to replace.
    EXPECT_EQ(cloudFile(*computer, QStringLiteral("before-cloud.json")), own);
}

TEST_F(VelmoCloudAccountTest, SignOutWithoutAUsableOwnCopyLeavesTheAccountSignedIn)
{
    // Two rows have no copy to write and are told apart by their code. A file that cannot be read
    // or parsed ends in storage, one that parses but has the wrong version in invalidData.
    const struct {
        const char* name;
        std::optional<QByteArray> ownCopy; // none: deleted, or of another version for invalidData
        Code code;
    } cases[] = {
        {"the copy was deleted", std::nullopt, Code::storage},
        {"the copy is no JSON", QByteArray("{ not json"), Code::storage},
        {"the copy is of another version", std::nullopt, Code::invalidData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudBackend::User user;
        auto computer = signedIn(user, {QStringLiteral("Mine")});
        computer->run(computer->controller->connect(true));
        const QString file = computer->cloudFolder() + QStringLiteral("/before-cloud.json");
        if (c.ownCopy) {
            computer->writeCloudFile(QStringLiteral("before-cloud.json"), *c.ownCopy);
        } else if (c.code == Code::invalidData) {
            Json copy = json::parse(cloudFile(*computer, QStringLiteral("before-cloud.json")));
            // Only the version is changed in an otherwise valid copy, so nothing else in it can be
            // the reason for the refusal.
            copy["version"] = 2;
            computer->writeCloudFile(QStringLiteral("before-cloud.json"), json::dump(copy));
        } else {
            QFile::remove(file);
        }
        // Connected without a row, the computer still shows its own tasks; a failed sign-out must
        // leave exactly these.
        const QStringList titles = computer->taskTitles();

        computer->run(computer->controller->signOut());

        VelmoCloudController& cloud = *computer->controller;
        // The session, the tasks and the address all stay: signing out without restoring would
        // leave the account's workspace on a computer that no longer belongs to it.
        EXPECT_EQ(cloud.status(), VelmoCloudError::message(c.code));
        EXPECT_EQ(cloud.email(), user.email);
        EXPECT_TRUE(computer->vault->read());
        EXPECT_FALSE(cloud.busy());
        EXPECT_EQ(computer->taskTitles(), titles);
        EXPECT_TRUE(computer->backups(QStringLiteral("signed-out-account")).isEmpty());
        // Compared with zero and not with an earlier count, because no case of this test may get
        // as far as the request.
        EXPECT_EQ(backend.count(FakeCloudBackend::logoutPath), 0);
    }
}

TEST_F(VelmoCloudAccountTest, SigningOutWhileOnlySignedInForgetsTheSessionWhateverTheBackendSays)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user, {QStringLiteral("Mine")});
    // The failing answer must not show in the status: the session is forgotten here whether or not
    // the backend accepts the sign-out.
    backend.http.script(QString::fromLatin1(FakeCloudBackend::logoutPath), FakeHttpResponse::json(500, "{}"));
    computer->run(computer->controller->signOut());
    EXPECT_EQ(computer->controller->status(), VelmoCloudController::message(Status::signedOut));
    EXPECT_FALSE(computer->controller->email());
    EXPECT_FALSE(computer->vault->read());
    // Never connected, so there is no account workspace to back up and no own copy to restore; the
    // tasks just stay.
    EXPECT_EQ(computer->taskTitles(), QStringList{QStringLiteral("Mine")});
    EXPECT_TRUE(computer->backups(QStringLiteral("signed-out-account")).isEmpty());

    // Another account is welcome now, and its first connect keeps this computer's copy anew.
    FakeCloudBackend::User other{QUuid::createUuid(), QStringLiteral("other@example.com")};
    computer->controller->acceptBrowserSession(computer->newSession(other));
    computer->run(computer->controller->connect(true));
    EXPECT_TRUE(computer->controller->enabled());
    // The new account has no row, so the connect uploads this computer's work and leaves it
    // unchanged. That is why the checkpoint taken now can stand for the one from before the
    // connect.
    EXPECT_EQ(cloudFile(*computer, QStringLiteral("before-cloud.json")), checkpoint(*computer->store).encoded());
}

// A backend that never answers the sign-out holds nothing here: signing in again may start
// at once, and the late answer changes nothing.
TEST_F(VelmoCloudAccountTest, ABackendSilentAtSignOutHoldsNothing)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user, {QStringLiteral("Mine")});
    computer->run(computer->controller->connect(true));
    FakeHttpResponse silent = FakeHttpResponse::json(200, "{}");
    // The request is received but its answer is kept back until releaseHeld.
    silent.hold = true;
    backend.http.script(QString::fromLatin1(FakeCloudBackend::logoutPath), silent);

    VelmoCloudController& cloud = *computer->controller;
    // Comes to an end although the answer is still held, so signOut cannot be waiting for it.
    computer->run(cloud.signOut());
    EXPECT_EQ(cloud.status(), VelmoCloudController::message(Status::signedOut));
    EXPECT_FALSE(cloud.busy());
    // The request goes out in the background; the held answers can be counted only once it has
    // arrived.
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::logoutPath), 1));
    EXPECT_EQ(backend.http.heldCount(), 1);

    const VelmoCloudSession again = computer->newSession(user);
    // The lambda is a coroutine and reads its capture from the lambda object itself, so that
    // object has to live until the task ends. Stored in the computer, it does.
    computer->browserSignIn = [again](const VelmoCloudConfiguration&) -> QCoro::Task<VelmoCloudSession> {
        co_return again;
    };
    auto signedInAgain = computer->run(cloud.signInInBrowser());
    EXPECT_EQ(signedInAgain->value, std::optional<bool>(true));
    EXPECT_EQ(cloud.email(), user.email);

    // The old session's late answer arrives while the new one connects.
    backend.http.releaseHeld();
    // Run right after the release, so that the old answer comes in while this connect is under
    // way. It must not clear the new session or its address.
    computer->run(cloud.connect(true));
    EXPECT_TRUE(cloud.enabled());
    EXPECT_EQ(cloud.email(), user.email);
    EXPECT_TRUE(computer->vault->read());
}

TEST_F(VelmoCloudAccountTest, TheCalendarIsHandedOverOnlyWithAGrantAndOnlyA200Succeeds)
{
    const GoogleCalendarCredentials granted{QStringLiteral("client.apps"), QStringLiteral("secret"),
                                            QStringLiteral("refresh-1")};
    const QString unavailable = VelmoCloudError::message(Code::unavailable);
    // A row without an answer gets the backend's usual one, which counts as success. Without
    // stored credentials, or with credentials lacking the refresh token, no request may go out at
    // all.
    const struct {
        const char* name;
        std::optional<GoogleCalendarCredentials> stored;
        std::optional<FakeHttpResponse> answer;
        bool sends;
        QString status;
    } cases[] = {
        {"never connected", std::nullopt, std::nullopt, false,
         VelmoCloudController::message(Status::calendarNotConnected)},
        {"no grant", granted.withoutRefreshToken(), std::nullopt, false,
         VelmoCloudController::message(Status::calendarNotConnected)},
        {"accepted", granted, std::nullopt, true, VelmoCloudController::calendarSharedMessage("127.0.0.1")},
        {"created is not accepted", granted, FakeHttpResponse::json(201, "{}"), true, unavailable},
        {"refused", granted, FakeHttpResponse::json(401, "{}"), true, unavailable},
        {"redirected", granted,
         [] {
             FakeHttpResponse moved = FakeHttpResponse::text(302, "moved");
             // Following this would pass the credentials on to another address; the count for
             // "/elsewhere" below shows that it is not followed.
             moved.headers.append({QByteArray("Location"), QByteArray("/elsewhere")});
             return moved;
         }(),
         true, unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.calendarAnswer = c.answer;
        FakeCloudBackend::User user;
        auto computer = signedIn(user);
        // Saved before the action and into this computer's own secrets, so a grant from one case
        // is not there in the next.
        if (c.stored)
            GoogleCalendarKeychain(computer->secrets).save(*c.stored);
        const int before = backend.count(FakeCloudBackend::calendarPath);

        computer->run(computer->controller->shareGoogleCalendar());

        EXPECT_EQ(computer->controller->status(), c.status);
        // Holds for the 401 as well: a refused handover is reported as unavailable and does not
        // ask the user to sign in again.
        EXPECT_FALSE(computer->controller->requiresSignIn());
        EXPECT_FALSE(computer->controller->busy());
        EXPECT_EQ(backend.count(FakeCloudBackend::calendarPath) - before, c.sends ? 1 : 0);
        EXPECT_EQ(backend.count("/elsewhere"), 0);
        if (c.sends) {
            // Both sides are compared as parsed JSON, so spacing does not matter. The owner's id
            // has to be sent in lower case and without braces.
            const Json expected = Json::parse(
                QStringLiteral(R"({"action":"connect","ownerID":"%1","credentials":{"client_id":"client.apps",)"
                               R"("client_secret":"secret","refresh_token":"refresh-1"}})")
                    .arg(user.id.toString(QUuid::WithoutBraces).toLower())
                    .toStdString());
            EXPECT_EQ(backend.calendarBodies().back(), expected);
        }
    }
    backend.calendarAnswer.reset();

    // Without a session the account must sign in again, and nothing is sent.
    FakeCloudBackend::User user;
    auto computer = signedIn(user);
    GoogleCalendarKeychain(computer->secrets).save(granted);
    // The controller made by signedIn already has the session, so after emptying the vault a new
    // one is needed that finds none.
    computer->vault->remove();
    computer->makeController();
    const int before = backend.count(FakeCloudBackend::calendarPath);
    computer->run(computer->controller->shareGoogleCalendar());
    EXPECT_EQ(computer->controller->status(), VelmoCloudError::message(Code::authentication));
    EXPECT_TRUE(computer->controller->requiresSignIn());
    EXPECT_EQ(backend.count(FakeCloudBackend::calendarPath), before);
}

TEST_F(VelmoCloudAccountTest, OnlyAWholeAnswerOfTheWebsiteChangesWhetherAccountsCanRegister)
{
    FakeCloudBackend::User user;
    auto computer = signedIn(user);
    VelmoCloudController& cloud = *computer->controller;
    // Tests whether there is a value at all: before the first answer it is unknown, which is not
    // the same as closed.
    EXPECT_FALSE(cloud.registrationAvailable());
    computer->run(cloud.refreshAvailability());
    EXPECT_EQ(cloud.registrationAvailable(), true);

    const QByteArray closed = R"({"registrationAvailable": false})";
    // Adds trailing spaces, which JSON allows, so the text stays valid at any size and the length
    // alone decides: 4095 bytes are taken, 4096 are not.
    const auto padded = [&](qsizetype size) { return closed + QByteArray(size - closed.size(), ' '); };
    // The order matters. The first four rows meet a known true and must leave it, although two of
    // them say false in their body; the last row is the one that turns it to false.
    const struct {
        const char* name;
        FakeHttpResponse answer;
        std::optional<bool> after;
    } cases[] = {
        {"one byte over the limit", FakeHttpResponse::json(200, padded(4096)), true},
        {"a server error", FakeHttpResponse::json(500, closed), true},
        {"not JSON", FakeHttpResponse::text(200, "closed"), true},
        {"a missing member", FakeHttpResponse::json(200, "{}"), true},
        {"exactly at the limit", FakeHttpResponse::json(200, padded(4095)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.setupAnswer = c.answer;
        computer->run(cloud.refreshAvailability());
        EXPECT_EQ(cloud.registrationAvailable(), c.after);
        // The mark that a check is running must go after failed answers too, or later checks could
        // not start.
        EXPECT_FALSE(cloud.checkingAvailability());
    }

    // An answer that never comes is given up after twelve seconds; a second probe meanwhile
    // does nothing.
    FakeHttpResponse held = FakeHttpResponse::json(200, R"({"registrationAvailable": true})");
    // The held answer says true while the known value is false, so it would show if it were taken
    // over.
    held.hold = true;
    backend.setupAnswer = held;
    const int before = backend.count(FakeCloudBackend::setupPath);
    // Watched and not run to its end, because it has to stay pending while the second probe is
    // tried.
    auto waiting = watch(cloud.refreshAvailability());
    ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::setupPath), before + 1));
    // Returns without a request of its own; the count stays at the one the first probe made.
    computer->run(cloud.refreshAvailability());
    EXPECT_EQ(backend.count(FakeCloudBackend::setupPath), before + 1);
    // Moves the fake time on to the timeout, so the test does not have to sit through the twelve
    // seconds.
    scheduler.advance(VelmoCloudController::availabilityTimeout);
    ASSERT_TRUE(waiting->wait());
    // Giving up keeps the last known value and does not fall back to unknown.
    EXPECT_EQ(cloud.registrationAvailable(), false);
    backend.http.releaseHeld();

    // The isolated workspace never asks.
    computer->makeController(false);
    computer->run(computer->controller->refreshAvailability());
    EXPECT_FALSE(computer->controller->registrationAvailable());
    EXPECT_EQ(backend.count(FakeCloudBackend::setupPath), before + 1);
}
