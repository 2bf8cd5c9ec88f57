/*
 * Checks how the coordinator reorders tasks by drag and by keyboard, and when each change reaches
 * the state file. A test seeds one-letter tasks with withTasks, acts through app->taskDrag(), then
 * reads the outcome from order() and from saves(), which tells a write made at once from a save
 * still due. A drag runs begin, reorder, end: the reorder only leaves a save pending, the end
 * writes. Beginning a drag and moving by keyboard both commit an open edit first. The last test
 * covers estimates, which can start the pinned task.
 */
#include "CoordinatorFixture.h"

#include "store/AppStore.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// A coordinator over the tasks named by the letters of `titles`.
class TaskDragCoordinationTest : public CoordinatorFixture {
protected:
    // Each character becomes one task, so an expected order such as "BCDAE" can be read letter by
    // letter and id() finds a task by its letter.
    void withTasks(const QString& titles)
    {
        // Each case of a table starts on an empty data folder.
        app.reset();
        // The store goes after the app that was made over it, and both are gone before the folder
        // is deleted, so neither outlives the data it works on.
        store.reset();
        QDir(dataDir()).removeRecursively();
        makeStore();
        for (QChar c : titles)
            store->tasks().add({QString(c)});
        // Writes the seed tasks before the coordinator exists, so it starts with nothing of the
        // setup unsaved.
        store->save();
        makeApp();
    }

    // Whether the operation wrote the state file at once, and whether a save is still due.
    std::pair<bool, bool> saves(const std::function<void()>& operation)
    {
        // Saving first settles what earlier steps left pending, and clearing the log then drops
        // that very write; what is counted below belongs to the operation alone. {true, false}
        // means written at once, {false, true} left for later, {false, false} nothing to save.
        store->save();
        files.clearLog();
        operation();
        return {files.writeCount(QStringLiteral("state.json")) > 0, store->hasPendingSave()};
    }

    // An edit registered with the coordinator, counting its commits.
    int commits = 0;
    void openEdit()
    {
        // The id is random because no real row is needed: only the callback matters. The count
        // runs on through a whole test, as withTasks does not reset it.
        app->editing().registerEdit(QUuid::createUuid(), [this] { ++commits; });
    }
};

TEST_F(TaskDragCoordinationTest, BeginningADragRemembersTheOrderAndRefusesASecondOne)
{
    withTasks(QStringLiteral("ABC"));
    store->tasks().complete(id(QStringLiteral("C")));
    // Completing C moved it out of the list, so its id has to come from the history.
    const QUuid completed = store->history().list().front().id;

    openEdit();
    EXPECT_FALSE(app->taskDrag().beginTaskDrag(completed)) << "completed tasks cannot be dragged";
    EXPECT_FALSE(app->taskDrag().beginTaskDrag(QUuid::createUuid()));
    // Two refused drags but one commit: the first attempt flushed the edit, and the second found
    // none open.
    EXPECT_EQ(commits, 1);
    EXPECT_FALSE(app->taskDrag().draggingTaskID());

    EXPECT_TRUE(app->taskDrag().beginTaskDrag(id(QStringLiteral("A"))));
    openEdit();
    EXPECT_FALSE(app->taskDrag().beginTaskDrag(id(QStringLiteral("B"))));
    EXPECT_EQ(commits, 2) << "editing is flushed even when the drag is refused";
    // The refused drag of B must not take over from the drag of A.
    EXPECT_EQ(app->taskDrag().draggingTaskID(), id(QStringLiteral("A")));
}

TEST_F(TaskDragCoordinationTest, ADropLandsBesideTheTargetRow)
{
    struct Case {
        QString dragged, target, expected;
    };
    // The dragged task takes the target's position. Going down it lands after the target (A from 0
    // to 3), going up before it (E from 4 to 1), and over itself it stays.
    const Case cases[] = {
        {QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("BCDAE")},
        {QStringLiteral("E"), QStringLiteral("B"), QStringLiteral("AEBCD")},
        {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("ABCDE")},
    };
    for (const Case& c : cases) {
        withTasks(QStringLiteral("ABCDE"));
        ASSERT_TRUE(app->taskDrag().beginTaskDrag(id(c.dragged)));
        const auto [atOnce, pending] = saves([&] { app->taskDrag().reorderDraggedTask(id(c.target)); });
        EXPECT_EQ(order(), c.expected) << c.dragged.toStdString() << " over " << c.target.toStdString();
        EXPECT_FALSE(atOnce);
        // A save is due only when the order really changed, so C over C leaves none.
        EXPECT_EQ(pending, c.expected != QStringLiteral("ABCDE"));

        // saves() has already flushed the reorder, so this write comes from ending the drag
        // itself, even for C over C where nothing moved.
        const auto [endSaved, endPending] = saves([&] { app->taskDrag().endTaskDrag(false); });
        EXPECT_TRUE(endSaved) << "the end of a drop saves at once";
        EXPECT_EQ(order(), c.expected);
        EXPECT_FALSE(app->taskDrag().draggingTaskID());
    }
}

