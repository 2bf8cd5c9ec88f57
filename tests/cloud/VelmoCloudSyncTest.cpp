/*
 * Runs the cloud controller against a fake backend, clock and scheduler and checks what one sync
 * does to the local workspace, the account's row and the saved agreement between them. That
 * agreement is a revision number plus a fingerprint of the workspace as last agreed. A run fetches
 * the row, compares both sides with the agreement, then sends nothing, uploads, installs the cloud
 * copy after a backup, or stops at a conflict that awaits a choice. Most tests get a computer from
 * the fixture, change one side or inject a fault, run a sync, then read status, titles, request
 * counts and state file.
 */
#include "CloudComputer.h"

#include "cloud/VelmoCloudError.h"

#include "QtPrinters.h"
#include "WorkspaceSamples.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

using namespace velmo;
using namespace velmo::test;
using Code = VelmoCloudError::Code;
using Status = VelmoCloudController::Status;

namespace {

const QString syncedText = VelmoCloudController::message(Status::synced);
const QString conflictText = VelmoCloudError::message(Code::conflict);

// The members are built in the order they stand here, so the clock must stay above the scheduler
// that is constructed from it. One backend serves all computers of a test, which lets two of them
// share an account.
class VelmoCloudSyncTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;

    // A computer with one task, signed in to a new account and in agreement with its row.
    std::unique_ptr<CloudComputer> boundComputer(const QString& name, FakeCloudBackend::User& user)
    {
        // A fresh id on each call gives each computer a row of its own, even within one test. The
        // caller's user is overwritten.
        user = {QUuid::createUuid(), QStringLiteral("%1@example.com").arg(name)};
        auto computer =
            std::make_unique<CloudComputer>(temp.path() + QLatin1Char('/') + name, clock, scheduler, backend);
        // The task goes in before the binding so that the row and the agreement already contain
        // it; added later it would count as a local edit. The controller comes last because it
        // takes up the state that the binding leaves.
        computer->store->tasks().add({QStringLiteral("Shared")});
        computer->bind(user);
        computer->makeController();
        return computer;
    }

    // Another computer's change reaches the account's row: a new revision with one more task.
    void changeOnAnotherComputer(const QUuid& userID, const QString& title = QStringLiteral("Remote"))
    {
        // Starts from the row's present payload, so the remote side differs by exactly one task;
        // the account must therefore have a row already. The detour through text gives the row
        // what a parser yields.
        VelmoCloudSnapshot remote = readVelmoCloudSnapshot(backend.rows.at(userID).payload);
        remote.workspace.tasks.push_back(sampleTask(title));
        backend.putRow(userID, json::parse(json::dump(toJson(remote))));
    }

    // Both counts run over the whole test and over all its computers, so loops compare differences
    // rather than totals.
    int saves() const { return backend.count(FakeCloudBackend::savePath); }
    int fetches() const { return backend.count(FakeCloudBackend::workspacesPath); }
};

} // namespace

