// Saves written on a thread of their own: the state written is the state when the save was
// taken, one write at a time in the order asked, saves asked meanwhile written once more with
// the newest state, a quit that waits for the write in progress, and failures reported as a
// save on the main thread reports them.
#include "StoreFixture.h"

#include "common/JsonParser.h"
#include "common/JsonTextWriter.h"
#include "store/SavedState.h"
#include "store/SyncedWorkspace.h"

#include <QDir>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>

namespace velmo::test {
namespace {

using Op = FaultyFileSystem::Operation;

// Holds the thread that writes the state file at the start of its write (before anything is
// encoded) until it is opened; keeps the state file as it stood at each write's start.
class StateWriteGate {
public:
    explicit StateWriteGate(FaultyFileSystem& files) : m_files(files)
    {
        files.beforeWrite = [this](const QString& path) {
            if (!path.endsWith(QLatin1String("state.json")))
                return;
            std::unique_lock lock(m_mutex);
            QFile file(path);
            m_before.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            ++m_arrived;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        };
    }
    ~StateWriteGate()
    {
        open();
        m_files.beforeWrite = {};
    }

    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until `n` writes of the state file have begun.
    bool waitForArrivals(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_arrived >= n; });
    }
    // The state file as it stood when write `i` began (so what write i - 1 left).
    QByteArray before(int i)
    {
        std::lock_guard lock(m_mutex);
        return m_before.value(i);
    }

private:
    FaultyFileSystem& m_files;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrived = 0;
    QByteArrayList m_before;
};

class AppStoreBackgroundSaveTest : public StoreFixture {
protected:
    AppStore& makeBackgroundStore()
    {
        AppStore& s = makeStore();
        s.setWritesInBackground(true);
        return s;
    }

