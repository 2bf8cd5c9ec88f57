/*
 * Drives an AppStore with a hand-advanced scheduler and clock and a file layer that logs writes
 * and can be told to fail, then checks what reaches disk. The usual path is to build a Json state,
 * put it on disk with writeState, load it through makeStore, act on the store, and compare the
 * store's accessors, the file read back or the number of writes. The fixture keeps the store,
 * scheduler, clock and file layer for the whole test, so several table-driven tests reset the
 * store or heal the faults between cases. Where writes are counted after other work,
 * files.clearLog has to run between that work and the action being measured.
 */
#include "SettingsKeyOrder.h"
#include "StoreFixture.h"

#include "common/UuidText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;
using Op = FaultyFileSystem::Operation;

namespace {

// Masks off the file type bits, so a private folder with st_mode 040700 gives 0700, while the
// sticky bit stays visible for the shared folder test. A path that stat cannot reach gives -1,
// which equals none of the expected modes.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

Json taskJson(const QString& id, const QString& title, Json createdAt = 1700000000.0)
{
    return Json{{"id", id.toStdString()},   {"title", title.toStdString()}, {"createdAt", createdAt},
                {"queuedAt", 1700000000.0}, {"accumulatedTime", 12.5},      {"completions", Json::array()}};
}

// The ids contain hex letters, so upper and lower case give different text for the same id.
// Comparing them as QUuid ignores that difference; comparing them as strings does not.
const QString idA = QStringLiteral("0A0A0A0A-0000-4000-8000-00000000000A");
const QString idB = QStringLiteral("0b0b0b0b-0000-4000-8000-00000000000b"); // lower case on purpose
const QString idC = QStringLiteral("0C0C0C0C-0000-4000-8000-00000000000C");

} // namespace

class AppStorePersistenceTest : public StoreFixture {};

TEST_F(AppStorePersistenceTest, FirstStartWritesNothingUntilTheFirstChange)
{
    AppStore& s = makeStore();
    EXPECT_TRUE(s.tasks().list().empty());
    EXPECT_EQ(s.settings().current(), Settings());
    // Loading must not create the data folder. The modes checked further down therefore belong to
    // folders made by the first save.
    EXPECT_FALSE(QFileInfo::exists(dataDir()));

    s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("draft"); });
    // A change only schedules a save. The file appears once the scheduler has moved on by the
    // quarter second of delay.
    EXPECT_FALSE(stateExists());
    scheduler.advance(0.25);
    ASSERT_TRUE(stateExists());
    EXPECT_EQ(modeOf(dataDir()), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("clipboard-images"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("state.json"))), 0600);
    EXPECT_EQ(modeOf(path(QStringLiteral("backups"))), 0700);
    EXPECT_FALSE(s.lastError());
}

TEST_F(AppStorePersistenceTest, ABurstOfChangesGivesOneWriteAQuarterSecondAfterTheLast)
{
    AppStore& s = makeStore();
    files.clearLog();
    s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("a"); });
    scheduler.advance(0.1);
    s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("ab"); });
    // The changes come at 0 and 0.1 s. At 0.34 s only 0.24 s have passed since the second one, so
    // nothing is written yet; at 0.35 s the write is due. A delay counted from the first change
    // would already have written at 0.25 s.
    scheduler.advance(0.24);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
    scheduler.advance(0.01);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
    // A long quiet stretch shows that the delayed save runs once and does not repeat.
    scheduler.advance(10);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
    EXPECT_EQ(readState()["workspace"]["taskDraft"], "ab");
}

// Views write back what they show at start-up and at every turn; the same values must not
// rewrite a large workspace.
TEST_F(AppStorePersistenceTest, InterfaceStateWrittenBackUnchangedSchedulesNoSave)
{
    AppStore& s = makeStore();
    s.updateWorkspace([](SavedWorkspace& w) { w.taskSearch = QStringLiteral("x"); });
    // The first change must be saved before the log is cleared, or its own pending save would make
    // the checks below fail.
    scheduler.advance(1);
    files.clearLog();
    s.updateWorkspace([](SavedWorkspace& w) { w.taskSearch = QStringLiteral("x"); });
    EXPECT_FALSE(s.hasPendingSave());
    scheduler.advance(1);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
}

