/*
 * Merges archives into a store and checks what is added, what is skipped and what count comes
 * back. One sample workspace feeds both sides: storeWithCurrent() writes it as the state file and
 * loads it, archiveOfCurrent() copies the same records into an archive, and a test then alters the
 * archive to create its conflict. Added tasks, notes and deleted items go after the current ones,
 * while clips are sorted by time. The last two tests start from an unreadable state file, where a
 * successful import also ends recovery mode.
 */
#include "StoreFixture.h"
#include "WorkspaceSamples.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace velmo;
using namespace velmo::test;

namespace {

class AppStoreImportTest : public StoreFixture {
protected:
    SampleWorkspace current;

    void SetUp() override
    {
        // 2 open tasks, 1 completed, 2 notes, 1 deleted item and 2 clips make 8 records, the count
        // expected when all of them enter an empty workspace. Another record here would change
        // that 8 and the list positions used below. Clips stand newest first, the order the store
        // keeps.
        current.tasks = {sampleTask(QStringLiteral("Write report")), sampleTask(QStringLiteral("Call Ada"))};
        current.completedTasks = {sampleCompletedTask(QStringLiteral("Book flights"))};
        current.notes = {sampleNote(QStringLiteral("Ideas")),
                         sampleNote(QStringLiteral("Plans"), QStringLiteral("v1"))};
        current.deletedItems = {deletedNote(sampleNote(QStringLiteral("Old")))};
        current.clips = {sampleClip(QStringLiteral("newer"), sampleTime + 20),
                         sampleClip(QStringLiteral("older"), sampleTime)};
        current.selectedNoteID = current.notes[0].id;
    }

    AppStore& storeWithCurrent()
    {
        writeState(current.state());
        return makeStore();
    }

    // An archive holding exactly the current workspace.
    VelmoArchive archiveOfCurrent() const
    {
        VelmoArchive a;
        a.createdAt = clock.now();
        a.tasks = current.tasks;
        a.completedTasks = current.completedTasks;
        a.notes = current.notes;
        a.deletedItems = current.deletedItems;
        // An archive's clips are optional. Tests about other records reset them, which leaves
        // clips out of the merge and out of the count.
        a.clips = current.clips;
        return a;
    }

    QStringList unreadableCopies() const
    {
        return QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*.json")}, QDir::Files);
    }
};

} // namespace

TEST_F(AppStoreImportTest, ImportingAFreshExportAddsNothing)
{
    AppStore& s = storeWithCurrent();
    const QString file = temp.path() + QStringLiteral("/export.json");
    s.exportArchive(file, true);
    const auto tasks = s.tasks().list();
    const auto notes = s.notes().list();
    const auto clips = s.clips().list();

    EXPECT_EQ(s.importArchive(AppStore::readArchive(file)), 0);
    EXPECT_EQ(s.tasks().list(), tasks);
    EXPECT_EQ(s.notes().list(), notes);
    EXPECT_EQ(s.clips().list(), clips);
    EXPECT_EQ(s.deletedItems(), current.deletedItems);
}

TEST_F(AppStoreImportTest, ARunningTaskSettledByTheImportComesBackAsACopy)
{
    AppStore& s = storeWithCurrent();
    // The sample task carries 60 seconds. The export 30 seconds into the run stores 90, and the
    // import 30 seconds later first settles the live task to 120. Same identifier, different
    // content: the archived 90 comes back as a copy under a new identifier.
    s.tasks().start(current.tasks[0].id);
    clock.advance(30);
    const QString file = temp.path() + QStringLiteral("/export.json");
    s.exportArchive(file, false);
    clock.advance(30);

    EXPECT_EQ(s.importArchive(AppStore::readArchive(file)), 1);
    ASSERT_EQ(s.tasks().list().size(), 3u);
    EXPECT_EQ(s.tasks().list()[0].accumulatedTime, 60 + 60) << "the import saved first, settling the running time";
    EXPECT_EQ(s.tasks().list()[2].title, QStringLiteral("Write report (recovered)"));
    EXPECT_EQ(s.tasks().list()[2].accumulatedTime, 60 + 30);
    EXPECT_NE(s.tasks().list()[2].id, current.tasks[0].id);
    EXPECT_TRUE(s.tasks().isRunning()) << "the timer is not the import's business";
}

