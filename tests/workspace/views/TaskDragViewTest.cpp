/*
 * Drives a task row's drag handle with simulated presses, moves, releases and keys, and checks
 * what reaches the task store and the screen. A press either stays a click, which starts the task,
 * or passes a threshold and becomes a drag registered with the shell's drag state. During a drag
 * the handle keeps a preview, an override cursor and a destination row with its drop hint; a drop
 * reorders the list and saves, a cancel leaves the order alone. Scheduler time is advanced by
 * hand, which makes the timed steps repeatable.
 */
#include "WorkspaceFixture.h"

#include <QGuiApplication>

using namespace velmo;
using namespace velmo::test;

namespace {

class TaskDragViewTest : public WorkspaceFixture {
protected:
    // Presses on a row's number handle and moves the pointer by `distance`, then back.
    void pressAndMove(TaskDragSourceView& h, QPointF by)
    {
        press(h, {10, 10});
        moveTo(h, QPointF(10, 10) + by);
    }

    // Starts dragging the task of `row` and moves the pointer over the middle of `over`.
    TaskDragSourceView& dragOver(int row, int over, double y = -1)
    {
        TaskDragSourceView& h = handle(row);
        // 6 points pass the threshold of 5, so the drag has begun before the pointer heads for the
        // target.
        pressAndMove(h, {0, 6});
        // Not an ASSERT: that returns without a value, which a method returning a reference cannot
        // do.
        EXPECT_TRUE(h.dragInProgress());
        QWidget& target = *rows[size_t(over)];
        // The events still go to the dragged handle, so the target's point is converted to the
        // handle's coordinates; a negative y picks the middle of the row.
        moveTo(h, pointOver(h, target, {100, y < 0 ? target.height() / 2.0 : y}));
        return h;
    }

