/*
 * Covers deleting tasks and notes and getting them back, along with creating, editing and
 * selecting notes. remove() returns a record for undo and also puts an entry in deletedItems().
 * There are two ways back: restoreDeleted() takes the record and can bring back the active task or
 * the selected note, while restoreDeletedItem() takes only an id and leaves both alone. A task
 * that was completed before also gets a history entry when it is deleted, and whether that entry
 * has changed since decides how the task may return.
 */
#include "OperationFixture.h"

namespace velmo::test {
namespace {

// The tests start and complete tasks by hand, so the store is told not to start a following task
// on its own.
class TaskDeletionTest : public OperationFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because the next line already needs the store.
        OperationFixture::SetUp();
        store->settings().update([](Settings& s) { s.startNextAutomatically = false; });
    }

    // A task completed after `first` seconds of work and returned to the list.
    QUuid returnedTask(const QString& title, double first)
    {
        // Leaves the task in the list with one completion record, no time in the current cycle and
        // no history entry. The clock has moved on by `first` seconds, which matters to tests that
        // compare dates.
        const QUuid id = addTask(title);
        store->tasks().start(id);
        clock.advance(first);
        store->tasks().completeCurrent();
        store->history().restore(id);
        return id;
    }
};

// Deleting the running task stops the timer and leaves no task active. Undo puts the task back in
// its place and makes it active again, but paused.
TEST_F(TaskDeletionTest, DeletingTheRunningTaskAndUndoingIt)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    const QUuid c = addTask(QStringLiteral("C"));
    store->tasks().start(b);
    clock.advance(70);

    std::optional<DeletedTask> deleted;
    EXPECT_EQ(savedBy([&] { deleted = store->tasks().remove(b); }), Saved::atOnce);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->index, 1);
    EXPECT_TRUE(deleted->wasActive);
    EXPECT_TRUE(deleted->wasRunning);
    EXPECT_DOUBLE_EQ(deleted->task.accumulatedTime, 70) << "the running time is banked";
    EXPECT_EQ(taskIDs(), (std::vector<QUuid>{a, c}));
    EXPECT_FALSE(store->tasks().activeID());
    EXPECT_FALSE(store->tasks().isRunning());

    ASSERT_EQ(store->deletedItems().size(), 1u);
    // A reference into the list, so it must not be used after the restore below, which empties
    // that list.
    const RecoveredItem& entry = store->deletedItems().front();
    EXPECT_EQ(entry.id, b);
    EXPECT_EQ(entry.deletedAt, clock.now());
    EXPECT_EQ(entry.index, 1);
    EXPECT_EQ(entry.task, deleted->task);
    EXPECT_FALSE(entry.note);
    EXPECT_TRUE(store->history().list().empty()) << "never completed, so not in the history";

    // Time spent deleted must not count: the elapsed time after undo is 70 s, not 570 s.
    clock.advance(500);
    EXPECT_EQ(savedBy([&] { store->tasks().restoreDeleted(*deleted); }), Saved::atOnce);
    EXPECT_EQ(taskIDs(), (std::vector<QUuid>{a, b, c}));
    EXPECT_EQ(store->tasks().activeID(), b);
    EXPECT_FALSE(store->tasks().isRunning()) << "the timer is not restarted";
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(b), clock.now()), 70);
    EXPECT_TRUE(store->deletedItems().empty());

    // The record can still be used after an undo, but the task is already in the list, so the
    // second call neither adds a duplicate nor saves.
    EXPECT_EQ(savedBy([&] { store->tasks().restoreDeleted(*deleted); }), Saved::no) << "already back";
    EXPECT_EQ(store->tasks().list().size(), 3u);
}

// Undo makes the task active only if no other task is. Here B has been started in the meantime, so
// A returns to its old place and B keeps running.
TEST_F(TaskDeletionTest, UndoAfterAnotherTaskBecameActiveDoesNotTakeOver)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    store->tasks().start(a);
    const auto deleted = store->tasks().remove(a);
    store->tasks().start(b);
    store->tasks().restoreDeleted(*deleted);
    EXPECT_EQ(store->tasks().activeID(), b);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(taskIDs(), (std::vector<QUuid>{a, b}));
}