TEST_F(AppStoreImportTest, ConflictingNotesArriveAsRecoveredCopiesThatTheirTasksFollow)
{
    AppStore& s = storeWithCurrent();
    VelmoArchive a = archiveOfCurrent();
    a.clips.reset();
    // The archived "Plans" note is an older version, untitled, whose first line is a word.
    a.notes[1].title.clear();
    // Without a title, the copy is named after the first line that has text, trimmed: the empty
    // line and the spaces are passed over and "Holiday" gets the suffix. The body itself stays as
    // archived.
    a.notes[1].body = QStringLiteral("\n  Holiday  \nsecond line");
    const QUuid plansID = a.notes[1].id;
    // New tasks drafted from the conflicting note and from an identical note.
    FocusTask fromPlans = sampleTask(QStringLiteral("Pack"));
    // The archived version of this note gets a new identifier, so the task's link must be
    // rewritten to the copy. Left alone, it would lead to the current note, whose text is
    // different.
    fromPlans.sourceNoteID = plansID;
    FocusTask fromIdeas = sampleCompletedTask(QStringLiteral("Sketch"));
    // This note is identical on both sides and gets no copy, so the link must stay untouched;
    // comparing the whole task below covers that.
    fromIdeas.sourceNoteID = a.notes[0].id;
    a.tasks.push_back(fromPlans);
    a.completedTasks.push_back(fromIdeas);

    EXPECT_EQ(s.importArchive(a), 3);
    ASSERT_EQ(s.notes().list().size(), 3u);
    EXPECT_EQ(s.notes().list()[1], current.notes[1]) << "the current note stays as it is";
    const Note& copy = s.notes().list()[2];
    EXPECT_EQ(copy.title, QStringLiteral("Holiday (recovered)"));
    EXPECT_EQ(copy.body, a.notes[1].body);
    EXPECT_NE(copy.id, plansID);

    ASSERT_EQ(s.tasks().list().size(), 3u);
    EXPECT_EQ(s.tasks().list()[2].id, fromPlans.id);
    EXPECT_EQ(s.tasks().list()[2].sourceNoteID, copy.id);
    ASSERT_EQ(s.history().list().size(), 2u);
    EXPECT_EQ(s.history().list()[1], fromIdeas);

    // Every import of the same archive adds its own copy; copies are not compared.
    a.tasks.pop_back();
    // With the two extra tasks out of the archive, the note conflict is the one difference left,
    // so the count is 1.
    a.completedTasks.pop_back();
    EXPECT_EQ(s.importArchive(a), 1);
    ASSERT_EQ(s.notes().list().size(), 4u);
    EXPECT_EQ(s.notes().list()[3].title, QStringLiteral("Holiday (recovered)"));
    EXPECT_NE(s.notes().list()[3].id, copy.id);
}

TEST_F(AppStoreImportTest, TasksAreComparedAcrossBothListsAndCopiedWithTheirStoredTitle)
{
    AppStore& s = storeWithCurrent();
    VelmoArchive a = archiveOfCurrent();
    a.clips.reset();
    // Open in the archive, completed here: an open copy even though every field is equal.
    a.tasks.push_back(current.completedTasks[0]);
    // Same identifier, changed content; the title keeps its spaces.
    a.completedTasks[0].title = QStringLiteral(" Book flights ");
    // Unknown tasks go to the list they came from.
    const FocusTask newOpen = sampleTask(QStringLiteral("New open"));
    const FocusTask newDone = sampleCompletedTask(QStringLiteral("New done"));
    a.tasks.push_back(newOpen);
    a.completedTasks.push_back(newDone);

    // Copies of the reopened "Book flights" and of its changed completed version, plus newOpen and
    // newDone, make 4. They are appended in archive order, so the open list grows from 2 to 4 and
    // the history from 1 to 3.
    EXPECT_EQ(s.importArchive(a), 4);
    ASSERT_EQ(s.tasks().list().size(), 4u);
    EXPECT_EQ(s.tasks().list()[2].title, QStringLiteral("Book flights (recovered)"));
    EXPECT_NE(s.tasks().list()[2].id, current.completedTasks[0].id);
    EXPECT_EQ(s.tasks().list()[2].completions, current.completedTasks[0].completions);
    EXPECT_EQ(s.tasks().list()[3], newOpen);
    ASSERT_EQ(s.history().list().size(), 3u);
    EXPECT_EQ(s.history().list()[0], current.completedTasks[0]);
    EXPECT_EQ(s.history().list()[1].title, QStringLiteral(" Book flights  (recovered)"));
    EXPECT_EQ(s.history().list()[2], newDone);
}

