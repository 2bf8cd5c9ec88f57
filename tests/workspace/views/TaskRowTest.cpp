/*
 * Drives the rows of a task list through their real buttons, estimate popover, menus and events,
 * then reads the outcome back from the store. Each test first fills the store with tasks named by
 * letters and then builds the list window. That order matters, since the rows are made from the
 * tasks the store holds at that moment. Most checks come in pairs: what the row shows, and what
 * the store now holds.
 */
#include "AccessibleAction.h"
#include "WorkspaceFixture.h"

#include "workspace/EstimateEntry.h"
#include "workspace/views/EditableRowTitle.h"
#include "workspace/views/TaskEstimatePopover.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace velmo;
using namespace velmo::test;

namespace {

class TaskRowTest : public WorkspaceFixture {
protected:
    // The index counts from 0 in list order, so with "AB" row(1) is task B. It is not checked, and
    // there are no rows before showList() has run.
    TaskRow& row(int index) { return *rows[size_t(index)]->row(); }

    // Looks the task up again on each call, so a check made after a save sees the store as it is
    // now. A missing title fails the test but still returns an empty task, because ADD_FAILURE,
    // unlike ASSERT, does not leave the function.
    const FocusTask& stored(const QString& title)
    {
        for (const FocusTask& t : store->tasks().list())
            if (t.title == title)
                return t;
        // Static, because the function returns a reference that has to outlive the call.
        static const FocusTask none;
        ADD_FAILURE() << "no task " << title.toStdString();
        return none;
    }

    // Opens the estimate popover of the row, types `text` and saves.
    void typeEstimate(TaskRow& r, const QString& text)
    {
        // The estimate button toggles the popover, so clicking it while the popover is open would
        // close it.
        if (!r.estimateOpen())
            r.estimateButton()->click();
        r.estimatePopover()->field()->setText(text);
        r.estimatePopover()->saveButton()->click();
    }
};

// The first task counts as pinned while nothing else is, so these tests work on the second.
TEST_F(TaskRowTest, TheEstimateFieldTakesOnlyWholeMinutes)
{
    withLetters(QStringLiteral("AB"));
    showList();
    TaskRow& r = row(1);
    TaskEstimatePopover& popover = *r.estimatePopover();

    // 0 and 10081 lie just outside the accepted range of 1 to 10080. All five texts go through the
    // same open popover: each refusal leaves it open, so typeEstimate clicks the estimate button
    // only the first time.
    for (const QString& text : {QStringLiteral("0"), QStringLiteral("10081"), QStringLiteral("1.5"),
                                QStringLiteral("abc"), QStringLiteral("-5")}) {
        typeEstimate(r, text);
        EXPECT_TRUE(popover.showsError()) << text.toStdString();
        EXPECT_EQ(popover.errorLabel()->text(), EstimateEntry::invalidMessage);
        // The popover grows to show the whole message, both of its lines.
        QLabel* error = popover.errorLabel();
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // lower label would cut the message off.
        EXPECT_GE(error->height(), error->heightForWidth(error->width()));
        EXPECT_LE(error->geometry().bottom(), popover.rect().bottom());
        EXPECT_TRUE(r.estimateOpen()) << "the popover stays open";
        EXPECT_FALSE(stored(QStringLiteral("B")).estimateMinutes) << "nothing is saved";
    }

    // Spaces around the number are dropped, and a successful save closes the popover.
    typeEstimate(r, QStringLiteral(" 45 "));
    EXPECT_EQ(stored(QStringLiteral("B")).estimateMinutes, 45);
    EXPECT_FALSE(r.estimateOpen());
    EXPECT_EQ(r.estimateButton()->accessibleName(), QStringLiteral("Estimated time: 45 minutes"));

    // Reopening shows the stored estimate without the error line.
    r.estimateButton()->click();
    // The field was left holding " 45 " with its spaces, so a plain "45" shows that it was filled
    // again from the stored number.
    EXPECT_EQ(popover.field()->text(), QStringLiteral("45"));
    EXPECT_FALSE(popover.showsError());
    // isVisibleTo asks about the button relative to the popover, so the answer does not depend on
    // whether the windows above are on screen.
    EXPECT_TRUE(popover.removeButton()->isVisibleTo(&popover));

    // An emptied field removes the estimate, like "Remove".
    typeEstimate(r, QStringLiteral("  "));
    EXPECT_FALSE(stored(QStringLiteral("B")).estimateMinutes);
    EXPECT_EQ(r.estimateButton()->accessibleName(), QStringLiteral("Add time estimate"));
    // B was never pinned, so neither saving nor removing its estimate may start it.
    EXPECT_FALSE(store->tasks().isRunning());
}

// The save button's title and its effect both depend on the task's state: an unpinned task or one
// already running is only saved, while a pinned idle one is saved and started.
TEST_F(TaskRowTest, SavingAnEstimateStartsAPinnedTaskThatIsNotRunning)
{
    withLetters(QStringLiteral("ABC"));
    showList();
    EXPECT_EQ(row(1).estimateSaveTitle(), QStringLiteral("Save")) << "unpinned";

    store->tasks().pin(id(QStringLiteral("B")));
    ASSERT_TRUE(store->tasks().isPinned(id(QStringLiteral("B"))));
    EXPECT_EQ(row(1).estimateSaveTitle(), QStringLiteral("Save and start"));
    row(1).estimateButton()->click();
    EXPECT_EQ(row(1).estimatePopover()->saveButton()->text(), QStringLiteral("Save and start"));
    // The popover is already open from the click above, so this only types and saves. 10080 is the
    // largest value accepted: 7 x 24 x 60 minutes.
    typeEstimate(row(1), QStringLiteral("10080"));
    EXPECT_EQ(stored(QStringLiteral("B")).estimateMinutes, 10080);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), id(QStringLiteral("B")));
    EXPECT_EQ(row(1).estimateSaveTitle(), QStringLiteral("Save")) << "pinned and running";

    // B is still running here, so a wrongly started C would show up as a changed active task.
    ASSERT_FALSE(store->tasks().isPinned(id(QStringLiteral("C"))));
    typeEstimate(row(2), QStringLiteral("20"));
    EXPECT_EQ(store->tasks().activeID(), id(QStringLiteral("B"))) << "an unpinned task never starts";
}

