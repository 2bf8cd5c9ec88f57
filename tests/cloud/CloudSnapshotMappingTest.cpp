/*
 * Takes cloud snapshots from an AppStore and installs them into one, checking memory, the state
 * file and the errors thrown. SetUp() builds two workspaces: current, which storeWithCurrent()
 * writes to disk and loads, and incoming, the cloud's side. They share one task and one note, so a
 * test can tell what was replaced from what was carried over. apply() installs a snapshot into the
 * fixture's store and returns the error code, so a store has to be made before it is called.
 */
#include "StoreFixture.h"
#include "WorkspaceSamples.h"

#include "cloud/CloudSnapshotMapping.h"
#include "cloud/VelmoCloudError.h"
#include "common/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

using Code = VelmoCloudError::Code;

class CloudSnapshotMappingTest : public StoreFixture {
protected:
    SampleWorkspace current;
    VelmoCloudSnapshot incoming;

    // Fills memory only. A test can still change current before storeWithCurrent() writes it, and
    // incoming before apply().
    void SetUp() override
    {
        current.tasks = {sampleTask(QStringLiteral("Write report")), sampleTask(QStringLiteral("Call Ada"))};
        current.completedTasks = {sampleCompletedTask(QStringLiteral("Book flights"))};
        current.notes = {sampleNote(QStringLiteral("Ideas")), sampleNote(QStringLiteral("Plans"))};
        current.deletedItems = {deletedNote(sampleNote(QStringLiteral("Old")))};
        current.clips = {sampleClip(QStringLiteral("copied"))};
        // Ideas and the writing text have no place in the checked snapshot; after an install they
        // must be empty.
        current.ideas = {Idea{QUuid::createUuid(), QStringLiteral("legacy idea"), Date(sampleTime)}};
        current.writingText = QStringLiteral("legacy text");
        // The selected note is the second one, which incoming lacks, so an install has to pick
        // another selection.
        current.selectedNoteID = current.notes[1].id;
        current.pinnedTaskID = current.tasks[1].id;

        // The cloud's workspace: the first task under its own time, new notes and items.
        incoming.workspace.tasks = {current.tasks[0], sampleTask(QStringLiteral("Cloud task"))};
        // Differs from the 60 seconds counted locally, which shows whose time survived.
        incoming.workspace.tasks[0].accumulatedTime = 100;
        incoming.workspace.completedTasks = {sampleCompletedTask(QStringLiteral("Cloud done"))};
        incoming.workspace.notes = {sampleNote(QStringLiteral("Cloud note")), current.notes[0]};
        incoming.workspace.pinnedTaskID = incoming.workspace.tasks[1].id;
        incoming.workspace.secondPinnedTaskID = incoming.workspace.tasks[0].id;
        incoming.workspace.taskPinEnabled = false;
        incoming.workspace.deletedItems = {deletedTask(sampleTask(QStringLiteral("Cloud deleted")))};
    }

    // Writes the file before the store is made, as the store loads it. Calling this again starts
    // over from the same state, which the loop over running tasks relies on.
    AppStore& storeWithCurrent()
    {
        writeState(current.state());
        return makeStore();
    }