TEST_F(AppStoreImportTest, DeletedItemsAreAddedOnlyWhenNothingHoldsTheirIdentifier)
{
    AppStore& s = storeWithCurrent();
    VelmoArchive a = archiveOfCurrent();
    a.clips.reset();
    const RecoveredItem liveTask = deletedTask(current.tasks[1]);
    const RecoveredItem liveNote = deletedNote(current.notes[0]);
    // A task in the completed list does not keep its deleted item out, whereas the open task and
    // the live note above block theirs. Together with unknown that makes 2 added.
    const RecoveredItem completedOnly = deletedTask(current.completedTasks[0]);
    const RecoveredItem unknown = deletedNote(sampleNote(QStringLiteral("Gone")));
    a.deletedItems = {current.deletedItems[0], liveTask, liveNote, completedOnly, unknown};

    EXPECT_EQ(s.importArchive(a), 2);
    ASSERT_EQ(s.deletedItems().size(), 3u);
    EXPECT_EQ(s.deletedItems()[0], current.deletedItems[0]);
    EXPECT_EQ(s.deletedItems()[1], completedOnly);
    EXPECT_EQ(s.deletedItems()[2], unknown);
}

TEST_F(AppStoreImportTest, ClipsMergeByPayloadAndEndNewestFirst)
{
    AppStore& s = storeWithCurrent();
    VelmoArchive a = archiveOfCurrent();
    a.tasks.clear();
    a.completedTasks.clear();
    a.notes.clear();
    a.deletedItems.clear();
    Clip twin = current.clips[1]; // same payload, other identity, time, source and pin
    twin.id = QUuid::createUuid();
    twin.copiedAt = Date(sampleTime + 99);
    twin.source = QStringLiteral("Browser");
    twin.pinned = true;
    // A new payload under an identifier already in use: the clip is added with a fresh identifier,
    // or two clips would share one.
    Clip takenID = sampleClip(QStringLiteral("fresh text"), sampleTime + 10);
    takenID.id = current.clips[0].id;
    // Kind, image bytes and file links belong to the payload as much as the text does, so this
    // clip and the next two are new although their texts are already there.
    Clip sameTextOtherKind = current.clips[0];
    sameTextOtherKind.id = QUuid::createUuid();
    sameTextOtherKind.kind = ClipKind::link;
    sameTextOtherKind.copiedAt = Date(sampleTime + 30);
    Clip withImage = sampleClip(QStringLiteral("older"), sampleTime - 10);
    withImage.imageData = QByteArray("png");
    Clip withFiles = sampleClip(QStringLiteral("older"), sampleTime - 20);
    withFiles.fileURLs = {QStringLiteral("file:///tmp/a")};
    a.clips = {twin, takenID, sameTextOtherKind, withImage, withFiles, withFiles /* a twin of an added clip */};

    // Of the six, twin and the second withFiles are dropped, the latter because clips are also
    // compared with those just added. The 4 added and the 2 current ones give the six entries
    // below.
    EXPECT_EQ(s.importArchive(a), 4);
    std::vector<QString> texts;
    for (const Clip& c : s.clips().list())
        texts.push_back(c.text + QLatin1Char('@') + QString::number(c.copiedAt.secondsSince1970() - sampleTime));
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("newer@30"), QStringLiteral("newer@20"),
                                           QStringLiteral("fresh text@10"), QStringLiteral("older@0"),
                                           QStringLiteral("older@-10"), QStringLiteral("older@-20")}));
    const auto fresh = std::find_if(s.clips().list().begin(), s.clips().list().end(),
                                    [](const Clip& c) { return c.text == QStringLiteral("fresh text"); });
    EXPECT_NE(fresh->id, current.clips[0].id) << "a taken identifier is replaced";
    EXPECT_EQ(s.clips().list()[1].id, current.clips[0].id);
}

