#include "StoreFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

using namespace velmo;
using namespace velmo::test;

// A state file the store wrote is read in two parts: what the first page shows at once, the
// completed tasks, clips, notes and recently deleted items after. Nothing of the rest is ever
// lost or seen unread: asking for it waits for it, a save writes it, and a file whose rest
// cannot be read is an unreadable file.
class AppStoreRestReadingTest : public StoreFixture {
protected:
    QUuid noteID;

    // Open tasks A and B (B pinned), a completed task, a note of `noteCharacters` characters,
    // a clip and a deleted task, written by the store.
    void writeWorkspace(int noteCharacters = 40)
    {
        AppStore& s = makeStore();
        s.tasks().add({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Done"), QStringLiteral("Gone")});
        s.tasks().complete(id(QStringLiteral("Done")));
        s.tasks().remove(id(QStringLiteral("Gone")));
        s.tasks().pin(id(QStringLiteral("B")));
        noteID = s.notes().create(QStringLiteral("Plans"), QString(noteCharacters, QLatin1Char('n')));
        Clip clip;
        clip.text = QStringLiteral("copied");
        s.clips().add(clip);
        s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("draft"); });
        s.save();
        store.reset();
    }

    // The data folder's store with only the first part of its state file read.
    AppStore& reopen() { return makeStore(0, false); }

    static void waitForRest(AppStore& s)
    {
        QSignalSpy read(&s, &AppStore::workspaceRead);
        ASSERT_TRUE(read.wait(20000));
    }

    // What a state file holds of the workspace, titles and sizes, for comparing two of them.
    QStringList contentOf(const Json& state) const
    {
        QStringList content;
        for (const char* list : {"tasks", "completedTasks", "notes", "clips", "deletedItems"}) {
            content << QString::fromLatin1(list);
            for (const Json& item : state[list])
                content << QString::fromStdString(item.dump());
        }
        return content;
    }
};

TEST_F(AppStoreRestReadingTest, TheFirstPartIsThereAtOnceAndTheRestWhenAskedFor)
{
    writeWorkspace();
    const Json written = readState();
    AppStore& s = reopen();
    EXPECT_TRUE(s.isReadingRest());
    EXPECT_EQ(order(QStringLiteral(",")), QStringLiteral("A,B"));
    EXPECT_EQ(s.tasks().pinnedID(), id(QStringLiteral("B")));
    EXPECT_EQ(s.workspace().taskDraft, QStringLiteral("draft"));
    // Asked for, the rest is read at once: never seen empty.
    ASSERT_EQ(s.notes().list().size(), 1u);
    EXPECT_FALSE(s.isReadingRest());
    EXPECT_EQ(s.notes().list()[0].id, noteID);
    EXPECT_EQ(s.notes().selectedID(), noteID);
    ASSERT_EQ(s.history().list().size(), 1u);
    EXPECT_EQ(s.history().list()[0].title, QStringLiteral("Done"));
    EXPECT_EQ(s.clips().list().size(), 1u);
    EXPECT_EQ(s.deletedItems().size(), 1u);
    // The same workspace as a store that read everything at once, so a quit writes nothing.
    files.clearLog();
    s.saveForQuit();
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
    EXPECT_EQ(contentOf(readState()), contentOf(written));
}

TEST_F(AppStoreRestReadingTest, TheRestIsReadOnItsOwnThreadAndJoinsTheStore)
{
    writeWorkspace();
    AppStore& s = reopen();
    s.readRestInBackground();
    waitForRest(s);
    EXPECT_FALSE(s.isReadingRest());
    EXPECT_EQ(s.notes().list().size(), 1u);
    EXPECT_EQ(s.history().list().size(), 1u);
    EXPECT_EQ(s.clips().list().size(), 1u);

    // A store that goes while its rest is read stops the reading and writes nothing.
    files.clearLog();
    reopen().readRestInBackground();
    store.reset();
    EXPECT_EQ(files.writeCount(QString()), 0);
}