// Two questions settle each case: has the row left the agreed revision, and does the workspace
// still match the baseline fingerprint? An edit during the fetch weighs the same as one before it.
// A missing baseline counts as an edit: an upload at the same revision, a conflict at a newer one.
TEST_F(VelmoCloudSyncTest, TheRevisionsAndFingerprintsDecideWhichWayTheWorkspaceGoes)
{
    // samePayloadChanged alters the row's content but not its revision, which shows that the
    // revision alone tells whether the cloud has moved on.
    enum class Row { same, samePayloadChanged, newer, missing };
    enum class Outcome { nothingSent, upload, install, conflict };
    const struct {
        const char* name;
        Row row;
        // False removes the fingerprint from the state file but leaves the revision, so the
        // computer can't tell whether it was edited.
        bool baseline;
        bool editBefore;
        bool editDuring;
        Outcome outcome;
    } cases[] = {
        {"nothing changed", Row::same, true, false, false, Outcome::nothingSent},
        {"cloud payload differs at the same revision", Row::samePayloadChanged, true, false, false,
         Outcome::nothingSent},
        {"edited here", Row::same, true, true, false, Outcome::upload},
        {"edited during the fetch", Row::same, true, false, true, Outcome::upload},
        {"no baseline", Row::same, false, false, false, Outcome::upload},
        {"changed in the cloud", Row::newer, true, false, false, Outcome::install},
        {"changed on both sides", Row::newer, true, true, false, Outcome::conflict},
        {"changed in the cloud, edited during the fetch", Row::newer, true, false, true, Outcome::conflict},
        {"changed in the cloud, no baseline", Row::newer, false, false, false, Outcome::conflict},
        {"row deleted", Row::missing, true, false, false, Outcome::conflict},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend outlives the cases. A hook left over from the previous one would refer to a
        // computer that no longer exists, so it is cleared before the next is set up.
        backend.fault.reset();
        backend.duringSelect = nullptr;
        FakeCloudBackend::User user;
        auto computer = boundComputer(QStringLiteral("case%1").arg(index++), user);
        if (!c.baseline) {
            VelmoCloudLocalState state = computer->readLocalState();
            state.baselineHash.reset();
            computer->writeLocalState(state);
            // The running controller holds the agreement in memory; a new one is needed to pick up
            // the rewritten file.
            computer->makeController();
        }
        // Read before either side changes, as the yardstick for the checks below.
        const qint64 agreed = computer->readLocalState().revision;
        if (c.row == Row::newer)
            changeOnAnotherComputer(user.id);
        if (c.row == Row::samePayloadChanged)
            backend.rows.at(user.id).payload["tasks"] = Json::array();
        // The fault only makes the backend answer as if the row were gone. It stays in the map, so
        // the lookup of its revision below still works.
        if (c.row == Row::missing)
            backend.fault = FakeCloudBackend::Fault::deletedRow;
        if (c.editBefore)
            computer->store->tasks().add({QStringLiteral("Local")});
        if (c.editDuring)
            backend.duringSelect = [&] { computer->store->tasks().add({QStringLiteral("During")}); };
        const int savesBefore = saves();
        const qint64 rowRevision = backend.rows.at(user.id).revision;
        // Moves time away from the moment of the binding, so a lastSync equal to now can come only
        // from this run.
        clock.advance(5);

        computer->sync();

        VelmoCloudController& cloud = *computer->controller;
        const VelmoCloudLocalState local = computer->readLocalState();
        EXPECT_FALSE(cloud.busy());
        EXPECT_EQ(saves() - savesBefore, c.outcome == Outcome::upload ? 1 : 0);
        // That title exists nowhere but in the changed row, so finding it here means the cloud
        // copy was installed. In a conflict it must stay out.
        EXPECT_EQ(computer->taskTitles().contains(QStringLiteral("Remote")), c.outcome == Outcome::install);
        EXPECT_EQ(computer->backups(QStringLiteral("before-cloud-update")).size(),
                  c.outcome == Outcome::install ? 1 : 0);
        EXPECT_EQ(cloud.needsResolution(), c.outcome == Outcome::conflict);
        EXPECT_EQ(cloud.status(), c.outcome == Outcome::conflict ? conflictText : syncedText);
        switch (c.outcome) {
        case Outcome::nothingSent:
            // A run with nothing to send still records that it took place: the time moves, the
            // revision does not.
            EXPECT_EQ(local.revision, agreed);
            EXPECT_EQ(local.lastSync, clock.now());
            EXPECT_EQ(cloud.lastSync(), clock.now());
            break;
        case Outcome::upload:
            // The save names the revision it builds on. With 1 agreed it expects 1 and leaves both
            // row and agreement at 2.
            EXPECT_EQ(backend.expectedRevisions().back(), agreed);
            EXPECT_EQ(local.revision, agreed + 1);
            // For the edit during the fetch this also proves that the late task was part of the
            // upload: the baseline matches a workspace that contains it.
            EXPECT_EQ(local.baselineHash, checkpoint(*computer->store).fingerprint());
            break;
        case Outcome::install:
            // The agreement takes over the row's own revision instead of counting up from the old
            // one, since the cloud may be several revisions ahead.
            EXPECT_EQ(local.revision, rowRevision);
            EXPECT_EQ(local.baselineHash, checkpoint(*computer->store).fingerprint());
            break;
        case Outcome::conflict:
            // Neither copy changed; the agreement stays where it was.
            EXPECT_EQ(local.revision, agreed);
            if (c.row != Row::missing) {
                EXPECT_EQ(backend.rows.at(user.id).revision, rowRevision);
            }
            break;
        }
    }
}