    // Lets the event loop take in what the writing thread reports, until nothing is written.
    bool settle(AppStore& s)
    {
        const QDeadlineTimer deadline(20000);
        while (s.isWriting() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !s.isWriting();
    }

    static QStringList titles(const Json& state)
    {
        QStringList out;
        for (const Json& task : state["tasks"])
            out.append(QString::fromStdString(task["title"].get<std::string>()));
        return out;
    }
    static QStringList titles(const QByteArray& bytes) { return titles(json::parse(bytes)); }
};

TEST_F(AppStoreBackgroundSaveTest, TheFileHoldsTheStateWhenTheSaveWasAskedWhateverChangesAfter)
{
    AppStore& s = makeBackgroundStore();
    s.tasks().add({QStringLiteral("A")}); // written at once, before the gate
    ASSERT_TRUE(settle(s));
    const QUuid a = id(QStringLiteral("A"));
    files.clearLog();

    StateWriteGate gate(files);
    s.tasks().add({QStringLiteral("B")}); // saves: the write of [A, B] waits at the gate
    ASSERT_TRUE(gate.waitForArrivals(1));
    EXPECT_TRUE(s.isWriting());
    // Changed while that write has not encoded anything yet: its file must not show them.
    s.tasks().updateTitle(a, QStringLiteral("A renamed"));
    s.tasks().remove(id(QStringLiteral("B")));
    s.tasks().add({QStringLiteral("C")});
    EXPECT_EQ(order(QStringLiteral(",")), QStringLiteral("A renamed,C"));
    gate.open();
    ASSERT_TRUE(settle(s));
    ASSERT_TRUE(gate.waitForArrivals(2));

    // Three saves asked during the write: one more write, of the newest state.
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 2);
    EXPECT_EQ(titles(gate.before(1)), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(titles(readState()), (QStringList{QStringLiteral("A renamed"), QStringLiteral("C")}));
    EXPECT_FALSE(s.lastError());

    // And what was written is what the next launch reads.
    makeStore();
    EXPECT_EQ(order(QStringLiteral(",")), QStringLiteral("A renamed,C"));
}

// What the pins show is only read: while a write holds the task list, asking must not take the
// list for writing, which would leave every view that shows the list pointing at the copy the
// write lets go of, with no change announced.
TEST_F(AppStoreBackgroundSaveTest, ReadingThePinsDuringAWriteLeavesTheListWhereViewsHoldIt)
{
    AppStore& s = makeBackgroundStore();
    s.tasks().add({QStringLiteral("A"), QStringLiteral("B")});
    const QUuid a = id(QStringLiteral("A"));
    s.tasks().pin(a);
    ASSERT_TRUE(settle(s));

    StateWriteGate gate(files);
    s.tasks().updateTitle(a, QStringLiteral("A renamed")); // the write of this state waits at the gate
    ASSERT_TRUE(gate.waitForArrivals(1));
    const FocusTask* shown = s.tasks().list().data();
    bool changed = false;
    QObject::connect(&s.tasks(), &TaskStore::changed, &s, [&] { changed = true; });

    ASSERT_EQ(s.tasks().pinned().size(), 1u);
    EXPECT_EQ(s.tasks().pinned().front().title, QStringLiteral("A renamed"));
    EXPECT_TRUE(s.tasks().isPinned(a));
    EXPECT_TRUE(s.tasks().canTogglePin(id(QStringLiteral("B"))));
    EXPECT_EQ(s.tasks().elapsed(s.tasks().list().front(), Date(0)), 0.0);
    EXPECT_EQ(s.tasks().list().data(), shown);
    EXPECT_FALSE(changed);

    gate.open();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(order(QStringLiteral(",")), QStringLiteral("A renamed,B"));
}

TEST_F(AppStoreBackgroundSaveTest, AQuitWaitsForTheWriteInProgressAndWritesTheNewestStateOnce)
{
    struct Case {
        const char* name;
        bool changeDuringWrite;
        int stateWrites; // of the write in progress and the quit together
    };
    const Case cases[] = {
        {"nothing changed since the write began: the quit writes nothing more", false, 1},
        {"a change during the write: the quit writes it, once", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        QDir(dataDir()).removeRecursively();
        AppStore& s = makeBackgroundStore();
        s.tasks().add({QStringLiteral("A")});
        ASSERT_TRUE(settle(s));
        files.clearLog();
        {
            StateWriteGate gate(files);
            s.tasks().add({QStringLiteral("B")});
            ASSERT_TRUE(gate.waitForArrivals(1));
            if (c.changeDuringWrite)
                s.tasks().add({QStringLiteral("C")}); // asked during the write: follows it
            gate.open();
            s.saveForQuit(); // the write may still be running: the quit waits for it
        }
        EXPECT_FALSE(s.isWriting());
        EXPECT_FALSE(s.lastError());
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), c.stateWrites);
        EXPECT_EQ(titles(readState()),
                  c.changeDuringWrite ? (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
                                      : (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        // The landing of the joined write, still queued, changes nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), c.stateWrites);
    }
}

TEST_F(AppStoreBackgroundSaveTest, FailuresOfTheWritingThreadAreReportedWhenItLands)
{
    struct Case {
        const char* name;
        Op op;
        const char* pathPart;
        const QString& message;
    };
    const Case cases[] = {
        {"state file write", Op::writeAtomically, "state.json", AppStore::saveFailedMessage},
        {"state file permissions", Op::makePrivateFile, "state.json", AppStore::saveFailedMessage},
        {"backup", Op::writeAtomically, "backups", AppStore::backupFailedMessage},
        {"orphan image clean-up", Op::list, "clipboard-images", AppStore::imageCleanupFailedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStore& s = makeBackgroundStore();
        s.files().clearLastBackupAt();
        files.failOn(c.op, QString::fromLatin1(c.pathPart));
        s.tasks().add({QStringLiteral("kept")});
        ASSERT_TRUE(settle(s));
        EXPECT_EQ(s.lastError(), c.message);
        files.heal();
        s.save();
        ASSERT_TRUE(settle(s));
        EXPECT_FALSE(s.lastError());
        EXPECT_EQ(titles(readState()).count(QStringLiteral("kept")), 1);
        store.reset();
        QDir(dataDir()).removeRecursively();
    }
}

TEST_F(AppStoreBackgroundSaveTest, ASaveThatWaitsTellsHowItWentAndTheBackupFollowsTheState)
{
    AppStore& s = makeBackgroundStore();
    s.tasks().add({QStringLiteral("A")});
    ASSERT_TRUE(settle(s));
    // Opening the backups folder asks for today's backup at once, and waits for it.
    s.tasks().add({QStringLiteral("B")}); // a write in progress, or landed
    s.files().clearLastBackupAt();
    s.saveAndWait();
    EXPECT_FALSE(s.isWriting());
    EXPECT_FALSE(s.lastError());
    const VelmoArchive backup =
        AppStore::readArchive(path(QStringLiteral("backups/")) + StoreFiles::backupFilename(clock.now()));
    ASSERT_EQ(backup.tasks.size(), 2u);
    EXPECT_EQ(backup.tasks.back().title, QStringLiteral("B"));

    files.failOn(Op::writeAtomically, QStringLiteral("state.json"));
    s.tasks().add({QStringLiteral("C")});
    s.saveAndWait();
    EXPECT_EQ(s.lastError(), AppStore::saveFailedMessage);
}

// The day's backup is written from the same encoding as the state file: it must be the very
// archive of the state saved, byte for byte, whether or not the state file was due too.
TEST_F(AppStoreBackgroundSaveTest, TheDaysBackupIsTheArchiveOfTheStateSaved)
{
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "written in the background" : "written before save() returns");
        store.reset();
        QDir(dataDir()).removeRecursively();
        AppStore& s = makeStore();
        s.setWritesInBackground(background);
        s.tasks().add({QStringLiteral("Open \"quoted\" task"), QStringLiteral("Gone")});
        s.tasks().complete(id(QStringLiteral("Open \"quoted\" task")));
        s.notes().create(QStringLiteral("Plan"), QStringLiteral("Line one\nLine two, é and 😀"));
        s.tasks().remove(id(QStringLiteral("Gone")));
        s.files().clearLastBackupAt();
        s.save();
        ASSERT_TRUE(settle(s));
        ASSERT_FALSE(s.lastError());
        const QByteArray expected = JsonTextWriter::text([&](JsonWriter& w) { write(w, s.archive(false)); });
        EXPECT_EQ(readBytes(QStringLiteral("backups/") + StoreFiles::backupFilename(clock.now())), expected);
        EXPECT_EQ(AppStore::readArchive(path(QStringLiteral("backups/")) + StoreFiles::backupFilename(clock.now())),
                  s.archive(false));
        // The state file reads back as the workspace it was written from.
        const QByteArray saved = readBytes(QStringLiteral("state.json"));
        const SavedState state = readSavedState(QByteArrayView(saved));
        EXPECT_EQ(state.completedTasks, s.history().list());
        EXPECT_EQ(state.deletedItems, s.deletedItems());
        ASSERT_TRUE(state.notes);
        EXPECT_EQ(*state.notes, s.notes().list());
    }
}

TEST_F(AppStoreBackgroundSaveTest, AStoreGoneWhileAWriteRunsLeavesTheWholeFile)
{
    AppStore& s = makeBackgroundStore();
    s.tasks().add({QStringLiteral("A"), QStringLiteral("B")});
    store.reset(); // joins the writing thread; its landing is never delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(readState()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// Views keep pointers into the store's lists (the task list's rows, the history's matches)
// until the store announces a change of the list. A writer called while a save holds the lists,
// whether it finds something to change or not, must leave those pointers valid when the save
// lands, or announce.
TEST_F(AppStoreBackgroundSaveTest, WritersThatChangeNothingDuringAWriteLeaveViewsPointingAtLiveRecords)
{
    struct Case {
        const char* name;
        // Brings the store to the state the writer meets (before the held save).
        std::function<void(AppStore&, const QUuid& a)> prepare;
        std::function<void(AppStore&, const QUuid& a)> write;
    };
    // A workspace whose open task is also in the history and in the recently deleted items, as
    // another computer's copy can leave it.
    const auto openAndCompleted = [](AppStore& s, const QUuid& a) {
        SyncedWorkspace content = s.syncedWorkspace();
        FocusTask task = s.tasks().list().front();
        ASSERT_EQ(task.id, a);
        CompletionRecord record;
        record.completedAt = Date(50);
        task.completions.push_back(record);
        content.completedTasks.insert(content.completedTasks.begin(), task);
        content.deletedItems.push_back(RecoveredItem{a, Date(60), 0, task, std::nullopt});
        ASSERT_TRUE(s.installSyncedWorkspace(content, false, false));
    };
    const auto nothing = [](AppStore&, const QUuid&) {};
    // The note a case deleted before the held save, for its undo during it.
    std::optional<DeletedNote> deletedNote;
    const Case cases[] = {
        {"start of the running task", [](AppStore& s, const QUuid& a) { s.tasks().start(a); },
         [](AppStore& s, const QUuid& a) { s.tasks().start(a); }},
        {"same title", nothing, [](AppStore& s, const QUuid& a) { s.tasks().updateTitle(a, QStringLiteral("A")); }},
        {"same title, running", [](AppStore& s, const QUuid& a) { s.tasks().start(a); },
         [](AppStore& s, const QUuid& a) { s.tasks().updateTitle(a, QStringLiteral(" A ")); }},
        // The title committed as it stands (the user clicks into it and presses Return).
        {"exactly the same title, running", [](AppStore& s, const QUuid& a) { s.tasks().start(a); },
         [](AppStore& s, const QUuid& a) { s.tasks().updateTitle(a, QStringLiteral("A")); }},
        {"blank title", nothing, [](AppStore& s, const QUuid& a) { s.tasks().updateTitle(a, QStringLiteral("  ")); }},
        {"undo of a deletion of an open task", nothing,
         [](AppStore& s, const QUuid&) { s.tasks().restoreDeleted(DeletedTask{s.tasks().list().front(), 0}); }},
        {"recently deleted item that is open", openAndCompleted,
         [](AppStore& s, const QUuid& a) { s.restoreDeletedItem(a); }},
        {"history entry that is open", openAndCompleted, [](AppStore& s, const QUuid& a) { s.history().restore(a); }},
        {"pin of the pinned task, none running", [](AppStore& s, const QUuid& a) { s.tasks().pin(a); },
         [](AppStore& s, const QUuid& a) { s.tasks().pin(a); }},
        {"correction of an unknown record", nothing,
         [](AppStore& s, const QUuid& a) { s.history().correctDuration(a, QUuid::createUuid(), 5); }},
        {"correction of an unknown task", nothing,
         [](AppStore& s, const QUuid&) { s.history().correctDuration(QUuid::createUuid(), QUuid::createUuid(), 5); }},
        {"note edit to the same text",
         nothing,
         [](AppStore& s, const QUuid&) {
             const Note& note = s.notes().list().front();
             s.notes().update(note.id, note.title, note.body, note.richBody);
         }},
        // Undo pressed again, after the note is back.
        {"undo of a note deletion, the note back already",
         [&deletedNote](AppStore& s, const QUuid&) {
             deletedNote = s.notes().remove(s.notes().list().front().id);
             ASSERT_TRUE(deletedNote);
             s.notes().restoreDeleted(*deletedNote);
         },
         [&deletedNote](AppStore& s, const QUuid&) { s.notes().restoreDeleted(*deletedNote); }},
        {"undo of a note deletion",
         [&deletedNote](AppStore& s, const QUuid&) {
             s.notes().create(QStringLiteral("Second"), QStringLiteral("Gone for now"));
             deletedNote = s.notes().remove(s.notes().list().front().id);
             ASSERT_TRUE(deletedNote);
         },
         [&deletedNote](AppStore& s, const QUuid&) { s.notes().restoreDeleted(*deletedNote); }},
        {"pin of the clip", nothing,
         [](AppStore& s, const QUuid&) { s.clips().togglePin(s.clips().list().front().id); }},
        {"pin of an unknown clip", nothing,
         [](AppStore& s, const QUuid&) { s.clips().togglePin(QUuid::createUuid()); }},
        {"removal of an unknown clip", nothing, [](AppStore& s, const QUuid&) { s.clips().remove(QUuid::createUuid()); }},
        {"expiry with nothing expired", nothing, [](AppStore& s, const QUuid&) { s.clips().expire(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppStore& s = makeBackgroundStore();
        s.tasks().add({QStringLiteral("Done"), QStringLiteral("A"), QStringLiteral("B")});
        s.tasks().complete(id(QStringLiteral("Done")));
        s.notes().create(QStringLiteral("Note"), QStringLiteral("Body"));
        Clip clip;
        clip.text = QStringLiteral("copied");
        s.clips().add(clip);
        const QUuid a = id(QStringLiteral("A"));
        c.prepare(s, a);
        ASSERT_TRUE(settle(s));

        {
            StateWriteGate gate(files);
            s.save(); // holds every list until the gate opens
            ASSERT_TRUE(gate.waitForArrivals(1));
            // What the views hold, and whether the store told them to let go.
            const FocusTask* row = &s.tasks().list().front();
            const FocusTask* match = &s.history().list().front();
            const Note* noteRow = &s.notes().list().front();
            const Clip* clipRow = &s.clips().list().front();
            const QString rowTitle = row->title, matchTitle = match->title;
            const QString noteTitle = noteRow->title, clipText = clipRow->text;
            bool tasksAnnounced = false, historyAnnounced = false, notesAnnounced = false, clipsAnnounced = false;
            QObject guard;
            QObject::connect(&s.tasks(), &TaskStore::changed, &guard, [&] { tasksAnnounced = true; });
            QObject::connect(&s.history(), &HistoryStore::changed, &guard, [&] { historyAnnounced = true; });
            QObject::connect(&s.notes(), &NoteStore::changed, &guard, [&] { notesAnnounced = true; });
            QObject::connect(&s.clips(), &ClipStore::changed, &guard, [&] { clipsAnnounced = true; });

            c.write(s, a);
            gate.open();
            ASSERT_TRUE(settle(s));
            // Read through what the views hold (the sanitizer reports a freed record).
            if (!tasksAnnounced) {
                EXPECT_EQ(row->title, rowTitle);
            }
            if (!historyAnnounced) {
                EXPECT_EQ(match->title, matchTitle);
            }
            if (!notesAnnounced) {
                EXPECT_EQ(noteRow->title, noteTitle);
            }
            if (!clipsAnnounced) {
                EXPECT_EQ(clipRow->text, clipText);
            }
        }
        ASSERT_TRUE(settle(s));
        store.reset();
        ASSERT_TRUE(QDir(dataDir()).removeRecursively());
    }
}

} // namespace
} // namespace velmo::test