TEST_F(TaskDeletionTest, UndoIndexIsKeptInsideTheList)
{
    struct Case {
        qint64 index;
        size_t position;
    };
    // Two tasks are left after the deletion, so 99 is cut to 2, the end of the list, and -5 is
    // raised to 0.
    for (const Case& c : {Case{99, 2}, Case{-5, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.index);
        freshStore();
        const QUuid gone = addTask(QStringLiteral("Gone"));
        addTask(QStringLiteral("B"));
        addTask(QStringLiteral("C"));
        auto deleted = store->tasks().remove(gone);
        // The real index is 0, so the row with index 1 also shows that the value in the record
        // decides the position.
        deleted->index = c.index;
        store->tasks().restoreDeleted(*deleted);
        EXPECT_EQ(taskIDs().at(c.position), gone);
    }
}

// An item has at most one entry in deletedItems(), and the latest deletion comes first.
TEST_F(TaskDeletionTest, DeletingTwiceKeepsOnlyTheNewestEntry)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid note = store->notes().create(QString(), QStringLiteral("N"));
    store->notes().remove(note);
    // Deletes and restores in one step, which takes the first entry for the task out again. The
    // note's entry stays and shows the order afterwards.
    store->tasks().restoreDeleted(*store->tasks().remove(a));
    clock.advance(60);
    store->tasks().remove(a);
    ASSERT_EQ(store->deletedItems().size(), 2u);
    EXPECT_EQ(store->deletedItems()[0].id, a);
    EXPECT_EQ(store->deletedItems()[0].deletedAt, clock.now());
    EXPECT_EQ(store->deletedItems()[1].id, note);

    // For an unknown id remove() returns an empty optional and saves nothing.
    EXPECT_EQ(savedBy([&] { EXPECT_FALSE(store->tasks().remove(QUuid::createUuid())); }), Saved::no);
}

// A returned task that is deleted again goes back into the history with the figures of its last
// completed cycle. The unfinished cycle survives only in the undo record.
TEST_F(TaskDeletionTest, AReturnedTaskGoesBackToTheHistoryAsAtItsLastCompletion)
{
    // An older completion, then one newer than the returned task's, to place it among them.
    const QUuid older = addTask(QStringLiteral("Older"));
    store->tasks().complete(older);
    clock.advance(10);
    const QUuid a = returnedTask(QStringLiteral("A"), 100);
    // Copied by value, since the task it belongs to is removed from the list further down.
    const CompletionRecord last = task(a).completions.back();
    clock.advance(10);
    const QUuid newer = addTask(QStringLiteral("Newer"));
    store->tasks().complete(newer);
    store->tasks().start(a);
    clock.advance(30);

    const auto deleted = store->tasks().remove(a);
    ASSERT_TRUE(deleted);
    EXPECT_DOUBLE_EQ(deleted->task.accumulatedTime, 30) << "the undo record keeps the current cycle";
    ASSERT_EQ(store->history().list().size(), 3u);
    // A was completed at 110 s, between Older at 0 s and Newer at 120 s, and deleted at 150 s. Its
    // middle place shows that the history sorts by completion and not by deletion.
    EXPECT_EQ(store->history().list()[0].id, newer);
    EXPECT_EQ(store->history().list()[1].id, a);
    EXPECT_EQ(store->history().list()[2].id, older);
    const FocusTask& history = completed(a);
    EXPECT_EQ(history.queuedAt, last.queuedAt);
    EXPECT_EQ(history.firstStartedAt, last.startedAt);
    // The 100 s of the completed cycle, without the 30 s worked since the task was returned.
    EXPECT_DOUBLE_EQ(history.accumulatedTime, 100);
    EXPECT_EQ(history.completions, deleted->task.completions);

    // Undo takes it out of the history again.
    store->tasks().restoreDeleted(*deleted);
    // Undo works from the record, so the 30 s of the current cycle come back even though the
    // history entry never held them.
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 30);
    EXPECT_EQ(store->history().list().size(), 2u);
    EXPECT_TRUE(store->deletedItems().empty());
}