TEST_F(VelmoCloudSyncTest, ANewerCloudCopyIsInstalledOnlyAfterABackupOfThisOne)
{
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("here"), user);
    // A draft is not an edit in the sense of the fingerprint. If it were, the newer row would make
    // this a conflict and nothing would be installed.
    computer->store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("half typed"); });
    changeOnAnotherComputer(user.id);
    computer->sync();

    const QStringList backups = computer->backups(QStringLiteral("before-cloud-update"));
    // Has to stop the test on failure, because the lines below take the first entry of the list.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^before-cloud-update-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                          "[0-9A-F]{12}\\.json$"))
            .match(backups.first())
            .hasMatch())
        << backups.first().toStdString();
    const QString path = computer->cloudFolder() + QLatin1Char('/') + backups.first();
    // Compared for equality, so any right for the group or for others fails the test, not just a
    // missing one for the owner.
    EXPECT_EQ(std::filesystem::status(path.toStdString()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json archive = json::parse(file.readAll());
    EXPECT_EQ(archive.at("format"), "velmo-archive");
    EXPECT_FALSE(archive.contains("clips"));
    // One task, without the remote one: the archive was made from the workspace as it stood before
    // the installation.
    ASSERT_EQ(archive.at("tasks").size(), 1u);
    EXPECT_EQ(archive.at("tasks")[0].at("title"), "Shared");

    EXPECT_EQ(computer->taskTitles(), (QStringList{QStringLiteral("Shared"), QStringLiteral("Remote")}));
    // Drafts are not reset by a sync.
    EXPECT_EQ(computer->store->workspace().taskDraft, QStringLiteral("half typed"));
}

// The cloud's copy is checked away from the interface, which goes on meanwhile: an edit made
// then is an edit during the exchange, never overwritten by the copy.
TEST_F(VelmoCloudSyncTest, AnEditMadeWhileTheCloudCopyIsCheckedIsNeverOverwritten)
{
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("here"), user);
    changeOnAnotherComputer(user.id);
    AppStore& store = *computer->store;
    // The edit reaches the main thread while the backup before the update is being written.
    computer->cloudFiles.beforeWrite = [&store](const QString& path) {
        // Other files pass through the same hook, hence the check of the path. The queued call
        // runs once the event loop of the store's thread reaches it; a direct call would change
        // the store on the thread that writes the file.
        if (path.contains(QLatin1String("before-cloud-update")))
            QMetaObject::invokeMethod(
                &store, [&store] { store.tasks().add({QStringLiteral("While")}); }, Qt::QueuedConnection);
    };
    computer->sync();

    EXPECT_EQ(computer->taskTitles(), (QStringList{QStringLiteral("Shared"), QStringLiteral("While")}));
    EXPECT_TRUE(computer->controller->needsResolution());
    EXPECT_EQ(computer->controller->status(), conflictText);
}

// The revisions run 1, 2, 3: the first save expects 1 and makes 2, the second expects 2 and makes
// 3. The third sync finds nothing new, or a third entry would follow in the list.
TEST_F(VelmoCloudSyncTest, EachEditIsSavedOnceExpectingTheRevisionLastAgreed)
{
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("here"), user);
    computer->store->tasks().add({QStringLiteral("First")});
    computer->sync();
    computer->store->tasks().add({QStringLiteral("Second")});
    computer->sync();
    computer->sync();

    EXPECT_EQ(backend.expectedRevisions(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(backend.rows.at(user.id).revision, 3);
    const VelmoCloudSnapshot row = readVelmoCloudSnapshot(backend.rows.at(user.id).payload);
    EXPECT_EQ(row, checkpoint(*computer->store));
    EXPECT_EQ(computer->readLocalState().revision, 3);
    EXPECT_EQ(computer->controller->status(), syncedText);
}

TEST_F(VelmoCloudSyncTest, ARunningTimersSettledTimeIsAnEditButTheCloudCopyStopsIt)
{
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("here"), user);
    const QUuid shared = computer->store->tasks().list().front().id;
    computer->store->tasks().start(shared);
    clock.advance(10);
    computer->sync();
    // The checkpoint's save settled ten seconds, which went up as an edit.
    ASSERT_EQ(saves(), 1);
    const VelmoCloudSnapshot sent = readVelmoCloudSnapshot(backend.rows.at(user.id).payload);
    EXPECT_EQ(sent.workspace.tasks.front().accumulatedTime, 10);

    // Unchanged here in the meantime (the clock stands still), newer in the cloud: the
    // cloud's copy is installed and the timer does not keep running.
    changeOnAnotherComputer(user.id);
    // With the clock still, the running timer has no new time to settle and the fingerprint holds.
    // Had time passed, both sides would have changed and this would be a conflict.
    computer->sync();
    EXPECT_TRUE(computer->taskTitles().contains(QStringLiteral("Remote")));
    EXPECT_FALSE(computer->store->tasks().isRunning());
    EXPECT_FALSE(computer->store->tasks().activeID());
}

