// The Tasks page inside the real dashboard panel, used the way the user does: every action
// that changes the list while the user is inside a row (typing, an estimate, a drop, the row's
// menu, a checkpoint of the running timer) leaves that row, its editor, popover or drag alive.
#include "PanelFixture.h"
#include "QtPrinters.h"
#include "UserInput.h"

#include "workspace/views/DashboardView.h"
#include "workspace/views/EditableRowTitle.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskEstimatePopover.h"
#include "workspace/views/TaskListPane.h"
#include "workspace/views/TaskRow.h"
#include "workspace/views/TasksNotesView.h"
#include "workspace/views/UnifiedSearchView.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace velmo::test {

// Runs a real panel over four tasks and joins the fixture's store, clock and scheduler with mouse
// and key helpers. Tests compare three things that must agree: order() for the tasks stored,
// rowOrder() for the rows on screen, and widget pointers for whether a row was kept or rebuilt.
class TaskPageTest : public PanelFixture, public UserInput {
protected:
    void SetUp() override
    {
        // A screen without a notch: the panel floats free, as on most Linux desktops. The
        // store banks a running task's time every 5 seconds, as in the application.
        screens.screenList = {FakeScreenGeometry::plainScreen()};
        makeStore(5);
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
        store->tasks().add({"one", "two", "three", "four"});
        // Saved before launch, so the panel opens over settled data and no write of the setup is
        // left for a test to run into.
        store->save();
        launch();
        openTasks();
        // Qt gives keyboard focus only inside the active window; without this the hasFocus checks
        // would fail.
        QApplication::setActiveWindow(&panel());
        settle();
    }

    // A fresh data folder and panel, for the next case of a table.
    void restart()
    {
        // The app is released before the store, and both before their folder. Every widget pointer
        // taken earlier is invalid afterwards, so tests look rows up again.
        app.reset();
        store.reset();
        QDir(dataDir()).removeRecursively();
        SetUp();
    }

    static void settle()
    {
        // Handling one event may post others, for instance a layout after a change of rows. A
        // fixed number of rounds lets these run and still ends if something keeps posting.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Looked up on each call and not kept, because restart() and reopening can replace what is
    // shown.
    DashboardView* view() { return app->dashboard().content()->findChild<DashboardView*>(); }
    TaskListPane* pane() { return view()->workspace()->taskList(); }

    // Finds a row by its present title, so after typing "x" into "two" it must be asked for
    // "twox". Returns null when no row matches; editor() and handle() dereference the result
    // unchecked and need a title that is on screen.
    TaskDropRow* row(const QString& title)
    {
        for (QWidget* w : pane()->rows())
            if (auto* r = static_cast<TaskDropRow*>(w); r->title() == title)
                return r;
        return nullptr;
    }
    EditableRowTitle* editor(const QString& title) { return row(title)->row()->titleEditor(); }
    TaskDragSourceView* handle(const QString& title) { return row(title)->row()->numberHandle(); }

    // The titles of the rows on screen, top to bottom.
    QString rowOrder()
    {
        QStringList titles;
        int y = -1;
        for (QWidget* w : pane()->rows()) {
            auto* r = static_cast<TaskDropRow*>(w);
            // Each row must lie strictly below the one before; starting at -1 lets the first sit
            // at 0. Rows listed in the right order but not laid out so give a text that equals no
            // expected order.
            if (r->y() <= y)
                return QStringLiteral("rows out of place");
            y = r->y();
            titles.append(r->title());
        }
        return titles.join(' ');
    }

    // Puts the caret at the end of a title, as a click into it does.
    EditableRowTitle* beginEditing(const QString& title)
    {
        EditableRowTitle* e = editor(title);
        e->setFocus(Qt::MouseFocusReason);
        // With the caret at the end, typed keys extend the title: "x" after "two" makes "twox"
        // with the caret at 4.
        e->moveCursor(QTextCursor::End);
        settle();
        return e;
    }
};

TEST_F(TaskPageTest, TypingIntoATitleStoresEveryKeystrokeInTheSameEditor)
{
    // A QPointer turns null when its widget is deleted, which is how a replaced editor is noticed
    // instead of being used after its end.
    const QPointer<EditableRowTitle> e = beginEditing("two");
    QTest::keyClicks(e, "ab");
    ASSERT_TRUE(e) << "the editor the user types in is never replaced";
    // The store already holds the new title before Return is pressed; Return only ends the
    // editing.
    EXPECT_EQ(order(" "), "one twoab three four");
    EXPECT_TRUE(e->hasFocus());
    EXPECT_TRUE(e->isEditing());
    QTest::keyClick(e, Qt::Key_Return);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->hasFocus());
    EXPECT_EQ(rowOrder(), "one twoab three four");
}