// Undo would remove the history entry and with it the correction made there. It is refused as a
// whole: nothing is saved, the task stays out of the list and its recovery entry remains.
TEST_F(TaskDeletionTest, UndoIsRefusedOnceTheHistoryCopyChanged)
{
    const QUuid a = returnedTask(QStringLiteral("A"), 100);
    const auto deleted = store->tasks().remove(a);
    // Possible because the deletion has just put A back into the history, with its completion
    // record.
    store->history().correctDuration(a, completed(a).completions.back().id, 80);

    EXPECT_EQ(savedBy([&] { store->tasks().restoreDeleted(*deleted); }), Saved::no);
    EXPECT_TRUE(store->tasks().list().empty());
    EXPECT_EQ(store->deletedItems().size(), 1u);
    EXPECT_DOUBLE_EQ(completed(a).accumulatedTime, 80);
}

// Where undo is refused, restoring from the list still works by making a separate task, so both
// the deleted version and the corrected history entry survive.
TEST_F(TaskDeletionTest, RestoringAChangedTaskFromTheListGivesARecoveredCopy)
{
    const QUuid other = addTask(QStringLiteral("Other"));
    const QUuid a = returnedTask(QStringLiteral("Write report"), 100);
    const auto deleted = store->tasks().remove(a);
    store->history().correctDuration(a, completed(a).completions.back().id, 80);
    // A copy taken before the restore, for the comparison at the end.
    const FocusTask history = completed(a);

    EXPECT_EQ(savedBy([&] { store->restoreDeletedItem(a); }), Saved::atOnce);
    ASSERT_EQ(store->tasks().list().size(), 2u);
    EXPECT_EQ(store->tasks().list()[0].id, other);
    const FocusTask& copy = store->tasks().list()[1];
    // The copy needs an id of its own because the history entry keeps the old one.
    EXPECT_NE(copy.id, a);
    EXPECT_EQ(copy.title, QStringLiteral("Write report (recovered)"));
    // The completions come from the deleted task, as they were before the correction to 80 s.
    EXPECT_EQ(copy.completions, deleted->task.completions);
    EXPECT_EQ(completed(a), history) << "the history entry stays as it is";
    EXPECT_TRUE(store->deletedItems().empty());
}

// With the history entry unchanged since the deletion, the task itself returns under its own id
// and leaves the history, so it is not in both places.
TEST_F(TaskDeletionTest, RestoringAnUnchangedTaskFromTheListPutsItBack)
{
    addTask(QStringLiteral("B"));
    const QUuid a = returnedTask(QStringLiteral("A"), 100);
    // Makes A the active task when it is deleted. Undo with the record would make it active again;
    // the restore by id does not.
    store->tasks().start(a);
    store->tasks().remove(a);
    store->restoreDeletedItem(a);
    EXPECT_EQ(task(a).title, QStringLiteral("A"));
    EXPECT_EQ(taskIDs().back(), a);
    EXPECT_TRUE(store->history().list().empty());
    EXPECT_FALSE(store->tasks().activeID()) << "the list's restore does not make it active";
    EXPECT_TRUE(store->deletedItems().empty());

    EXPECT_EQ(savedBy([&] { store->restoreDeletedItem(QUuid::createUuid()); }), Saved::no);
}

// Bringing the task back through the history also has to clear its recovery entry, which would
// otherwise offer a task that is already in the list. The task starts a new cycle at 0 s.
TEST_F(TaskDeletionTest, ReturningATaskFromTheHistoryDropsItsRecoveryEntry)
{
    const QUuid a = returnedTask(QStringLiteral("A"), 100);
    store->tasks().remove(a);
    ASSERT_EQ(store->deletedItems().size(), 1u);
    store->history().restore(a);
    EXPECT_TRUE(store->deletedItems().empty());
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 0);
}

class NoteOperationsTest : public OperationFixture {
protected:
    std::vector<QUuid> noteIDs() const
    {
        std::vector<QUuid> ids;
        for (const Note& n : store->notes().list())
            ids.push_back(n.id);
        return ids;
    }

    // Notes N0, N1, N2 in list order.
    std::vector<QUuid> threeNotes()
    {
        // Created in reverse because each new note goes to the front. N0 comes last and is
        // therefore the selected note when this returns.
        const QUuid n2 = store->notes().create(QStringLiteral("N2"), QString());
        const QUuid n1 = store->notes().create(QStringLiteral("N1"), QString());
        const QUuid n0 = store->notes().create(QStringLiteral("N0"), QString());
        return {n0, n1, n2};
    }
};