TEST_F(VelmoCloudSyncTest, ARunThatCannotGoOnChangesNothingNotEvenTheStatus)
{
    const struct {
        const char* name;
        // A failed ASSERT in here leaves just the lambda, not the test; the loop then goes on with
        // a computer that isn't in the intended state.
        std::function<void(CloudComputer&, const FakeCloudBackend::User&)> arrange;
    } cases[] = {
        {"awaiting a choice",
         [&](CloudComputer& c, const FakeCloudBackend::User& u) {
             changeOnAnotherComputer(u.id);
             c.store->tasks().add({QStringLiteral("Local")});
             c.sync();
             ASSERT_TRUE(c.controller->needsResolution());
         }},
        {"sign-in required",
         [](CloudComputer& c, const FakeCloudBackend::User&) {
             c.controller->reportAuthenticationFailure(std::make_exception_ptr(VelmoCloudError(Code::authentication)));
         }},
        {"paused",
         [](CloudComputer& c, const FakeCloudBackend::User& u) {
             // The false is what pauses this computer; account and revision stay valid, so nothing
             // else holds the run back.
             c.writeLocalState({u.id, false, 1, {}, {}});
             c.makeController();
         }},
        {"bound to another account",
         [](CloudComputer& c, const FakeCloudBackend::User&) {
             // The session changes hands while the state file still names the first account.
             c.keepSession(c.newSession({QUuid::createUuid(), QStringLiteral("other@example.com")}));
             c.makeController();
             ASSERT_FALSE(c.controller->enabled());
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCloudBackend::User user;
        auto computer = boundComputer(QStringLiteral("guard%1").arg(index++), user);
        c.arrange(*computer, user);
        // Gives the run something to upload, so that silence can't be explained by there being
        // nothing to do.
        computer->store->tasks().add({QStringLiteral("Later")});
        // Taken after the arrangement, which may itself sync, and over all requests, not just
        // saves and fetches.
        const int requests = int(backend.http.requests().size());
        const QString status = computer->controller->status();
        const bool resolution = computer->controller->needsResolution();
        computer->sync();
        EXPECT_EQ(backend.http.requests().size(), requests);
        EXPECT_EQ(computer->controller->status(), status);
        EXPECT_EQ(computer->controller->needsResolution(), resolution);
        EXPECT_FALSE(computer->controller->busy());
    }

    // A run while another runs does nothing either.
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("busy"), user);
    computer->store->tasks().add({QStringLiteral("Later")});
    const int savesBefore = saves();
    const int fetchesBefore = fetches();
    // Started without waiting, so the exchange is still under way when the second call comes. One
    // fetch and one save in total show that the second joined in with nothing.
    auto first = watch(computer->controller->sync());
    EXPECT_TRUE(computer->controller->busy());
    computer->sync();
    ASSERT_TRUE(first->wait());
    EXPECT_EQ(saves() - savesBefore, 1);
    EXPECT_EQ(fetches() - fetchesBefore, 1);
}

TEST_F(VelmoCloudSyncTest, AFailedExchangeKeepsTheWorkspaceAndTheAgreementAsTheyWere)
{
    using Operation = FaultyFileSystem::Operation;
    const struct {
        const char* name;
        // Chooses the direction under test: true leads towards an installation, false leaves a
        // local edit to upload.
        bool cloudChanged;
        std::function<void(CloudComputer&)> arrange;
        Code code;
        bool needsResolution;
    } cases[] = {
        {"the fetch fails", false, [&](CloudComputer&) { backend.fault = FakeCloudBackend::Fault::serverError; },
         Code::unavailable, false},
        {"the row moved on before the upload", false,
         [&](CloudComputer&) {
             // A successful answer with an empty list means that no row matched the expected
             // revision, which the controller has to treat as a conflict although the request
             // itself went through.
             backend.http.script(QString::fromLatin1(FakeCloudBackend::savePath), FakeHttpResponse::json(200, "[]"));
         },
         Code::conflict, true},
        {"the backup cannot be written", true,
         [](CloudComputer& c) {
             // Without a backup there must be no installation, so the titles compared below still
             // lack the remote task.
             c.cloudFiles.failOn(Operation::writeAtomically, QStringLiteral("before-cloud-update"));
         },
         Code::storage, false},
        {"the cloud copy is no valid snapshot", true,
         [&](CloudComputer&) { backend.fault = FakeCloudBackend::Fault::badPayload; }, Code::invalidData, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.fault.reset();
        FakeCloudBackend::User user;
        auto computer = boundComputer(QStringLiteral("failure%1").arg(index++), user);
        if (c.cloudChanged)
            changeOnAnotherComputer(user.id);
        else
            computer->store->tasks().add({QStringLiteral("Local")});
        const QStringList titles = computer->taskTitles();
        const VelmoCloudLocalState agreed = computer->readLocalState();
        c.arrange(*computer);
        computer->sync();
        EXPECT_EQ(computer->controller->status(), VelmoCloudError::message(c.code));
        EXPECT_EQ(computer->controller->needsResolution(), c.needsResolution);
        EXPECT_FALSE(computer->controller->requiresSignIn());
        EXPECT_FALSE(computer->controller->busy());
        EXPECT_EQ(computer->taskTitles(), titles);
        // Compares the whole state, fingerprint included: a failed run that moved the baseline
        // would hide the pending edit from the next one.
        EXPECT_EQ(computer->readLocalState(), agreed);
    }
    backend.fault.reset();

    // The agreement stays in memory when its file cannot be written, and the next run builds on it.
    FakeCloudBackend::User user;
    auto computer = boundComputer(QStringLiteral("state"), user);
    computer->store->tasks().add({QStringLiteral("Local")});
    computer->cloudFiles.failOn(Operation::writeAtomically, QStringLiteral("sync-state"));
    // The upload succeeds and only then does writing the agreement fail, so the row is at 2 while
    // the file still says 1.
    computer->sync();
    EXPECT_EQ(computer->controller->status(), VelmoCloudError::message(Code::storage));
    EXPECT_EQ(computer->readLocalState().revision, 1);
    computer->cloudFiles.heal();
    const int savesBefore = saves();
    computer->sync();
    // No second save, because the run uses revision 2 from memory. Going by the file, it would see
    // a newer row next to a local edit and report a conflict.
    EXPECT_EQ(saves(), savesBefore);
    EXPECT_EQ(computer->controller->status(), syncedText);
    EXPECT_EQ(computer->readLocalState().revision, 2);
}

TEST_F(VelmoCloudSyncTest, AStoreThatCannotSaveKeepsTheNetworkOut)
{
    const FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("someone@example.com")};
    const QString folder = temp.path() + QStringLiteral("/recovery");
    QDir().mkpath(folder);
    QFile state(folder + QStringLiteral("/state.json"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("{ not a workspace");
    // Closing flushes the text to disk before the store below tries to read it.
    state.close();
    CloudComputer computer(folder, clock, scheduler, backend);
    ASSERT_TRUE(computer.store->recoveryRequired());
    computer.keepSession(computer.newSession(user));
    // Session, account and switch are all in order, which leaves the unreadable workspace as the
    // one obstacle to a run.
    computer.writeLocalState({user.id, true, 1, QString(64, QLatin1Char('0')), {}});
    computer.makeController();
    // The second pass shows that the storage error is reported anew and does not open the way to
    // the network.
    for (int run = 0; run < 2; ++run) {
        computer.sync();
        EXPECT_EQ(computer.controller->status(), VelmoCloudError::message(Code::storage));
    }
    EXPECT_TRUE(backend.http.requests().isEmpty());
    EXPECT_FALSE(computer.controller->needsResolution());
}

TEST_F(VelmoCloudSyncTest, TwoComputersOnOneAccountConvergeWithinTwoChecks)
{
    FakeCloudBackend::User user;
    auto first = boundComputer(QStringLiteral("first"), user);
    // The second computer holds the account's copy as it stands and agrees with the row.
    CloudComputer second(temp.path() + QStringLiteral("/second"), clock, scheduler, backend);
    ASSERT_TRUE(second.store->installSyncedWorkspace(checkpoint(*first->store).workspace, false, false));
    second.bind(user, false);
    second.makeController();
    ASSERT_TRUE(first->controller->enabled() && second.controller->enabled());

    const auto check = [&] {
        // Counted before time moves, as both controllers may fetch as soon as it does. Waiting for
        // two more fetches comes before waiting for idle, since neither may be busy yet right
        // after the advance.
        const int before = fetches();
        scheduler.advance(VelmoCloudController::checkInterval);
        ASSERT_TRUE(backend.http.waitForCount(QString::fromLatin1(FakeCloudBackend::workspacesPath), before + 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first->controller->busy() && !second.controller->busy(); }));
    };
    first->controller->start();
    second.controller->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fetches() == 2 && !first->controller->busy() && !second.controller->busy(); }));

    first->store->tasks().add({QStringLiteral("From the first")});
    // Two checks, because the order within one is open: the second computer may fetch before the
    // first has uploaded. By the next check the new revision is there for it to install.
    check();
    check();
    EXPECT_TRUE(second.taskTitles().contains(QStringLiteral("From the first")));
    EXPECT_EQ(checkpoint(*first->store), checkpoint(*second.store));
    EXPECT_FALSE(first->controller->needsResolution() || second.controller->needsResolution());
}