TEST_F(TaskRowTest, TheCompleteButtonShowsOnHoverFocusOrWithLabels)
{
    withLetters(QStringLiteral("AB"));
    showList();
    TaskRow& r = row(0);
    // The cast is unchecked, so this works only while the button's graphics effect is an opacity
    // effect.
    const auto opacity = [&] {
        return static_cast<QGraphicsOpacityEffect*>(r.completeButton()->graphicsEffect())->opacity();
    };
    EXPECT_FALSE(r.showsCompletion());
    EXPECT_EQ(opacity(), 0);
    // The attribute lets real mouse events pass through the button, but click() sends no mouse
    // event and is not stopped by it. The call below therefore checks that the row itself refuses
    // to complete the task.
    EXPECT_TRUE(r.completeButton()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "ignores clicks";
    r.completeButton()->click();
    EXPECT_EQ(store->tasks().list().size(), 2u) << "an invisible button completes nothing";

    // The enter event is sent straight to the row, so the result does not depend on where the real
    // pointer is. sendEvent delivers at once, and the checks can follow directly.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), r.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&r, &enter);
    EXPECT_TRUE(r.showsCompletion());
    EXPECT_EQ(opacity(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&r, &leave);
    EXPECT_FALSE(r.showsCompletion());

    // Focus goes to the button and not to the row, as it does when a user tabs to it.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(r.completeButton(), &focus);
    EXPECT_TRUE(r.showsCompletion());
    QFocusEvent blur(QEvent::FocusOut, Qt::TabFocusReason);
    // With hover and focus both gone, only the label setting below can make the button show.
    QApplication::sendEvent(r.completeButton(), &blur);

    // The existing row has to follow the setting, as the list is not built again.
    store->settings().update([](Settings& s) { s.showLabels = true; });
    EXPECT_TRUE(r.showsCompletion());
    EXPECT_EQ(r.completeButton()->text(), QStringLiteral("Complete"));
    r.completeButton()->click();
    ASSERT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(store->history().list().front().title, QStringLiteral("A"));
}

TEST_F(TaskRowTest, AThirdTaskCannotBePinned)
{
    withLetters(QStringLiteral("ABC"));
    showList();
    EXPECT_EQ(row(1).pinButton()->toolTip(), QStringLiteral("Pin task"));
    EXPECT_EQ(row(1).pinButton()->accessibleName(), QStringLiteral("Pin task: B"));
    // The first task's implied pin lasts only while nothing else is pinned, so A is pinned
    // outright. The click on B then makes two, and C's button is disabled with a tooltip giving
    // the reason.
    store->tasks().pin(id(QStringLiteral("A")));
    row(1).pinButton()->click();
    EXPECT_TRUE(store->tasks().isPinned(id(QStringLiteral("A"))));
    EXPECT_TRUE(store->tasks().isPinned(id(QStringLiteral("B"))));
    EXPECT_EQ(row(1).pinButton()->toolTip(), QStringLiteral("Unpin task"));
    EXPECT_EQ(row(1).pinButton()->accessibleName(), QStringLiteral("Unpin task: B"));
    EXPECT_FALSE(row(2).pinButton()->isEnabled());
    EXPECT_EQ(row(2).pinButton()->toolTip(), QStringLiteral("Two tasks are pinned. Unpin one first."));
}

// The pin and the estimate are toggle buttons to a screen reader: its Toggle, a key and a
// click all pin, and all open and close the estimate, whose button stays checked only while
// the task has one.
TEST_F(TaskRowTest, PinAndEstimateActAlikeForEveryWayOfPressingThem)
{
    withLetters(QStringLiteral("AB"));
    showList();
    const QUuid b = id(QStringLiteral("B"));
    // Each gesture runs the full cycle on the same row and must leave it unpinned and closed,
    // which is where the next gesture starts.
    for (const auto& [gesture, press] : switchGestures) {
        SCOPED_TRACE(gesture);
        ASSERT_TRUE(press(row(1).pinButton()));
        EXPECT_TRUE(store->tasks().isPinned(b));
        EXPECT_TRUE(row(1).pinButton()->isChecked());
        ASSERT_TRUE(press(row(1).pinButton()));
        EXPECT_FALSE(store->tasks().isPinned(b));
        EXPECT_FALSE(row(1).pinButton()->isChecked());

        ASSERT_TRUE(press(row(1).estimateButton()));
        EXPECT_TRUE(row(1).estimateOpen());
        // Qt flips a checkable button when it is pressed, so the row has to set the state back: B
        // has no estimate yet, even with its popover open.
        EXPECT_FALSE(row(1).estimateButton()->isChecked());
        ASSERT_TRUE(press(row(1).estimateButton()));
        EXPECT_FALSE(row(1).estimateOpen());
        EXPECT_FALSE(row(1).estimateButton()->isChecked());
    }
    typeEstimate(row(1), QStringLiteral("30"));
    EXPECT_TRUE(row(1).estimateButton()->isChecked());
    ASSERT_TRUE(doAccessibleAction(row(1).estimateButton(), QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(row(1).estimateOpen());
    EXPECT_TRUE(row(1).estimateButton()->isChecked()) << "it still has its estimate";
}

TEST_F(TaskRowTest, TheMenuOffersWhatTheTaskAllows)
{
    withLetters(QStringLiteral("ABC"));
    const QUuid note = store->notes().create(QStringLiteral("Plan"), QString());
    // The task made from the note is added after the letters, so it is row(3), the last one.
    store->tasks().addReviewed({QStringLiteral("From note")}, note);
    showList();

    // Turns a menu into a list of texts, with "-" for a separator and " (off)" after a disabled
    // entry. It also deletes the menu, which belongs to the caller of makeContextMenu.
    const auto actions = [](QMenu* menu) {
        QStringList names;
        for (QAction* a : menu->actions())
            names.append(a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : " (off)"));
        delete menu;
        return names;
    };
    EXPECT_EQ(actions(row(0).makeContextMenu()),
              QStringList({"Start", "Complete", "Move up (off)", "Move down", "-", "Delete"}));
    EXPECT_EQ(actions(row(3).makeContextMenu()),
              QStringList({"Start", "Complete", "Move up", "Move down (off)", "Open original note", "-", "Delete"}));
    QMenu* noteMenu = row(3).makeContextMenu();
    // Entry 4 is "Open original note", after Start, Complete, Move up and Move down.
    noteMenu->actions()[4]->trigger();
    delete noteMenu;
    EXPECT_EQ(store->notes().selectedID(), note);
    EXPECT_EQ(shell->navigation.selectedSection(), WorkspaceSection::notes);

    // The row stays the same, but a menu made after the note is gone no longer offers to open it.
    store->notes().remove(note);
    EXPECT_EQ(actions(row(3).makeContextMenu()),
              QStringList({"Start", "Complete", "Move up", "Move down (off)", "-", "Delete"}));

    QMenu* menu = row(1).makeContextMenu();
    // Delete is the last entry. Undo must bring B back between A and C, not at the end of the
    // list.
    menu->actions().constLast()->trigger();
    delete menu;
    EXPECT_EQ(order(), QStringLiteral("AC") + QStringLiteral("From note"));
    EXPECT_EQ(shell->messages.message(), QStringLiteral("Task deleted"));
    ASSERT_TRUE(shell->messages.undoAvailable());
    shell->messages.undoLastAction();
    EXPECT_EQ(order(), QStringLiteral("ABC") + QStringLiteral("From note"));
}

TEST_F(TaskRowTest, StartingFromTheMenuPinsTheTaskAndPutsThePanelAway)
{
    withLetters(QStringLiteral("AB"));
    showList();
    QMenu* menu = row(1).makeContextMenu();
    // Start is the first entry. B is not pinned beforehand, so the pin checked below comes from
    // starting it.
    menu->actions().constFirst()->trigger();
    delete menu;
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), id(QStringLiteral("B")));
    EXPECT_TRUE(store->tasks().isPinned(id(QStringLiteral("B"))));
    EXPECT_GT(shell->host.hoverSuppressions, 0);
}

} // namespace

TEST_F(TaskRowTest, TheTitleTakesTheDashboardsTextColour)
{
    withLetters(QStringLiteral("A"));
    showList();
    // The dashboard sets a dark palette high up; the title must draw with it, not with the
    // application's default black text on the black backdrop.
    QWidget* top = row(0).window();
    // Changes a copy of the window's palette, so the other colours stay as they were. The title
    // gets the new one by inheritance from its window.
    QPalette dark = top->palette();
    dark.setColor(QPalette::Text, Qt::white);
    top->setPalette(dark);
    QApplication::processEvents();
    EXPECT_EQ(row(0).titleEditor()->palette().color(QPalette::Text), QColor(Qt::white));
    // A fully transparent base colour means the title paints no background of its own and the
    // backdrop shows through.
    EXPECT_EQ(row(0).titleEditor()->palette().color(QPalette::Base).alpha(), 0);
}