TEST_F(TaskPageTest, TheRowTheUserIsInSurvivesEveryChangeOfTheList)
{
    struct Case {
        const char* change;
        std::function<void()> make;
        QString rows;
    };
    // The changes run after restart() and after the "x" is typed, so each looks up its ids when
    // called, and the edited task is by then "twox". The expected rows are still written with
    // "two" and adapted in the last check.
    const Case cases[] = {
        {"the running task's checkpoint save",
         [&] {
             store->tasks().start(id("four"));
             // The store was made with an interval of 5 seconds, so two steps of 5 bring two
             // checkpoints while the user is editing.
             scheduler.advance(5);
             scheduler.advance(5);
         },
         "one two three four"},
        {"another title changes", [&] { store->tasks().updateTitle(id("three"), "3"); }, "one two 3 four"},
        {"a task is added", [&] { store->tasks().add({"five"}); }, "one two three four five"},
        {"another task is deleted", [&] { store->tasks().remove(id("one")); }, "two three four"},
        {"another task is completed", [&] { store->tasks().complete(id("four")); }, "one two three"},
        {"the list is reordered", [&] { store->tasks().move(id("four"), 0); }, "four one two three"},
        {"the edited task moves", [&] { store->tasks().move(id("twox"), 3); }, "one three four two"},
        {"action names are switched on", [&] { store->settings().update([](Settings& s) { s.showLabels = true; }); },
         "one two three four"},
        {"a search hides other rows", [&] { app->navigation().setTaskSearch("tw"); }, "two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        restart();
        // Taken while the title is still "two"; the later lookup under "twox" must give this same
        // object.
        const QPointer<TaskDropRow> edited = row("two");
        const QPointer<EditableRowTitle> e = beginEditing("two");
        QTest::keyClicks(e, "x");

        c.make();
        settle();

        // Both the row and its editor must be alive before anything is read from them, so a
        // failure stops here.
        ASSERT_TRUE(edited && e);
        EXPECT_EQ(row("twox"), edited);
        EXPECT_TRUE(e->isEditing());
        EXPECT_TRUE(e->hasFocus());
        EXPECT_EQ(e->toPlainText(), "twox");
        EXPECT_EQ(e->textCursor().position(), 4) << "the caret stays where the user left it";
        // For "the edited task moves" this turns "one three four two" into "one three four twox".
        // A search for "tw" still matches the edited title, so that row remains.
        EXPECT_EQ(rowOrder(), QString(c.rows).replace("two", "twox"));
    }
}

TEST_F(TaskPageTest, AnEmptiedTitleDeletesOnReturnAndTheUndoOfferLives)
{
    EditableRowTitle* e = beginEditing("two");
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    // The store keeps the last title that was not empty; the deletion waits for Return.
    EXPECT_EQ(order(" "), "one two three four") << "an emptied field is not pushed";
    QTest::keyClick(e, Qt::Key_Return);
    settle();
    EXPECT_EQ(order(" "), "one three four");
    EXPECT_EQ(rowOrder(), "one three four");
    EXPECT_EQ(app->messages().message(), QStringLiteral("Task deleted"));
    EXPECT_TRUE(app->messages().undoAvailable());
    EXPECT_TRUE(panel().isVisible());

    app->messages().undoLastAction();
    settle();
    // Undo puts the task back in its old second place with its old title, not at the end.
    EXPECT_EQ(order(" "), "one two three four");
    EXPECT_EQ(rowOrder(), "one two three four");
}

TEST_F(TaskPageTest, SaveAndStartStartsThePinnedTask)
{
    // With no pin chosen, the first task is the one shown at the notch.
    ASSERT_TRUE(store->tasks().isPinned(id("one")));
    TaskRow* r = row("one")->row();
    // Opened through the button, as a user would, so the popover's own handling of focus is part
    // of the test.
    r->estimateButton()->click();
    settle();
    TaskEstimatePopover* popover = r->estimatePopover();
    ASSERT_TRUE(popover->isVisible());
    // The label promises the start because this row is the pinned one, the only kind that saving
    // an estimate starts.
    EXPECT_EQ(popover->saveButton()->text(), "Save and start");
    EXPECT_TRUE(popover->field()->hasFocus());
    // Works without a click because the field already has the focus.
    QTest::keyClicks(popover->field(), "45");
    QTest::keyClick(popover->field(), Qt::Key_Return);
    settle();

    EXPECT_EQ(store->tasks().list().front().estimateMinutes, 45);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), id("one"));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(r->estimateOpen());
}