    // Empty means the install succeeded. Only VelmoCloudError is caught; any other exception
    // leaves the helper and fails the test.
    std::optional<Code> apply(const VelmoCloudSnapshot& snapshot, bool resetDrafts, bool preserveRunningTask)
    {
        try {
            applyCloudSnapshot(*store, snapshot, resetDrafts, preserveRunningTask);
        } catch (const VelmoCloudError& e) {
            return e.code();
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(CloudSnapshotMappingTest, SnapshotHoldsTheSyncedPartOfTheWorkspace)
{
    current.secondPinnedTaskID = current.tasks[0].id;
    AppStore& s = storeWithCurrent();
    // The switch lives in the settings, not with the tasks, yet it travels in the snapshot's
    // workspace.
    s.settings().update([](Settings& settings) { settings.taskPinEnabled = false; });

    const VelmoCloudSnapshot snapshot = cloudSnapshot(s);
    EXPECT_EQ(snapshot.version, 1);
    EXPECT_EQ(snapshot.workspace.tasks, current.tasks);
    EXPECT_EQ(snapshot.workspace.completedTasks, current.completedTasks);
    EXPECT_EQ(snapshot.workspace.notes, current.notes);
    EXPECT_EQ(snapshot.workspace.deletedItems, current.deletedItems);
    EXPECT_EQ(snapshot.workspace.pinnedTaskID, current.tasks[1].id);
    EXPECT_EQ(snapshot.workspace.secondPinnedTaskID, current.tasks[0].id);
    EXPECT_FALSE(snapshot.workspace.taskPinEnabled);
    EXPECT_NO_THROW(snapshot.validate());
}

TEST_F(CloudSnapshotMappingTest, InstallReplacesTheSyncedPartAndKeepsClipsAndSettings)
{
    AppStore& s = storeWithCurrent();
    // The snapshot has no idle minutes, so this value must survive, while taskPinEnabled in the
    // same settings is replaced.
    s.settings().update([](Settings& settings) { settings.idleMinutes = 9; });
    s.save();
    const std::vector<Clip> clips = s.clips().list();
    std::vector<bool> loadingSeen;
    // Notes the loading flag at each change signal, since it is off again by the time the install
    // returns.
    QObject::connect(&s.tasks(), &TaskStore::changed, [&] { loadingSeen.push_back(s.isLoading()); });

    EXPECT_EQ(apply(incoming, false, false), std::nullopt);
    EXPECT_EQ(s.tasks().list(), incoming.workspace.tasks);
    EXPECT_EQ(s.history().list(), incoming.workspace.completedTasks);
    EXPECT_EQ(s.notes().list(), incoming.workspace.notes);
    EXPECT_EQ(s.deletedItems(), incoming.workspace.deletedItems);
    EXPECT_EQ(s.tasks().pinnedID(), incoming.workspace.pinnedTaskID);
    EXPECT_EQ(s.tasks().secondPinnedID(), incoming.workspace.secondPinnedTaskID);
    EXPECT_FALSE(s.settings().current().taskPinEnabled);
    EXPECT_EQ(s.settings().current().idleMinutes, 9);
    EXPECT_EQ(s.clips().list(), clips);
    EXPECT_TRUE(s.tasks().ideas().empty());
    EXPECT_TRUE(s.notes().writingText().isEmpty());
    EXPECT_EQ(s.notes().selectedID(), incoming.workspace.notes[0].id)
        << "the selected note is gone; the first note is selected";

    ASSERT_FALSE(loadingSeen.empty());
    EXPECT_TRUE(loadingSeen.back()) << "the replacement happens while loading";
    EXPECT_FALSE(s.isLoading());
    // The install writes the state itself before it returns, so the file can be read at once
    // below.
    EXPECT_FALSE(s.hasPendingSave());
    const Json state = readState();
    EXPECT_EQ(state["tasks"].size(), 2u);
    EXPECT_EQ(state["ideas"].size(), 0u);
    EXPECT_EQ(state["settings"]["taskPinEnabled"], false);

    // Taking a snapshot again gives back the very same bytes.
    EXPECT_EQ(cloudSnapshot(s).encoded(), incoming.encoded());
    // Comparing bytes and fingerprint covers the order of the lists too. A store that was just
    // installed must not look different from the cloud.
    EXPECT_EQ(cloudSnapshot(s).fingerprint(), incoming.fingerprint());
}

// Three installs run on one store, each starting from the selection the one before left: kept,
// then none, then the first note.
TEST_F(CloudSnapshotMappingTest, SelectionFollowsTheNewNotes)
{
    AppStore& s = storeWithCurrent();
    // Added at the end, behind two other notes, so keeping the selection cannot be confused with
    // falling back to the first note.
    incoming.workspace.notes.push_back(current.notes[1]);
    ASSERT_EQ(apply(incoming, false, false), std::nullopt);
    EXPECT_EQ(s.notes().selectedID(), current.notes[1].id) << "a selected note that is still there stays selected";

    incoming.workspace.notes.clear();
    ASSERT_EQ(apply(incoming, false, false), std::nullopt);
    EXPECT_EQ(s.notes().selectedID(), std::nullopt);

    incoming.workspace.notes = {current.notes[0]};
    ASSERT_EQ(apply(incoming, false, false), std::nullopt);
    EXPECT_EQ(s.notes().selectedID(), current.notes[0].id) << "no selection becomes the first note";
}

TEST_F(CloudSnapshotMappingTest, ResetDraftsClearsDraftsAndTellsThePanes)
{
    AppStore& s = storeWithCurrent();
    const auto fillDrafts = [&] {
        s.updateWorkspace([](SavedWorkspace& w) {
            w.taskDraft = QStringLiteral("task draft");
            w.quickCaptureDraft = QStringLiteral("capture");
            w.noteSearch = QStringLiteral("note search");
            w.taskSearch = QStringLiteral("task search");
            w.historySearch = QStringLiteral("history search");
            w.quickCaptureNote = true;
            w.noteTaskReview = SavedNoteTaskReview{QUuid::createUuid(), QStringLiteral("Note"), {}, true};
            w.notePositions.insert(QStringLiteral("note"), SavedNotePosition{QStringLiteral("body"), {}, {}});
            // From here on the fields must survive a reset: the clipboard search goes with the
            // clips, which an install leaves alone, and the rest is the window's layout.
            w.clipboardSearch = QStringLiteral("clipboard search");
            w.section = QStringLiteral("notes");
            w.dashboardWidth = 900;
            w.scrollPositions.insert(QStringLiteral("tasks"), 120);
        });
    };
    fillDrafts();
    const SavedWorkspace filled = s.workspace();
    std::vector<std::pair<QString, QObject*>> posted;
    const auto connection =
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         [&](const QString& name, QObject* sender) { posted.emplace_back(name, sender); });

    ASSERT_EQ(apply(incoming, false, false), std::nullopt);
    EXPECT_EQ(s.workspace(), filled) << "drafts stay without resetDrafts";
    EXPECT_TRUE(posted.empty());

    ASSERT_EQ(apply(incoming, true, false), std::nullopt);
    // The lambda writes to a local vector, while the default center is shared and outlives this
    // test.
    QObject::disconnect(connection);
    // Starts from the filled workspace, so the comparison also catches a field that was cleared
    // without need.
    SavedWorkspace expected = filled;
    expected.taskDraft.clear();
    expected.quickCaptureDraft.clear();
    expected.noteSearch.clear();
    expected.taskSearch.clear();
    expected.historySearch.clear();
    expected.quickCaptureNote = false;
    expected.noteTaskReview.reset();
    expected.notePositions.clear();
    EXPECT_EQ(s.workspace(), expected);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, QStringLiteral("VelmoWorkspaceReplaced"));
    EXPECT_EQ(posted[0].second, &s);
}

// A kept task takes the larger of the local and the cloud time. Locally that is 60 + 100 = 160, so
// a cloud time of 100 gives 160 and one of 500 gives 500. A task that is not kept takes the
// cloud's time, even if that is smaller.
TEST_F(CloudSnapshotMappingTest, RunningTaskIsKeptOnlyWhenAskedAndStillThere)
{
    struct Case {
        const char* name;
        bool preserve;
        bool inSnapshot;
        double snapshotTime;
        bool keepsRunning;
        double expectedTime;
        // One write comes from the install; stopping the timer first adds the second.
        int stateWrites; // a stopped timer saves the workspace before it is replaced
    };
    const Case cases[] = {
        {"kept, local time larger", true, true, 100, true, 160, 1},
        {"kept, cloud time larger", true, true, 500, true, 500, 1},
        {"kept, times equal", true, true, 160, true, 160, 1},
        {"not in the snapshot", true, false, 0, false, 0, 2},
        {"not asked to keep it", false, true, 100, false, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStore& s = storeWithCurrent();
        s.tasks().start(current.tasks[0].id);
        clock.advance(100); // 60 s counted before, 100 s running now
        VelmoCloudSnapshot snapshot = incoming;
        snapshot.workspace.tasks[0].accumulatedTime = c.snapshotTime;
        if (!c.inSnapshot) {
            snapshot.workspace.tasks.erase(snapshot.workspace.tasks.begin());
            // The second pin names the task just removed. A pin without its open task makes a
            // snapshot invalid, as InvalidSnapshotChangesNothing shows for the first pin.
            snapshot.workspace.secondPinnedTaskID.reset();
        }
        // Drops the writes made while preparing the store, so only those of the install are
        // counted.
        files.clearLog();

        ASSERT_EQ(apply(snapshot, false, c.preserve), std::nullopt);
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), c.stateWrites);
        EXPECT_EQ(s.tasks().isRunning(), c.keepsRunning);
        if (c.keepsRunning) {
            EXPECT_EQ(s.tasks().activeID(), current.tasks[0].id);
            EXPECT_EQ(s.tasks().list()[0].accumulatedTime, c.expectedTime);
            clock.advance(10);
            s.tasks().pause();
            // The install has already counted the 100 seconds, so the timer must start afresh from
            // there: 160 + 10 = 170. With the old start time they would count twice and give 270.
            EXPECT_EQ(s.tasks().list()[0].accumulatedTime, c.expectedTime + 10) << "the timer runs on from the install";
        } else {
            EXPECT_EQ(s.tasks().activeID(), std::nullopt);
            if (c.inSnapshot) {
                EXPECT_EQ(s.tasks().list()[0].accumulatedTime, c.expectedTime);
                // Ten more seconds and a save must leave the total at the cloud's 100.
                clock.advance(10);
                s.save();
                EXPECT_EQ(s.tasks().list()[0].accumulatedTime, c.expectedTime) << "nothing counts on";
            }
        }
    }
}