TEST_F(AppStorePersistenceTest, AnExplicitSaveCancelsThePendingOne)
{
    AppStore& s = makeStore();
    files.clearLog();
    s.updateWorkspace([](SavedWorkspace& w) { w.taskSearch = QStringLiteral("x"); });
    EXPECT_TRUE(s.hasPendingSave());
    s.save();
    EXPECT_FALSE(s.hasPendingSave());
    // One second is well past the save delay. A timer that save() had left running would raise the
    // count to 2.
    scheduler.advance(1);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
}

TEST_F(AppStorePersistenceTest, WrittenStateFileIsCompactWithUpperCaseIdsAndNumericDates)
{
    Json state = emptyState();
    // The lower case id goes in both as a task id and as a reference to it. Both must come out in
    // upper case, or the two would no longer match as text.
    state["tasks"] = Json::array({taskJson(idB, QStringLiteral("Write report"))});
    state["activeTaskID"] = idB.toStdString();
    writeState(state);
    AppStore& s = makeStore();
    s.save();

    const QByteArray bytes = readBytes(QStringLiteral("state.json"));
    EXPECT_FALSE(bytes.contains('\n'));
    // Looks for the space that indented or spaced output puts after a colon. The task title has a
    // space but no colon, so it cannot trigger this check by itself.
    EXPECT_FALSE(bytes.contains(": "));
    const Json written = readState();
    EXPECT_EQ(written["version"], 6);
    EXPECT_EQ(written["tasks"][0]["id"], idB.toUpper().toStdString());
    EXPECT_EQ(written["activeTaskID"], idB.toUpper().toStdString());
    EXPECT_TRUE(written["tasks"][0]["createdAt"].is_number());
    // An empty pin is left out of the file, not written as null.
    EXPECT_FALSE(written.contains("pinnedTaskID"));

    std::vector<std::string> keys;
    // Collects the names in the order they are iterated. Comparing vectors checks the order as
    // well as the presence of the keys, which a comparison of sets would miss.
    for (const auto& item : written["settings"].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, settingsKeyOrder());
}