// However a save comes while the rest is still to be read, it writes the whole workspace.
TEST_F(AppStoreRestReadingTest, ASaveBeforeTheRestIsReadKeepsEverything)
{
    writeWorkspace();
    const QStringList before = contentOf(readState());
    const struct Case {
        const char* name;
        std::function<void(AppStore&)> change;
    } cases[] = {
        {"a title edited: its save follows the rest, read on its thread meanwhile",
         [this](AppStore& s) {
             s.tasks().updateTitle(id(QStringLiteral("A")), QStringLiteral("A, edited"));
             EXPECT_TRUE(s.isReadingRest());
             waitForRest(s);
             scheduler.advance(AppStore::saveDelay);
         }},
        {"a change saved a moment later, the rest read meanwhile",
         [this](AppStore& s) {
             s.updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("later"); });
             scheduler.advance(AppStore::saveDelay);
             EXPECT_TRUE(s.isReadingRest());
             waitForRest(s);
             scheduler.advance(AppStore::saveDelay);
             EXPECT_EQ(readState()["workspace"]["taskDraft"], "later");
             s.tasks().updateTitle(id(QStringLiteral("A")), QStringLiteral("A, edited"));
         }},
        {"a title edited, then the quit",
         [this](AppStore& s) {
             s.tasks().updateTitle(id(QStringLiteral("A")), QStringLiteral("A, edited"));
             s.saveForQuit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStore& s = reopen();
        ASSERT_TRUE(s.isReadingRest());
        c.change(s);
        EXPECT_FALSE(s.lastError());
        QStringList expected = before;
        expected.replaceInStrings(QStringLiteral("\"title\":\"A\""), QStringLiteral("\"title\":\"A, edited\""));
        EXPECT_EQ(contentOf(readState()), expected);
        // Back to the workspace as written, for the next case.
        s.tasks().updateTitle(id(QStringLiteral("A, edited")), QStringLiteral("A"));
        s.save();
        store.reset();
    }
}

// A change of one of the rest's lists waits for the rest: it changes the whole list.
TEST_F(AppStoreRestReadingTest, AChangeOfTheRestWaitsForIt)
{
    writeWorkspace();
    AppStore& s = reopen();
    s.tasks().complete(id(QStringLiteral("A")));
    EXPECT_FALSE(s.isReadingRest());
    ASSERT_EQ(s.history().list().size(), 2u);
    EXPECT_EQ(s.history().list()[0].title, QStringLiteral("A"));
    EXPECT_EQ(s.history().list()[1].title, QStringLiteral("Done"));
    scheduler.advance(AppStore::saveDelay);
    EXPECT_EQ(readState()["completedTasks"].size(), 2u);
    EXPECT_EQ(readState()["notes"].size(), 1u);
}

TEST_F(AppStoreRestReadingTest, AQuitWithNothingChangedNeitherWaitsNorWrites)
{
    writeWorkspace();
    const QByteArray bytes = readBytes(QStringLiteral("state.json"));
    AppStore& s = reopen();
    files.clearLog();
    s.saveForQuit();
    EXPECT_FALSE(s.isReadingRest());
    EXPECT_EQ(files.writeCount(QString()), 0);
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), bytes);
    // What was never read is never written over what the file holds.
    s.tasks().add({QStringLiteral("Late")});
    s.save();
    EXPECT_EQ(files.writeCount(QString()), 0);
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), bytes);
}

// A fault in the rest makes the file unreadable, as it would have read whole: the workspace
// shown from its first part goes, recovery mode follows, and the file stays as it is.
TEST_F(AppStoreRestReadingTest, AnUnreadableRestIsAnUnreadableFile)
{
    const struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"a note that is no note",
         [this] {
             QByteArray bytes = readBytes(QStringLiteral("state.json"));
             bytes.replace("\"notes\":[{", "\"notes\":[5,{");
             writeState(bytes);
         }},
        {"the end of the file cannot be read",
         [this] {
             files.failReadsPast(QStringLiteral("state.json"),
                                 QFileInfo(path(QStringLiteral("state.json"))).size() - 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        files.heal();
        QDir(dataDir()).removeRecursively();
        // A note long enough that the first part is read from the file's first stretch alone.
        writeWorkspace(3 << 20);
        c.spoil();
        const QByteArray bytes = readBytes(QStringLiteral("state.json"));
        AppStore& s = reopen();
        ASSERT_TRUE(s.isReadingRest());
        EXPECT_EQ(s.tasks().list().size(), 2u);
        QSignalSpy recovery(&s, &AppStore::recoveryRequiredChanged);
        QSignalSpy tasks(&s.tasks(), &TaskStore::changed);
        EXPECT_TRUE(s.notes().list().empty());
        EXPECT_TRUE(s.recoveryRequired());
        EXPECT_EQ(s.lastError(), AppStore::recoveryMessage);
        EXPECT_TRUE(s.tasks().list().empty());
        EXPECT_EQ(s.settings().current().onboardingVersion, 1);
        // Those showing the first part hear of it from the event loop.
        EXPECT_TRUE(recovery.wait(5000));
        EXPECT_EQ(tasks.size(), 1);
        files.clearLog();
        s.tasks().add({QStringLiteral("Late")});
        s.save();
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
        EXPECT_EQ(readBytes(QStringLiteral("state.json")), bytes);
        const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("state-unreadable-*.json")}, QDir::Files);
        EXPECT_EQ(copies.size(), 1);
    }
}