TEST_F(TaskDragCoordinationTest, ReorderingWithoutADragOrOverAnUnknownRowDoesNothing)
{
    withTasks(QStringLiteral("ABC"));
    EXPECT_EQ(saves([&] { app->taskDrag().reorderDraggedTask(id(QStringLiteral("C"))); }),
              std::make_pair(false, false));
    ASSERT_TRUE(app->taskDrag().beginTaskDrag(id(QStringLiteral("A"))));
    // Here a drag is running, but the target id belongs to no task; neither the order nor the save
    // state may change.
    EXPECT_EQ(saves([&] { app->taskDrag().reorderDraggedTask(QUuid::createUuid()); }), std::make_pair(false, false));
    EXPECT_EQ(order(), QStringLiteral("ABC"));
}

TEST_F(TaskDragCoordinationTest, ACancelledDragPutsBackTheOrderItStartedFrom)
{
    withTasks(QStringLiteral("ABC"));
    ASSERT_TRUE(app->taskDrag().beginTaskDrag(id(QStringLiteral("A"))));
    // Meanwhile the list changes: B deleted, X added, the order shuffled.
    store->tasks().remove(id(QStringLiteral("B")));
    store->tasks().add({QStringLiteral("X")});
    store->tasks().move(id(QStringLiteral("A")), 2);
    ASSERT_EQ(order(), QStringLiteral("CXA"));

    const auto [atOnce, pending] = saves([&] { app->taskDrag().endTaskDrag(true); });
    // Putting back ABC does not undo the other edits: B stays deleted, A and C return to their old
    // relative order, and X, unknown when the drag began, follows them.
    EXPECT_EQ(order(), QStringLiteral("ACX"));
    EXPECT_TRUE(atOnce);
    EXPECT_FALSE(app->taskDrag().draggingTaskID());

    EXPECT_EQ(saves([&] { app->taskDrag().endTaskDrag(true); }), std::make_pair(false, false)) << "no drag, no save";
}

TEST_F(TaskDragCoordinationTest, ClosingThePanelCancelsTheDrag)
{
    withTasks(QStringLiteral("ABC"));
    ASSERT_TRUE(app->taskDrag().beginTaskDrag(id(QStringLiteral("A"))));
    app->taskDrag().reorderDraggedTask(id(QStringLiteral("C")));
    ASSERT_EQ(order(), QStringLiteral("BCA"));
    app->closePanel();
    EXPECT_FALSE(app->taskDrag().draggingTaskID());
    EXPECT_EQ(order(), QStringLiteral("ABC"));
}

TEST_F(TaskDragCoordinationTest, KeyboardMovesSwapWithinTheList)
{
    struct Case {
        QString task;
        int offset;
        QString expected;
    };
    // The task trades places with the one at the offset: A by 2 gives CBAD, where a shift would
    // give BCAD. Offsets that leave the list, A by -1 or D by 1, change nothing.
    const Case cases[] = {
        {QStringLiteral("B"), -1, QStringLiteral("BACD")}, {QStringLiteral("B"), 1, QStringLiteral("ACBD")},
        {QStringLiteral("A"), 2, QStringLiteral("CBAD")},  {QStringLiteral("A"), -1, QStringLiteral("ABCD")},
        {QStringLiteral("D"), 1, QStringLiteral("ABCD")},
    };
    for (const Case& c : cases) {
        withTasks(QStringLiteral("ABCD"));
        // Registered after withTasks, which replaces the coordinator and any edit it held.
        openEdit();
        const int before = commits;
        const auto [atOnce, pending] = saves([&] { app->taskDrag().moveTaskByKeyboard(id(c.task), c.offset); });
        EXPECT_EQ(order(), c.expected) << c.task.toStdString() << " by " << c.offset;
        // Unlike a reorder during a drag, a keyboard move has no later end step, so it is written
        // at once; a move that goes nowhere writes nothing.
        EXPECT_EQ(atOnce, c.expected != QStringLiteral("ABCD"));
        EXPECT_EQ(commits, before + 1) << "editing is flushed first";
    }
}

TEST_F(TaskDragCoordinationTest, SavingAnEstimateStartsAPinnedTaskOnly)
{
    withTasks(QStringLiteral("AB"));
    const QUuid a = id(QStringLiteral("A"));
    const QUuid b = id(QStringLiteral("B"));

    // B is second and no pin has been chosen, so its estimate is stored without starting the
    // timer.
    app->pins().saveEstimate(b, 30);
    EXPECT_EQ(store->tasks().list()[1].estimateMinutes, 30);
    EXPECT_FALSE(store->tasks().isRunning()) << "an unpinned task never starts";

    store->tasks().pin(a);
    app->pins().saveEstimate(a, std::nullopt);
    EXPECT_FALSE(store->tasks().isRunning()) << "removing the estimate never starts";
    // Both conditions are now met, a pinned task and an actual number of minutes, and only then
    // does the timer run.
    app->pins().saveEstimate(a, 45);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), a);
}

} // namespace