TEST_F(CloudSnapshotMappingTest, InvalidSnapshotChangesNothing)
{
    AppStore& s = storeWithCurrent();
    // A completed task cannot be pinned, which makes the whole snapshot invalid.
    incoming.workspace.pinnedTaskID = incoming.workspace.completedTasks[0].id;
    files.clearLog();
    EXPECT_EQ(apply(incoming, true, false), Code::invalidData);
    EXPECT_EQ(s.tasks().list(), current.tasks);
    // A successful install empties the ideas, so the one still here shows that the check comes
    // before the first change.
    EXPECT_EQ(s.tasks().ideas().size(), 1u);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
}

TEST_F(CloudSnapshotMappingTest, StorageFailureIsThrownAfterTheWorkspaceWasReplaced)
{
    AppStore& s = storeWithCurrent();
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("state.json"));
    // Unlike invalidData, this code does not mean that nothing happened: memory already holds the
    // cloud's workspace and only the file is behind.
    EXPECT_EQ(apply(incoming, false, false), Code::storage);
    EXPECT_EQ(s.tasks().list(), incoming.workspace.tasks);
    EXPECT_EQ(s.lastError(), AppStore::saveFailedMessage);
}

TEST_F(CloudSnapshotMappingTest, InRecoveryModeTheInstallChangesMemoryWritesNothingAndThrows)
{
    // A state file that cannot be parsed puts the store into recovery mode when it loads.
    writeState(QByteArray("{ not a state"));
    AppStore& s = makeStore();
    ASSERT_TRUE(s.recoveryRequired());
    EXPECT_EQ(apply(incoming, false, false), Code::storage);
    EXPECT_EQ(s.tasks().list(), incoming.workspace.tasks);
    // The damaged file must stay byte for byte as it was, or its content could no longer be
    // recovered.
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), QByteArray("{ not a state"));
    EXPECT_EQ(s.lastError(), AppStore::recoveryMessage);
}

TEST_F(CloudSnapshotMappingTest, CheckpointSavesFirstAndTakesNoSnapshotWhenTheSaveFailed)
{
    AppStore& s = storeWithCurrent();
    files.clearLog();
    const VelmoCloudSnapshot taken = checkpoint(s);
    EXPECT_EQ(taken, cloudSnapshot(s));
    // The write is done by the time checkpoint() returns, so the snapshot matches what is on disk.
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);

    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("state.json"));
    EXPECT_THROW(
        {
            try {
                checkpoint(s);
            } catch (const VelmoCloudError& e) {
                EXPECT_EQ(e.code(), Code::storage);
                // Thrown on so that EXPECT_THROW sees it. The inner catch is there because
                // EXPECT_THROW checks the type but not the code.
                throw;
            }
        },
        VelmoCloudError);
}