// A file in the order an older Velmo wrote (the long lists before the settings) cannot be
// read in two parts: it is read whole before the first window, once. After that window one
// save writes it in the current order, so the next launch opens on its first part; a quit
// before that save still writes nothing.
TEST_F(AppStoreRestReadingTest, AFileOfTheOlderOrderIsWrittenInTwoPartsAfterTheFirstWindow)
{
    writeWorkspace();
    const Json written = readState();
    std::string text;
    for (const char* key :
         {"version", "tasks", "ideas", "completedTasks", "clips", "settings", "activeTaskID", "pinnedTaskID",
          "secondPinnedTaskID", "writingText", "notes", "selectedNoteID", "workspace", "deletedItems"})
        if (written.contains(key))
            text += (text.empty() ? "{" : ",") + Json(key).dump() + ":" + written[key].dump();
    const QByteArray older = QByteArray::fromStdString(text + "}");
    writeState(older);

    for (const bool quitFirst : {true, false}) {
        SCOPED_TRACE(quitFirst ? "a quit before the first window" : "the first window drawn");
        store.reset();
        AppStore& s = reopen();
        EXPECT_FALSE(s.isReadingRest());
        EXPECT_EQ(s.notes().list().size(), 1u);
        EXPECT_EQ(s.tasks().pinnedID(), id(QStringLiteral("B")));
        files.clearLog();
        if (quitFirst) {
            s.saveForQuit();
            EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
            EXPECT_EQ(readBytes(QStringLiteral("state.json")), older);
            continue;
        }
        // What the shell calls once the first window is drawn.
        s.readRestInBackground();
        EXPECT_TRUE(s.hasPendingSave());
        scheduler.advance(AppStore::saveDelay);
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
        EXPECT_EQ(contentOf(readState()), contentOf(written));
    }

    // The next launch reads the first part alone, and schedules no second rewrite.
    store.reset();
    AppStore& s = reopen();
    EXPECT_TRUE(s.isReadingRest());
    s.readRestInBackground();
    waitForRest(s);
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_EQ(s.notes().list().size(), 1u);
    EXPECT_EQ(s.history().list().size(), 1u);
}

// A file not written by the store may name a member of the first part again after the rest
// begins, or have no notes: the whole file decides, as when it is read at once, unless the
// workspace changed meanwhile, whose own state then stands.
TEST_F(AppStoreRestReadingTest, ARestThatRepeatsTheFirstPartIsDecidedByTheWholeFile)
{
    const auto task = [](const char* id, const char* title) {
        return Json{{"id", id},        {"title", title},         {"createdAt", 1.0},
                    {"queuedAt", 1.0}, {"accumulatedTime", 0.0}, {"completions", Json::array()}};
    };
    const char* idA = "0A0A0A0A-0000-4000-8000-00000000000A";
    const char* idB = "0B0B0B0B-0000-4000-8000-00000000000B";
    // The first part as the store writes it, then the rest as given (text, which may repeat a
    // member's name).
    const auto fileWith = [&](const std::string& rest) {
        Json first = Json::object();
        first["version"] = 6;
        first["settings"] = Json::object();
        first["writingText"] = "";
        first["workspace"] = Json::object();
        first["ideas"] = Json::array({Json{{"id", idB}, {"title", "An idea"}, {"createdAt", 1.0}}});
        first["tasks"] = Json::array({task(idA, "First")});
        std::string text = first.dump();
        text.pop_back();
        return QByteArray::fromStdString(text + R"(,"completedTasks":[],"clips":[])" + rest + "}");
    };
    const std::string repeated =
        R"(,"notes":[],"pinnedTaskID":")" + std::string(idB) + R"(","tasks":[)" + task(idB, "Second").dump() + "]";

    // Nothing changed: the last value of each member holds, as read whole.
    store.reset();
    writeState(fileWith(repeated));
    {
        AppStore& s = reopen();
        EXPECT_EQ(order(), QStringLiteral("First"));
        s.finishReading();
        EXPECT_EQ(order(), QStringLiteral("Second"));
        EXPECT_EQ(s.tasks().pinnedID(), QUuid::fromString(QLatin1String(idB)));
        QSignalSpy tasks(&s.tasks(), &TaskStore::changed);
        EXPECT_TRUE(tasks.wait(5000));
    }

    // A change came first: it stands, and the rest's lists join it.
    store.reset();
    writeState(fileWith(repeated));
    {
        AppStore& s = reopen();
        s.tasks().add({QStringLiteral("Added")});
        s.finishReading();
        EXPECT_EQ(order(QStringLiteral(",")), QStringLiteral("First,Added"));
        EXPECT_FALSE(s.tasks().pinnedID());
    }

    // No notes: an older form, whose ideas become notes, written soon after.
    store.reset();
    writeState(fileWith(R"(,"deletedItems":[])"));
    {
        AppStore& s = reopen();
        ASSERT_EQ(s.notes().list().size(), 1u);
        EXPECT_EQ(s.notes().list()[0].body, QStringLiteral("An idea"));
        EXPECT_TRUE(s.tasks().ideas().empty());
        scheduler.advance(AppStore::saveDelay);
        EXPECT_EQ(readState()["notes"].size(), 1u);
        EXPECT_TRUE(readState()["ideas"].empty());
    }
}