TEST_F(AppStorePersistenceTest, DatesLoadAsNumbersAndInternetDateTimesButNotAsPlainDays)
{
    struct Case {
        Json createdAt;
        std::optional<double> seconds; // none: the file is unreadable
    };
    // 22:13:20 UTC on that day is 1700000000 seconds after 1970, and .250 adds a quarter second,
    // which a double holds exactly. The Boolean case makes sure that true is not taken for the
    // number 1.
    const Case cases[] = {
        {1700000000.25, 1700000000.25},
        {"2023-11-14T22:13:20.250Z", 1700000000.25},
        {"2023-11-14T22:13:20Z", 1700000000.0},
        {"2023-11-14", std::nullopt},
        {true, std::nullopt},
    };
    for (const Case& c : cases) {
        Json state = emptyState();
        state["tasks"] = Json::array({taskJson(idA, QStringLiteral("Task"), c.createdAt)});
        writeState(state);
        AppStore& s = makeStore();
        SCOPED_TRACE(c.createdAt.dump());
        // One bad date makes the whole file unreadable; the task is not dropped or given another
        // date while the rest loads.
        EXPECT_EQ(s.recoveryRequired(), !c.seconds.has_value());
        if (c.seconds) {
            ASSERT_EQ(s.tasks().list().size(), 1u);
            EXPECT_DOUBLE_EQ(s.tasks().list()[0].createdAt.secondsSince1970(), *c.seconds);
        }
        // The store goes first, then the copy that an unreadable case leaves behind, so that
        // copies do not pile up from case to case.
        store.reset();
        for (const QString& name : QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*")}))
            QFile::remove(path(name));
    }
}

TEST_F(AppStorePersistenceTest, AnyVersionLoadsTheSameWay)
{
    Json state = emptyState();
    // 99 is above the version 6 that a save writes. The loader must neither refuse it nor drop the
    // content, which the task count confirms.
    state["version"] = 99;
    state["tasks"] = Json::array({taskJson(idA, QStringLiteral("Task"))});
    writeState(state);
    AppStore& s = makeStore();
    EXPECT_FALSE(s.recoveryRequired());
    EXPECT_EQ(s.tasks().list().size(), 1u);
}

TEST_F(AppStorePersistenceTest, LegacyIdeasAndWritingTextBecomeNotesAndAreSavedAtOnce)
{
    Json state = emptyState();
    // The missing notes key is what starts the conversion. With the key present, even as an empty
    // list, ideas stay ideas, as the next test shows.
    state.erase("notes");
    state["ideas"] = Json::array({Json{{"id", idA.toStdString()}, {"title", "First idea"}, {"createdAt", 100.0}},
                                  Json{{"id", idB.toStdString()}, {"title", "Second idea"}, {"createdAt", 200.0}}});
    state["writingText"] = "  free writing  ";
    writeState(state);
    AppStore& s = makeStore();

    // The writing text comes first, then the ideas in their old order. Its surrounding spaces are
    // kept, and since it carries no date it gets the current clock time.
    ASSERT_EQ(s.notes().list().size(), 3u);
    EXPECT_EQ(s.notes().list()[0].body, QStringLiteral("  free writing  "));
    EXPECT_EQ(s.notes().list()[0].createdAt, clock.now());
    EXPECT_EQ(s.notes().list()[1].id, QUuid::fromString(idA));
    // An idea's title becomes the note's body and the note's title stays empty. The id is kept,
    // and the idea's creation date also serves as the modification date.
    EXPECT_EQ(s.notes().list()[1].body, QStringLiteral("First idea"));
    EXPECT_EQ(s.notes().list()[1].title, QString());
    EXPECT_EQ(s.notes().list()[1].modifiedAt, Date(100));
    EXPECT_EQ(s.notes().list()[2].body, QStringLiteral("Second idea"));
    EXPECT_TRUE(s.tasks().ideas().empty());
    EXPECT_TRUE(s.notes().writingText().isEmpty());
    EXPECT_EQ(s.notes().selectedID(), s.notes().list()[0].id);

    // Neither save() nor the scheduler has run since loading, so this content can only have been
    // written while the store was being made.
    const Json written = readState();
    EXPECT_EQ(written["notes"].size(), 3u);
    EXPECT_TRUE(written["ideas"].empty());
    EXPECT_EQ(written["writingText"], "");
}

TEST_F(AppStorePersistenceTest, IdeasStayIdeasWhenNotesArePresent)
{
    Json state = emptyState();
    state["ideas"] = Json::array({Json{{"id", idA.toStdString()}, {"title", "Idea"}, {"createdAt", 100.0}}});
    writeState(state);
    files.clearLog();
    AppStore& s = makeStore();
    EXPECT_EQ(s.tasks().ideas().size(), 1u);
    EXPECT_TRUE(s.notes().list().empty());
    EXPECT_FALSE(s.notes().selectedID());
    // Nothing was converted, so loading has no reason to write the file back.
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
}

TEST_F(AppStorePersistenceTest, StaleReferencesAreCleanedUpOnLoad)
{
    // In the first three ids, no value means that the key is left out of the file. In the expected
    // ones, no value means that the slot must be empty after loading.
    struct Case {
        const char* name;
        std::optional<QString> pinned, second, active;
        std::optional<QString> expectPinned, expectSecond, expectActive;
    };
    // A and B are open tasks, C is completed.
    const Case cases[] = {
        {"primary names a missing task, second an open one: second moves up",
         QStringLiteral("D0D0D0D0-0000-4000-8000-00000000000D"),
         idB,
         {},
         idB,
         {},
         {}},
        {"both slots name the same task", idA, idA, {}, idA, {}, {}},
        {"active names a completed task", {}, {}, idC, {}, {}, {}},
        {"pins name a completed task", idC, idA, idA, idA, {}, idA},
        {"all valid", idA, idB, idB, idA, idB, idB},
    };
    // In the case with pins C and A, C is completed and loses the primary slot. A then moves up
    // from the second slot, which leaves that one empty, while A also stays the active task.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json state = emptyState();
        state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A")), taskJson(idB, QStringLiteral("B"))});
        state["completedTasks"] = Json::array({taskJson(idC, QStringLiteral("C"))});
        if (c.pinned)
            state["pinnedTaskID"] = c.pinned->toStdString();
        if (c.second)
            state["secondPinnedTaskID"] = c.second->toStdString();
        if (c.active)
            state["activeTaskID"] = c.active->toStdString();
        writeState(state);
        AppStore& s = makeStore();
        // Converts to QUuid before comparing, so the lower case spelling of idB makes no
        // difference.
        const auto id = [](const std::optional<QString>& text) {
            return text ? std::optional(QUuid::fromString(*text)) : std::nullopt;
        };
        EXPECT_EQ(s.tasks().pinnedID(), id(c.expectPinned));
        EXPECT_EQ(s.tasks().secondPinnedID(), id(c.expectSecond));
        EXPECT_EQ(s.tasks().activeID(), id(c.expectActive));
        // A valid active task is still active after loading, but its timer is not running.
        EXPECT_FALSE(s.tasks().isRunning());
    }
}