TEST_F(TaskPageTest, ADropReordersKeepsTheRowsAndSaves)
{
    const QPointer<TaskDropRow> dragged = row("one");
    TaskDragSourceView& h = *handle("one");
    TaskDropRow& target = *row("three");
    // A press alone is not yet a drag; the short move of 10 pixels that follows makes it one,
    // which is checked before going on.
    press(h, QPointF(10, 10));
    moveTo(h, QPointF(10, 20));
    ASSERT_TRUE(h.dragInProgress());
    // The handle that took the press goes on receiving the mouse, so the point over the target row
    // is converted into the handle's own coordinates.
    const QPointF over = pointOver(h, target, QPointF(40, target.height() / 2.0));
    moveTo(h, over);
    release(h, over);
    settle();

    // "one" goes down over "three" and takes its position, 2, so it lands after it.
    EXPECT_EQ(order(" "), "two three one four");
    EXPECT_EQ(rowOrder(), "two three one four");
    EXPECT_EQ(row("one"), dragged) << "the dragged row moved, it was not made again";
    EXPECT_FALSE(app->taskDrag().draggingTaskID());
    EXPECT_FALSE(h.dragInProgress());
    // A second store over the same folder sees only what reached the disk. The scheduler was not
    // advanced after the drop, so a save merely scheduled would not show up here.
    AppStore saved(
        dataDir(), [this] { return clock.now(); }, 0, scheduler, files);
    EXPECT_EQ(saved.tasks().list().size(), 4u);
    EXPECT_EQ(saved.tasks().list()[2].title, "one") << "the drop was saved at once";
}

TEST_F(TaskPageTest, MoveUpFromTheRowMenu)
{
    TaskRow* r = row("three")->row();
    const QPointer<QMenu> menu = r->makeContextMenu();
    // The menu deletes itself on closing, so the test has nothing to free; the QPointer copes with
    // its disappearance.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, whereas exec would block the test until the menu closed.
    menu->popup(r->mapToGlobal(QPoint(10, 10)));
    settle();
    QAction* up = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Move up")
            up = action;
    // If the text of the entry changes, the search finds nothing, and the test stops here instead
    // of passing on a null action.
    ASSERT_NE(up, nullptr);
    // Selecting the entry and pressing Return takes the keyboard's way through the menu instead of
    // triggering the action directly.
    menu->setActiveAction(up);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();

    EXPECT_EQ(order(" "), "one three two four");
    EXPECT_EQ(rowOrder(), "one three two four");
    EXPECT_EQ(row("three")->row(), r);
}