    int savesOf(const std::function<void()>& operation)
    {
        // Writes out pending changes first, so the count afterwards belongs to the operation
        // alone.
        store->save();
        files.clearLog();
        operation();
        return files.writeCount(QStringLiteral("state.json"));
    }
};

TEST_F(TaskDragViewTest, APressWithoutADragClicksTheTask)
{
    struct Case {
        QPointF moved;
        QPointF releasedAt;
        bool clicks;
        const char* what;
    };
    // Going 5 points away uses up the press even when the pointer comes back. 3 points stay under
    // the threshold, but the release at y 60 is off the handle and does not click either.
    const Case cases[] = {
        {{0, 0}, {10, 10}, true, "no move"},
        {{4, 0}, {14, 10}, true, "4 points"},
        {{0, 5}, {10, 10}, false, "5 points, back at the start"},
        {{3, 0}, {13, 60}, false, "released outside the handle"},
    };
    for (const Case& c : cases) {
        // Has to give a fresh state on every pass: the first two cases leave a task running and
        // the last two expect none.
        withLetters(QStringLiteral("AB"));
        showList();
        TaskDragSourceView& h = handle(1);
        // With the drag refused only the click is left to test: a crossed threshold spends
        // the press.
        h.onBeginDrag = [] { return false; };
        pressAndMove(h, c.moved);
        release(h, c.releasedAt);
        EXPECT_EQ(store->tasks().isRunning(), c.clicks) << c.what;
        if (c.clicks) {
            EXPECT_EQ(store->tasks().activeID(), id(QStringLiteral("B")));
            EXPECT_TRUE(store->tasks().isPinned(id(QStringLiteral("B"))));
            EXPECT_GT(shell->host.hoverSuppressions, 0);
        }
        EXPECT_FALSE(h.dragInProgress());
    }
}

TEST_F(TaskDragViewTest, ARefusedDragNeitherDragsNorClicks)
{
    withLetters(QStringLiteral("ABC"));
    showList();
    // C's drag starts straight in the shared drag state, so A's handle finds it taken when its own
    // threshold is crossed.
    ASSERT_TRUE(shell->drag.beginTaskDrag(id(QStringLiteral("C"))));
    TaskDragSourceView& h = handle(0);
    pressAndMove(h, {0, 5});
    EXPECT_FALSE(h.dragInProgress());
    release(h, {10, 10});
    EXPECT_FALSE(store->tasks().isRunning());
    EXPECT_EQ(shell->drag.draggingTaskID(), id(QStringLiteral("C"))) << "the first drag goes on";
}

TEST_F(TaskDragViewTest, KeysCompleteDeleteMoveAndStart)
{
    withLetters(QStringLiteral("ABCD"));
    showList();
    key(handle(1), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(order(), QStringLiteral("ACBD"));
    key(handle(0), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(order(), QStringLiteral("ACBD")) << "the first task cannot move up";
    key(handle(3), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(order(), QStringLiteral("ACDB"));

    // The rows of this list keep their tasks: handle(2) is C's, handle(3) D's.
    key(handle(2), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(order(), QStringLiteral("ADB")) << "Ctrl+Return completes C";
    EXPECT_EQ(store->history().list().front().title, QStringLiteral("C"));

    key(handle(3), Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_EQ(order(), QStringLiteral("AB"));
    EXPECT_EQ(shell->messages.message(), QStringLiteral("Task deleted"));
    shell->messages.undoLastAction();
    EXPECT_EQ(order(), QStringLiteral("ADB"));

    key(handle(0), Qt::Key_Return, Qt::NoModifier, true);
    EXPECT_FALSE(store->tasks().isRunning()) << "a held key's repeats are ignored";
    key(handle(0), Qt::Key_Space);
    EXPECT_EQ(store->tasks().activeID(), id(QStringLiteral("A")));
}

TEST_F(TaskDragViewTest, TheNearestRowShowsWhereTheTaskWouldLand)
{
    withLetters(QStringLiteral("ABCDE"));
    showList();
    TaskDragSourceView& h = dragOver(2, 4);
    ASSERT_TRUE(h.preview());
    EXPECT_TRUE(h.preview()->isVisible());
    EXPECT_EQ(h.preview()->height(), 32);
    EXPECT_EQ(h.preview()->width(), 100) << "a one-letter title";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);

    TaskDropRow& fifth = *rows[4];
    // C comes from above this row and would land after it, so the hint lies on the bottom edge;
    // over the first row, which C would land before, it lies on the top.
    EXPECT_EQ(h.destination(), &fifth);
    EXPECT_TRUE(fifth.dropHint()->isVisible());
    EXPECT_EQ(fifth.dropHint()->geometry(), QRect(0, fifth.height() - 1, fifth.width(), 1)) << "the bottom edge";

    moveTo(h, pointOver(h, *rows[0], {100, 5}));
    EXPECT_FALSE(fifth.dropHint()->isVisible());
    EXPECT_EQ(rows[0]->dropHint()->geometry(), QRect(0, 0, rows[0]->width(), 1)) << "the top edge";
    EXPECT_TRUE(rows[0]->dropHint()->isVisible());

    moveTo(h, pointOver(h, *rows[2], {100, 5}));
    EXPECT_EQ(h.destination(), rows[2]);
    EXPECT_FALSE(rows[2]->dropHint()->isVisible()) << "the dragged task's own row";
    EXPECT_EQ(order(), QStringLiteral("ABCDE")) << "moving does not reorder";

    // Dropped on its own row: the order stays, and the store is still saved.
    EXPECT_GT(savesOf([&] { release(h, pointOver(h, *rows[2], {100, 5})); }), 0);
    EXPECT_EQ(order(), QStringLiteral("ABCDE"));
    EXPECT_FALSE(shell->drag.draggingTaskID());
}

TEST_F(TaskDragViewTest, ADropReordersTheList)
{
    withLetters(QStringLiteral("ABCDE"));
    showList();
    // A task moved down lands after the row it is dropped on: C leaves ABDE and goes behind E.
    TaskDragSourceView& h = dragOver(2, 4);
    EXPECT_GT(savesOf([&] { release(h, pointOver(h, *rows[4], {100, 20})); }), 0) << "a drop saves at once";
    EXPECT_EQ(order(), QStringLiteral("ABDEC"));
    EXPECT_FALSE(h.dragInProgress());
    EXPECT_FALSE(h.preview());
    EXPECT_FALSE(rows[4]->dropHint()->isVisible());
    EXPECT_FALSE(QGuiApplication::overrideCursor());

    // Rows keep their tasks after the reorder, so handle 4 is still E's, though E is now fourth in
    // ABDEC, and rows[1] is B's. E goes before B, giving AEBDC.
    TaskDragSourceView& e = dragOver(4, 1);
    release(e, pointOver(e, *rows[1], {100, 20}));
    EXPECT_EQ(order(), QStringLiteral("AEBDC")) << "E moved up, before the second row's task";
}

TEST_F(TaskDragViewTest, EscapeOrAReleaseAwayFromTheListCancels)
{
    withLetters(QStringLiteral("ABCDE"));
    showList();
    TaskDragSourceView& h = dragOver(0, 3);
    key(h, Qt::Key_Delete);
    EXPECT_TRUE(h.dragInProgress()) << "other keys are swallowed during a drag";
    EXPECT_EQ(order(), QStringLiteral("ABCDE"));
    key(h, Qt::Key_Escape);
    EXPECT_FALSE(h.dragInProgress());
    EXPECT_FALSE(shell->drag.draggingTaskID());
    EXPECT_FALSE(h.preview());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_FALSE(rows[3]->dropHint()->isVisible());
    // The button is still down after Escape, so its release arrives with no drag left; it must
    // neither drop A on D nor count as a click.
    release(h, pointOver(h, *rows[3], {100, 20}));
    EXPECT_EQ(order(), QStringLiteral("ABCDE"));
    EXPECT_FALSE(store->tasks().isRunning()) << "the release after Escape does not click";

    TaskDragSourceView& again = dragOver(0, 3);
    const QPointF outside = pointOver(again, *window, {250, 5}); // above the list
    moveTo(again, outside);
    EXPECT_FALSE(again.preview()->isVisible());
    EXPECT_FALSE(again.destination());
    release(again, outside);
    EXPECT_EQ(order(), QStringLiteral("ABCDE"));
    EXPECT_FALSE(shell->drag.draggingTaskID());
}

TEST_F(TaskDragViewTest, ADragCancelledElsewhereEndsTheHandlesDrag)
{
    withLetters(QStringLiteral("ABC"));
    showList();
    TaskDragSourceView& h = dragOver(0, 2);
    // As when the panel closes under the drag.
    shell->drag.endTaskDrag(true);
    EXPECT_FALSE(h.dragInProgress());
    EXPECT_FALSE(h.preview());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(TaskDragViewTest, AWindowThatGoesAwayCancelsTheDragAtTheNextTick)
{
    withLetters(QStringLiteral("ABC"));
    showList();
    TaskDragSourceView& h = dragOver(0, 2);
    // Nothing releases the button here, so only the timed check can end the drag once the window
    // is gone.
    window->hide();
    scheduler.advance(0.06);
    EXPECT_FALSE(h.dragInProgress());
    EXPECT_FALSE(shell->drag.draggingTaskID());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
    EXPECT_EQ(order(), QStringLiteral("ABC"));
}

TEST_F(TaskDragViewTest, TheListScrollsWhileThePointerRestsNearItsEdge)
{
    QStringList titles;
    for (int i = 0; i < 20; ++i)
        titles.append(QStringLiteral("Task %1").arg(i + 1));
    withTasks(titles);
    showList(300);
    QScrollBar& bar = *scroll->verticalScrollBar();
    ASSERT_GT(bar.maximum(), 300);

    TaskDragSourceView& h = handle(0);
    pressAndMove(h, {0, 6});
    ASSERT_TRUE(h.dragInProgress());
    // 10 pixels inside the bottom edge: each step scrolls 0.6 x 18 = 10.8, in whole pixels.
    moveTo(h, pointOver(h, *scroll->viewport(), {100, 290}));
    // The move itself already makes the first step, before any scheduler time has passed.
    EXPECT_EQ(bar.value(), 11);
    scheduler.advance(0.06);
    EXPECT_EQ(bar.value(), 22) << "the timer scrolls while the pointer rests";
    scheduler.advance(0.06 * 5);
    // Five more steps of 11: 22 + 55 = 77.
    EXPECT_EQ(bar.value(), 77);

    scheduler.advance(0.06 * 200);
    EXPECT_EQ(bar.value(), bar.maximum()) << "until the end of the list";
    const int bottom = bar.value();
    // At the end of the list this point is nearest to the last row, and Task 1 comes from above,
    // so it lands behind Task 20.
    release(h, pointOver(h, *scroll->viewport(), {100, 290}));
    EXPECT_FALSE(h.dragInProgress());
    scheduler.advance(1);
    EXPECT_EQ(bar.value(), bottom) << "the timer stops with the drag";
    EXPECT_EQ(store->tasks().list().back().title, QStringLiteral("Task 1")) << "dropped on the last row";
}

} // namespace