TEST_F(AppStorePersistenceTest, AStaleNoteSelectionSelectsTheFirstNote)
{
    Json state = emptyState();
    const Json note{{"id", idA.toStdString()}, {"title", "N"}, {"body", ""}, {"createdAt", 1.0}, {"modifiedAt", 1.0}};
    state["notes"] = Json::array({note});
    // This id names no note in the list, so the selection must fall back to the one note there is.
    state["selectedNoteID"] = idC.toStdString();
    writeState(state);
    EXPECT_EQ(makeStore().notes().selectedID(), QUuid::fromString(idA));
}

TEST_F(AppStorePersistenceTest, ARunningTaskDoesNotResumeAfterARestart)
{
    Json state = emptyState();
    state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A"))});
    writeState(state);
    // The argument is the checkpoint interval in seconds, so the 12 seconds below contain
    // checkpoints at 5 and 10.
    AppStore& s = makeStore(5);
    s.tasks().start(QUuid::fromString(idA));
    ASSERT_TRUE(s.tasks().isRunning());
    scheduler.advance(12);
    // The checkpoint at 5 and 10 s wrote the banked time.
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), 12.5 + 10);

    // The two seconds after the last checkpoint never reached the file. The new store therefore
    // starts from 22.5 and not 24.5, with the task active but stopped.
    AppStore& again = makeStore(5);
    EXPECT_FALSE(again.tasks().isRunning());
    EXPECT_EQ(again.tasks().activeID(), QUuid::fromString(idA));
    EXPECT_DOUBLE_EQ(again.tasks().list()[0].accumulatedTime, 12.5 + 10);
}