TEST_F(TaskPageTest, ClickToStartStartsPinsAndPutsThePanelAway)
{
    TaskDragSourceView& h = *handle("three");
    // The same handle serves for dragging: a press and release without a move counts as a click.
    click(h, QPointF(10, 10));
    settle();
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), id("three"));
    // Before the click the first task counted as pinned, so the pin really moved to "three".
    EXPECT_EQ(store->tasks().pinnedID(), id("three"));
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(TaskPageTest, KeyboardMovesKeepTheFocusOnTheMovedRow)
{
    TaskDragSourceView* h = handle("two");
    h->setFocus(Qt::TabFocusReason);
    settle();
    key(*h, Qt::Key_Down, Qt::AltModifier);
    settle();
    EXPECT_EQ(order(" "), "one three two four");
    ASSERT_TRUE(h->hasFocus());
    // Sent to whichever widget has the focus, not to h, so the second move works only if the focus
    // followed the row, as it must for someone pressing the keys repeatedly.
    key(*QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
    settle();
    EXPECT_EQ(order(" "), "one three four two");
    EXPECT_EQ(rowOrder(), "one three four two");
    // Comparing with h itself shows that the handle survived two moves and was not replaced by a
    // new one that took the focus.
    EXPECT_EQ(QApplication::focusWidget(), h);
    key(*h, Qt::Key_Up, Qt::AltModifier);
    settle();
    EXPECT_EQ(order(" "), "one three two four");
    EXPECT_EQ(QApplication::focusWidget(), h);
}

TEST_F(TaskPageTest, EscapeGoesToTheFocusedControlBeforeThePanel)
{
    // One place where Escape can land. enter runs on a fresh panel and returns the widget to press
    // the key on, check looks at what the key undid, and panelCloses tells whether the key went on
    // to close the panel.
    struct Case {
        const char* where;
        // Puts the user somewhere and returns the widget that receives the key.
        std::function<QWidget*()> enter;
        std::function<void()> check;
        bool panelCloses;
    };
    const Case cases[] = {
        {"an emptied title",
         [&] {
             EditableRowTitle* e = beginEditing("two");
             e->selectAll();
             QTest::keyClick(e, Qt::Key_Backspace);
             return e;
         },
         [&] {
             EXPECT_EQ(order(" "), "one two three four");
             // The store never received the empty title, so Escape has "two" to put back.
             EXPECT_EQ(editor("two")->toPlainText(), "two");
             EXPECT_FALSE(editor("two")->isEditing());
         },
         false},
        {"a drag",
         [&] {
             TaskDragSourceView& h = *handle("one");
             press(h, QPointF(10, 10));
             moveTo(h, pointOver(h, *row("three"), QPointF(40, 10)));
             // Confirms that the drag began; without it the checks after Escape would pass with
             // nothing cancelled.
             EXPECT_TRUE(app->taskDrag().draggingTaskID());
             // The key goes where a real one would during a drag, to the focused widget.
             return QApplication::focusWidget();
         },
         [&] {
             EXPECT_FALSE(app->taskDrag().draggingTaskID());
             EXPECT_FALSE(handle("one")->dragInProgress());
             EXPECT_EQ(order(" "), "one two three four");
         },
         false},
        {"a drag, the key reaching the panel itself",
         [&] {
             // A drag the coordinator holds while the key lands on the window, not the handle.
             EXPECT_TRUE(app->taskDrag().beginTaskDrag(id("one")));
             // Changes the order first, so the cancellation has something to restore.
             app->taskDrag().reorderDraggedTask(id("three"));
             EXPECT_EQ(order(" "), "two three one four");
             return static_cast<QWidget*>(&panel());
         },
         [&] {
             EXPECT_FALSE(app->taskDrag().draggingTaskID());
             EXPECT_EQ(order(" "), "one two three four");
         },
         false},
        {"the estimate popover",
         [&] {
             row("two")->row()->estimateButton()->click();
             settle();
             // The popover's field gets the key: Escape closes the popover and leaves the panel
             // open.
             return static_cast<QWidget*>(row("two")->row()->estimatePopover()->field());
         },
         [&] { EXPECT_FALSE(row("two")->row()->estimatePopover()->isVisible()); }, false},
        {"the search sheet",
         [&] {
             app->commands().run(QStringLiteral("searchEverything"));
             settle();
             auto* sheet = qobject_cast<UnifiedSearchView*>(view()->searchSheet());
             EXPECT_NE(sheet, nullptr);
             EXPECT_EQ(QApplication::focusWidget(), sheet->field());
             // Gives the sheet a query, so the check can show that closing it leaves nothing
             // behind in the task list's own search.
             QTest::keyClicks(sheet->field(), "two");
             return QApplication::focusWidget();
         },
         [&] {
             EXPECT_FALSE(app->navigation().searchPresented());
             EXPECT_EQ(app->navigation().taskSearch(), "");
         },
         false},
        {"the task search field",
         [&] {
             // This field does not keep Escape for itself, so here the panel closes, as it does
             // when nothing inside has the focus.
             pane()->searchField()->setFocus(Qt::MouseFocusReason);
             return static_cast<QWidget*>(pane()->searchField());
         },
         [] {}, true},
        {"nothing", [&] { return static_cast<QWidget*>(&panel()); }, [] {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Each case needs its own panel, because some of them close it and others leave the focus
        // somewhere else.
        restart();
        QWidget* target = c.enter();
        // A fatal check, since sending a key to a null widget would end the whole test program.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
        c.check();
        EXPECT_EQ(panel().isVisible(), !c.panelCloses);
    }
}

TEST_F(TaskPageTest, EverySearchSheetStartsEmptyWithTheKeyboardInItsField)
{
    app->commands().run(QStringLiteral("searchEverything"));
    settle();
    auto* sheet = qobject_cast<UnifiedSearchView*>(view()->searchSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->field());
    EXPECT_FALSE(sheet->field()->accessibleName().isEmpty());
    ASSERT_NE(view()->searchDimming(), nullptr);
    EXPECT_EQ(view()->searchDimming()->geometry(), view()->rect()) << "the whole dashboard is dimmed";
    // Leaves a query in the sheet, so the empty one at the end proves that it was dropped.
    QTest::keyClicks(sheet->field(), "thr");

    // Closing the panel under the sheet ends that search.
    app->closePanel();
    settle();
    EXPECT_FALSE(app->navigation().searchPresented());
    app->reopen();
    settle();
    // Reopening the panel must not bring the sheet back; the old pointer is not used from here on.
    EXPECT_EQ(view()->searchSheet(), nullptr);
    app->commands().run(QStringLiteral("searchEverything"));
    settle();
    // Fetched again, because the sheet presented now is a new one.
    sheet = qobject_cast<UnifiedSearchView*>(view()->searchSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->query(), "");
}

} // namespace velmo::test