TEST_F(AppStoreImportTest, ClipHistoryIsTrimmedAfterTheMergeButTheCountKeepsTrimmedClips)
{
    AppStore& s = storeWithCurrent();
    VelmoArchive a;
    a.createdAt = clock.now();
    a.clips.emplace();
    // Times run from sampleTime - 1000 to sampleTime - 401, all older than both current clips.
    // After sorting, those two come first and "clip 599" third, and the trim takes the oldest from
    // the other end.
    for (int i = 0; i < 600; ++i)
        a.clips->push_back(sampleClip(QStringLiteral("clip %1").arg(i), sampleTime - 1000 + i));

    EXPECT_EQ(s.importArchive(a), 600);
    ASSERT_EQ(s.clips().list().size(), size_t(AppStore::maximumUnpinnedClips));
    EXPECT_EQ(s.clips().list()[0].text, QStringLiteral("newer"));
    EXPECT_EQ(s.clips().list()[2].text, QStringLiteral("clip 599"));
}

TEST_F(AppStoreImportTest, ImportInRecoveryModePreservesTheUnreadableFileThenWritesTheState)
{
    const QByteArray unreadable = "{\"version\": 6, \"tasks\": [ broken";
    writeState(unreadable);
    // The copy that loading tries to make fails, so the import is the one that makes it.
    files.failOn(FaultyFileSystem::Operation::copyToNewFile, QStringLiteral("state-unreadable-"));
    AppStore& s = makeStore();
    ASSERT_TRUE(s.recoveryRequired());
    ASSERT_TRUE(unreadableCopies().isEmpty());

    // While the copy still cannot be made, nothing changes.
    EXPECT_EQ(s.importArchive(archiveOfCurrent()), 0);
    // The import gives up before merging: without a copy of the unreadable bytes, its final save
    // would overwrite the only ones there are.
    EXPECT_EQ(s.lastError(), AppStore::preserveFailedMessage);
    EXPECT_TRUE(s.recoveryRequired());
    EXPECT_TRUE(s.notes().list().empty());
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), unreadable);

    files.heal();
    EXPECT_EQ(s.importArchive(archiveOfCurrent()), 8);
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_EQ(s.lastError(), std::nullopt);
    EXPECT_EQ(s.notes().selectedID(), current.notes[0].id);

    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(copies[0]), unreadable) << "the copy was made before the state file was replaced";
    const Json state = readState();
    EXPECT_EQ(state["tasks"].size(), 2u);
    EXPECT_EQ(state["notes"].size(), 2u);

    // Later changes are saved again.
    VelmoArchive later;
    later.createdAt = clock.now();
    later.tasks = {sampleTask(QStringLiteral("After"))};
    EXPECT_EQ(s.importArchive(later), 1);
    EXPECT_EQ(readState()["tasks"].size(), 3u);
    EXPECT_EQ(unreadableCopies().size(), 1) << "one copy per run";
}

TEST_F(AppStoreImportTest, RecoveryModeStaysOnWhenTheFinalSaveFails)
{
    writeState(QByteArray("not json"));
    AppStore& s = makeStore();
    ASSERT_TRUE(s.recoveryRequired());
    ASSERT_EQ(unreadableCopies().size(), 1) << "loading kept a copy";

    // Only the last step fails here. The merge has happened in memory and is counted, but the file
    // on disk is still the unreadable one, so recovery mode has to stay on.
    files.failOn(FaultyFileSystem::Operation::writeAtomically, QStringLiteral("state.json"));
    EXPECT_EQ(s.importArchive(archiveOfCurrent()), 8);
    EXPECT_TRUE(s.recoveryRequired());
    EXPECT_EQ(s.lastError(), AppStore::saveFailedMessage);
    EXPECT_EQ(s.tasks().list().size(), 2u) << "the merged workspace stays in memory";
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), QByteArray("not json"));

    files.heal();
    // Nothing is added, as the records are in memory from the failed attempt. The import must save
    // even so, because that save is what ends recovery mode.
    EXPECT_EQ(s.importArchive(archiveOfCurrent()), 0);
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_EQ(unreadableCopies().size(), 1) << "no second copy of the unreadable file";
}