TEST_F(AppStorePersistenceTest, AQuitRewritesOnlyWhatNoLongerHoldsTheWorkspace)
{
    struct Case {
        const char* name;
        std::function<void(AppStore&)> before; // between loading and the quit
        // Both numbers count the writes of the first saveForQuit alone, because the log is cleared
        // after the case's own changes.
        int stateWrites;
        int backupWrites;
    };
    // A quit writes the day's backup only after a change of what a backup holds (tasks,
    // completed tasks, notes, recently deleted items): without one, the backups already hold
    // what they would hold.
    const Case cases[] = {
        {"nothing changed: both files are kept", [](AppStore&) {}, 0, 0},
        {"a view wrote back the values it showed",
         [](AppStore& s) { s.updateWorkspace([](SavedWorkspace& w) { w.section = QStringLiteral("tasks"); }); }, 0, 0},
        {"a setting changed",
         [](AppStore& s) { s.settings().update([](Settings& t) { t.showLabels = !t.showLabels; }); }, 1, 0},
        {"a task ran",
         [this](AppStore& s) {
             // Running time changes the task itself, which the state file and a backup both hold,
             // so both have to be written.
             s.tasks().start(QUuid::fromString(idA));
             clock.advance(30);
         },
         1, 1},
        {"the state file was removed meanwhile",
         [this](AppStore&) { QFile::remove(path(QStringLiteral("state.json"))); }, 1, 0},
        {"the state file was replaced by a shorter one meanwhile", [this](AppStore&) { writeState(emptyState()); }, 1,
         0},
        {"saved since loading, and the backup written then",
         [](AppStore& s) {
             s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("draft"); });
             // This save brings the file up to date before the log is cleared. The quit then finds
             // nothing left to write.
             s.save();
         },
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        // Removes the whole folder, backups included. The clock may still be on the same day, and
        // a backup left by an earlier case would be mistaken for this one's.
        QDir(dataDir()).removeRecursively();
        Json state = emptyState();
        state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A")), taskJson(idB, QStringLiteral("B"))});
        writeState(state);
        AppStore& s = makeStore();
        c.before(s);
        files.clearLog();
        s.saveForQuit();
        EXPECT_FALSE(s.lastError());
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), c.stateWrites);
        EXPECT_EQ(files.writeCount(QStringLiteral("backups")), c.backupWrites);
        // Both tasks must be on disk again even where the case deleted the file or put an empty
        // state in its place. Checking only for changes in memory would miss those two cases.
        EXPECT_EQ(readState()["tasks"].size(), 2u);
        const QString backup = path(QStringLiteral("backups/")) + StoreFiles::backupFilename(clock.now());
        // A missing backup is accepted only if the case expected no backup write. Some cases
        // change nothing that a backup holds and may leave none for the day.
        if (QFile::exists(backup)) {
            EXPECT_EQ(AppStore::readArchive(backup).tasks.size(), 2u);
        } else {
            EXPECT_EQ(c.backupWrites, 0);
        }
        // A second quit finds both up to date. The interface state is no part of a backup: a
        // change of it rewrites the state file alone, a change of a task both.
        files.clearLog();
        s.saveForQuit();
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
        EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 0);
        s.updateWorkspace([](SavedWorkspace& w) { w.taskSearch = QStringLiteral("later"); });
        s.saveForQuit();
        // The counts add up from the clearLog before the second quit: the interface change brings
        // the state file to 1, and the renamed task brings it to 2 and the backups to 1.
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
        EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 0);
        EXPECT_EQ(readState()["workspace"]["taskSearch"], "later");
        s.tasks().updateTitle(QUuid::fromString(idB), QStringLiteral("B renamed"));
        s.saveForQuit();
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 2);
        EXPECT_EQ(files.writeCount(QStringLiteral("backups")), 1);
        // B was written after A, so it is the last task in the archive. Finding the new title
        // there shows that the day's existing backup is replaced, not kept.
        EXPECT_EQ(AppStore::readArchive(path(QStringLiteral("backups/")) + StoreFiles::backupFilename(clock.now()))
                      .tasks.back()
                      .title,
                  QStringLiteral("B renamed"));
    }
}

TEST_F(AppStorePersistenceTest, AQuitWritesWhatLoadingMended)
{
    // A repeated id, a pin naming no task, a clip image name that is never followed.
    Json state = emptyState();
    state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A")), taskJson(idA, QStringLiteral("A again"))});
    writeState(state);
    files.clearLog();
    // Nothing is changed between loading and quitting, so the write comes from the repair alone.
    // Without it the repeated id would stay on disk and be mended again at the next start.
    makeStore().saveForQuit();
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
    const Json written = readState();
    // Requires that the ids differ, and leaves open which of the two tasks keeps the old one.
    EXPECT_NE(written["tasks"][0]["id"], written["tasks"][1]["id"]);

    state = emptyState();
    state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A"))});
    // idC names no task in this state. Loading empties the pin, and the file must lose the key at
    // the quit.
    state["pinnedTaskID"] = idC.toStdString();
    writeState(state);
    files.clearLog();
    makeStore().saveForQuit();
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
    EXPECT_FALSE(readState().contains("pinnedTaskID"));
}

TEST_F(AppStorePersistenceTest, CheckpointsWriteOnlyWhileATaskRuns)
{
    Json state = emptyState();
    state["tasks"] = Json::array({taskJson(idA, QStringLiteral("A"))});
    writeState(state);
    AppStore& s = makeStore(5);
    s.tasks().start(QUuid::fromString(idA));
    // Cleared after start(), so that a write caused by starting is not counted with the
    // checkpoints at 5, 10 and 15 s.
    files.clearLog();
    scheduler.advance(15);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 3);
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), 12.5 + 15);

    s.tasks().pause();
    files.clearLog();
    // Thirty seconds would hold six checkpoints if the pause did not stop them. The log is cleared
    // after pause() so that its own save does not count.
    scheduler.advance(30);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
}