TEST_F(NoteOperationsTest, CreatingANotePutsItFirstAndSelectsIt)
{
    const QUuid older = store->notes().create(QStringLiteral("Older"), QString());
    // Sets the two notes' dates apart, so the checks below cannot pass with the older note's time.
    clock.advance(5);
    QUuid id;
    // The surrounding whitespace must survive: notes store title and body exactly as given.
    EXPECT_EQ(savedBy([&] { id = store->notes().create(QStringLiteral(" Title "), QStringLiteral(" body\n")); }),
              Saved::atOnce);
    EXPECT_EQ(noteIDs(), (std::vector<QUuid>{id, older}));
    EXPECT_EQ(store->notes().selectedID(), id);
    const Note& note = store->notes().list().front();
    EXPECT_EQ(note.title, QStringLiteral(" Title "));
    EXPECT_EQ(note.body, QStringLiteral(" body\n"));
    EXPECT_FALSE(note.richBody);
    EXPECT_EQ(note.createdAt, clock.now());
    EXPECT_EQ(note.modifiedAt, clock.now());
}

TEST_F(NoteOperationsTest, DeletingANoteMovesTheSelection)
{
    struct Case {
        const char* name;
        int selected; // index into the original three
        int deleted;
        int selectedAfter;
    };
    // selectedAfter counts in the original order too. In the first row it is 2, although that note
    // sits at position 1 once the middle one is gone.
    const Case cases[] = {
        {"selected in the middle: the next moves into its place", 1, 1, 2},
        {"selected last: the previous one", 2, 2, 1},
        {"another note: the selection stays", 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        const auto ids = threeNotes();
        store->notes().select(ids[size_t(c.selected)]);

        std::optional<DeletedNote> deleted;
        EXPECT_EQ(savedBy([&] { deleted = store->notes().remove(ids[size_t(c.deleted)]); }), Saved::atOnce);
        ASSERT_TRUE(deleted);
        EXPECT_EQ(deleted->index, c.deleted);
        EXPECT_EQ(deleted->wasSelected, c.selected == c.deleted);
        const std::optional<QUuid> expected = ids[size_t(c.selectedAfter)];
        EXPECT_EQ(store->notes().selectedID(), expected);
        // The record keeps the selection the deletion led to. Undo compares it with the current
        // one to tell whether the user has moved on since.
        EXPECT_EQ(deleted->selectionAfterDeletion, expected);
        EXPECT_EQ(store->deletedItems().front().note, deleted->note);
        EXPECT_EQ(store->deletedItems().front().index, c.deleted);

        // In the first two rows this selects the deleted note again. In the third it was not
        // selected before, so the selection stays where it is.
        store->notes().restoreDeleted(*deleted);
        EXPECT_EQ(noteIDs(), ids);
        EXPECT_EQ(store->notes().selectedID(), ids[size_t(c.selected)])
            << "re-selected while the selection is unchanged";
    }
}

// No selection is also a state undo can compare: none after the deletion and none now counts as
// unchanged, so the note is selected again.
TEST_F(NoteOperationsTest, DeletingTheLastNoteLeavesNothingSelected)
{
    const QUuid only = store->notes().create(QString(), QString());
    const auto deleted = store->notes().remove(only);
    EXPECT_FALSE(store->notes().selectedID());
    EXPECT_FALSE(deleted->selectionAfterDeletion);
    store->notes().restoreDeleted(*deleted);
    EXPECT_EQ(store->notes().selectedID(), only);
}

// The deletion moves the selection to ids[2] and the test then picks ids[0]. Undo sees the
// difference and only puts the note back in its place.
TEST_F(NoteOperationsTest, UndoDoesNotOverrideAMovedSelection)
{
    const auto ids = threeNotes();
    store->notes().select(ids[1]);
    const auto deleted = store->notes().remove(ids[1]);
    store->notes().select(ids[0]);
    store->notes().restoreDeleted(*deleted);
    EXPECT_EQ(noteIDs(), ids);
    EXPECT_EQ(store->notes().selectedID(), ids[0]);
    EXPECT_EQ(savedBy([&] { store->notes().restoreDeleted(*deleted); }), Saved::no) << "already back";
}

// The selection has not moved since the deletion, the case in which undo would select the note
// again. Restoring by id leaves ids[1] selected.
TEST_F(NoteOperationsTest, RestoringANoteFromTheListKeepsTheSelection)
{
    const auto ids = threeNotes();
    store->notes().select(ids[0]);
    store->notes().remove(ids[0]);
    ASSERT_EQ(store->notes().selectedID(), ids[1]);
    store->restoreDeletedItem(ids[0]);
    EXPECT_EQ(noteIDs(), ids);
    EXPECT_EQ(store->notes().selectedID(), ids[1]);
    EXPECT_TRUE(store->deletedItems().empty());
    EXPECT_EQ(savedBy([&] { EXPECT_FALSE(store->notes().remove(QUuid::createUuid())); }), Saved::no);
}

// An absent title or body means "leave as it is". The rich body goes with the body: it is ignored
// when no body is given, and a body without one clears the stored RTF, even if the plain text is
// the same.
TEST_F(NoteOperationsTest, UpdatingANote)
{
    const QByteArray rtf("{\\rtf1 old}");
    struct Case {
        const char* name;
        std::optional<QString> title;
        std::optional<QString> body;
        std::optional<QByteArray> richBody;
        Note expected; // title, body, richBody only
        bool changes;
    };
    const auto note = [](const char* title, const char* body, std::optional<QByteArray> rich) {
        Note n;
        n.title = QString::fromUtf8(title);
        n.body = QString::fromUtf8(body);
        n.richBody = std::move(rich);
        return n;
    };
    const Case cases[] = {
        {"title only", QStringLiteral("New"), std::nullopt, QByteArray("{\\rtf1 ignored}"), note("New", "Body", rtf),
         true},
        {"body without RTF", std::nullopt, QStringLiteral("Body 2"), std::nullopt,
         note("Title", "Body 2", std::nullopt), true},
        {"same body without RTF", std::nullopt, QStringLiteral("Body"), std::nullopt,
         note("Title", "Body", std::nullopt), true},
        {"body with RTF", std::nullopt, QStringLiteral("B"), QByteArray("{\\rtf1 B}"),
         note("Title", "B", QByteArray("{\\rtf1 B}")), true},
        {"equal values", QStringLiteral("Title"), QStringLiteral("Body"), rtf, note("Title", "Body", rtf), false},
        {"nothing given", std::nullopt, std::nullopt, std::nullopt, note("Title", "Body", rtf), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        const QUuid id = store->notes().create(QStringLiteral("Title"), QString());
        // create() is given no rich body in these tests, so the starting RTF has to come from an
        // update.
        store->notes().update(id, std::nullopt, QStringLiteral("Body"), rtf);
        const Date before = store->notes().list().front().modifiedAt;
        // Moves the clock so that a changed modifiedAt differs from the earlier one.
        clock.advance(30);

        // Edits are saved with a delay, unlike creating, deleting or selecting a note, which save
        // at once. An update that changes nothing does not save and keeps the old modification
        // date.
        EXPECT_EQ(savedBy([&] { store->notes().update(id, c.title, c.body, c.richBody); }),
                  c.changes ? Saved::later : Saved::no);
        const Note& stored = store->notes().list().front();
        EXPECT_EQ(stored.title, c.expected.title);
        EXPECT_EQ(stored.body, c.expected.body);
        EXPECT_EQ(stored.richBody, c.expected.richBody);
        EXPECT_EQ(stored.modifiedAt, c.changes ? clock.now() : before);
    }
    EXPECT_EQ(
        savedBy([&] { store->notes().update(QUuid::createUuid(), QStringLiteral("X"), std::nullopt, std::nullopt); }),
        Saved::no);
}

// Selecting a known note saves each time, even when it is already selected. An unknown id is
// ignored, so the selection cannot point to a note that does not exist.
TEST_F(NoteOperationsTest, SelectingANoteSavesEvenWhenAlreadySelected)
{
    const auto ids = threeNotes();
    EXPECT_EQ(savedBy([&] { store->notes().select(ids[2]); }), Saved::atOnce);
    EXPECT_EQ(store->notes().selectedID(), ids[2]);
    EXPECT_EQ(savedBy([&] { store->notes().select(ids[2]); }), Saved::atOnce);
    EXPECT_EQ(savedBy([&] { store->notes().select(QUuid::createUuid()); }), Saved::no);
    EXPECT_EQ(store->notes().selectedID(), ids[2]);
}

} // namespace
} // namespace velmo::test