TEST_F(AppStorePersistenceTest, AnUnreadableStateFileIsKeptCopiedOnceAndNeverOverwritten)
{
    // The JSON is well formed, but the task id is no UUID, so the failure comes from the content
    // and not from the syntax.
    const QByteArray damaged = R"({"version":6,"tasks":[{"id":"nope"}]})";
    writeState(damaged);
    AppStore& s = makeStore();

    EXPECT_TRUE(s.recoveryRequired());
    EXPECT_EQ(s.lastError(), AppStore::recoveryMessage);
    EXPECT_EQ(s.settings().current().onboardingVersion, 1);
    EXPECT_TRUE(s.tasks().list().empty());

    const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*.json")});
    ASSERT_EQ(copies.size(), 1);
    // The file pattern above accepts any text after the prefix. This check also requires a
    // 36-character upper case id without braces.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^state-unreadable-[0-9A-F-]{36}\\.json$")).match(copies[0]).hasMatch());
    EXPECT_EQ(readBytes(copies[0]), damaged);
    EXPECT_EQ(modeOf(path(copies[0])), 0600);

    // Tries both ways to a write: a change followed by the delayed save, then an explicit save.
    // Neither may touch the damaged file, clear the message or add a second copy.
    s.settings().update([](Settings& settings) { settings.showLabels = true; });
    scheduler.advance(1);
    s.save();
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), damaged);
    EXPECT_EQ(s.lastError(), AppStore::recoveryMessage);
    EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*.json")}).size(), 1);
}

TEST_F(AppStorePersistenceTest, ReadFailuresEnterRecoveryMode)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // Op::remove stands for no injected fault; the loop skips failOn for it. The cases that do
        // inject a fault leave the bytes empty.
        Op failing = Op::remove;
    };
    const Case cases[] = {
        {"malformed JSON", "{\"version\":6,"},
        {"missing tasks", R"({"version":6,"ideas":[],"completedTasks":[],"clips":[],"settings":{}})"},
        {"settings not an object",
         R"({"version":6,"tasks":[],"ideas":[],"completedTasks":[],"clips":[],"settings":[]})"},
        {"a strict settings Boolean holding a string",
         R"({"version":6,"tasks":[],"ideas":[],"completedTasks":[],"clips":[],"settings":{"clipboardEnabled":"yes"}})"},
        {"an unknown clip kind",
         R"({"version":6,"tasks":[],"ideas":[],"completedTasks":[],"settings":{},"clips":[{"id":"0A0A0A0A-0000-4000-8000-00000000000A","kind":"Text","text":"","fileURLs":[],"source":"","copiedAt":1,"pinned":false}]})"},
        {"the folder cannot be made private", QByteArray(), Op::makePrivateDirectory},
        {"the file cannot be read", QByteArray(), Op::readFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes are replaced by a valid state, so that in the fault cases nothing but the
        // injected failure can cause recovery. The file is written before the fault is set.
        writeState(c.bytes.isEmpty() ? QByteArray::fromStdString(emptyState().dump()) : c.bytes);
        files.heal();
        if (c.failing != Op::remove)
            files.failOn(c.failing, QStringLiteral("Velmo"));
        AppStore& s = makeStore();
        EXPECT_TRUE(s.recoveryRequired());
        EXPECT_FALSE(s.canReplaceState());
        files.heal();
        store.reset();
    }
}

TEST_F(AppStorePersistenceTest, SaveFailuresReportTheirTextAndAFullSaveClearsIt)
{
    struct Case {
        const char* name;
        Op op;
        const char* pathPart;
        const QString& message;
    };
    const Case cases[] = {
        {"data folder", Op::makePrivateDirectory, "Velmo", AppStore::saveFailedMessage},
        {"state file write", Op::writeAtomically, "state.json", AppStore::saveFailedMessage},
        {"state file permissions", Op::makePrivateFile, "state.json", AppStore::saveFailedMessage},
        {"backup", Op::writeAtomically, "backups", AppStore::backupFailedMessage},
        {"orphan image clean-up", Op::list, "clipboard-images", AppStore::imageCleanupFailedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store loads while the file layer still works. Setting the fault earlier could send
        // it into recovery mode, where the message would be a different one.
        AppStore& s = makeStore();
        // Forgets the time of the last backup, so that the save does not pass over the backup step
        // that one of the cases needs to fail.
        s.files().clearLastBackupAt();
        // The path part narrows the fault. Atomic writes fail for state.json in one case and for
        // backups in another, and each must report its own message.
        files.failOn(c.op, QString::fromLatin1(c.pathPart));
        s.save();
        EXPECT_EQ(s.lastError(), c.message);
        files.heal();
        // The same store saves again with the fault gone. A save error is cleared by a complete
        // save, unlike the recovery message, which stays.
        s.save();
        EXPECT_FALSE(s.lastError());
        store.reset();
    }
}

TEST_F(AppStorePersistenceTest, ANonFiniteNumberFailsTheSaveAndKeepsTheOldFile)
{
    AppStore& s = makeStore();
    // Leaves a good file on disk to compare with after the failed save.
    s.save();
    const QByteArray before = readBytes(QStringLiteral("state.json"));
    // JSON has no way to write NaN. The save has to fail before it replaces the file, or the
    // setting would be lost or the file become unreadable.
    s.settings().update(
        [](Settings& settings) { settings.hoverDismissDelay = std::numeric_limits<double>::quiet_NaN(); });
    s.save();
    EXPECT_EQ(s.lastError(), AppStore::saveFailedMessage);
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), before);
}

TEST_F(AppStorePersistenceTest, ASharedStickyFolderIsNeverTightened)
{
    const int before = modeOf(QStringLiteral("/tmp"));
    // The test means something only if the folder has the sticky bit, so it stops here otherwise.
    ASSERT_NE(before & S_ISVTX, 0);
    // Built directly, because the data folder has to be the shared one and not the fixture's own.
    AppStore s(
        QStringLiteral("/tmp"), [this] { return clock.now(); }, 0, scheduler, files);
    s.save();
    // The save must give up instead of making the folder private. Mode 0700 on a shared folder
    // would shut other users out of it.
    EXPECT_EQ(s.lastError(), AppStore::saveFailedMessage);
    EXPECT_EQ(modeOf(QStringLiteral("/tmp")), before);
}

TEST_F(AppStorePersistenceTest, AWiderDataFolderOfOursIsTightened)
{
    QDir().mkpath(dataDir());
    // Gives the folder mode 0705: everything for the owner, nothing for the group, read and enter
    // for others. Saving must bring it down to 0700.
    QFile::setPermissions(dataDir(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    makeStore().save();
    EXPECT_EQ(modeOf(dataDir()), 0700);
}

TEST_F(AppStorePersistenceTest, ASettingsChangeNamesEachSettingThatChanged)
{
    AppStore& s = makeStore();
    QStringList heard;
    QObject::connect(&s.settings(), &SettingsStore::changed, [&] { heard.push_back(QStringLiteral("settings")); });
    QObject::connect(&s.settings(), &SettingsStore::settingChanged,
                     [&](SettingKey key) { heard.push_back(QString::fromLatin1(settingName(key))); });

    // The settings are assigned with idleMinutes first but reported with showLabels first, so the
    // order of the names does not follow the order of assignment. The general signal comes once,
    // before them.
    s.settings().update([](Settings& settings) {
        settings.idleMinutes = 12;
        settings.showLabels = !settings.showLabels;
    });
    EXPECT_EQ(heard, (QStringList{"settings", "showLabels", "idleMinutes"}));

    // Setting the same values again still says the settings were touched, but names none.
    heard.clear();
    s.settings().set(s.settings().current());
    EXPECT_EQ(heard, QStringList{"settings"});

    heard.clear();
    Settings other = s.settings().current();
    // A list setting is compared by its content and reported under one name, even when a whole
    // Settings object is handed over.
    other.excludedClipboardApps = {QStringLiteral("org.example.Vault")};
    s.settings().set(other);
    EXPECT_EQ(heard, (QStringList{"settings", "excludedClipboardApps"}));
}
