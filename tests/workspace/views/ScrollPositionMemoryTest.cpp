/*
 * Exercises how the task list's scroll offset travels between the scroll bar and the store's saved
 * workspace, under the key "tasks". A capture, set off by flushEditing or by a posted
 * notification, writes the bar's value to the store; a restore brings it back while events are
 * processed. The tests move the bar, set off one or the other, and compare bar and store.
 */
#include "FakeViewContext.h"

#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "ui/ScrollPositionMemory.h"
#include "workspace/views/TaskListPane.h"
#include "workspace/views/TasksNotesView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace velmo::test {

// The task list inside the workspace's sections, in a window, with enough tasks to scroll.
class ScrollPositionMemoryTest : public ViewContextFixture {
protected:
    std::unique_ptr<QWidget> window;
    // Owned by window as its child, so it dangles from the moment window is reset until
    // showWorkspace builds the next one.
    TasksNotesView* view = nullptr;

    void makeStoreWithTasks(int count)
    {
        onboard();
        QStringList titles;
        for (int i = 1; i <= count; ++i)
            titles.append(QStringLiteral("Task %1").arg(i));
        store->tasks().add(titles);
    }

    // Builds everything on screen anew, and drops the old window before the old shell, since the
    // old view still refers to that shell's views.
    void showWorkspace()
    {
        window.reset();
        shell.reset();
        makeViews();
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        view = new TasksNotesView(*store, shell->views, window.get());
        view->resize(600, 400);
        activate(window.get());
        settle();
    }

    // Several passes, because handling one event can post another, and a restore only takes effect
    // after the call that asks for it.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QScrollBar* bar() const { return view->taskList()->scrollArea()->verticalScrollBar(); }

    void TearDown() override
    {
        window.reset();
        ViewContextFixture::TearDown();
    }
};

TEST_F(ScrollPositionMemoryTest, OffsetSurvivesSwitchingSections)
{
    makeStoreWithTasks(40);
    showWorkspace();
    // The range has to exceed 300, or the bar would clamp the value set below and the saved offset
    // would differ.
    ASSERT_GT(bar()->maximum(), 300);
    EXPECT_EQ(bar()->value(), 0);

    bar()->setValue(300);
    shell->editing.flushEditing();
    EXPECT_EQ(store->workspace().scrollPositions.value("tasks"), 300);

    shell->navigation.activateSection(WorkspaceSection::notes);
    settle();
    // Something scrolls the hidden list meanwhile; a capture while hidden keeps the saved value.
    bar()->setValue(0);
    shell->editing.flushEditing();
    EXPECT_EQ(store->workspace().scrollPositions.value("tasks"), 300);

    shell->editing.flushEditing();
    shell->navigation.activateSection(WorkspaceSection::tasks);
    settle();
    EXPECT_EQ(bar()->value(), 300);
}

TEST_F(ScrollPositionMemoryTest, OffsetSurvivesARestart)
{
    makeStoreWithTasks(40);
    showWorkspace();
    bar()->setValue(250);
    shell->editing.flushEditing();
    store->save();
    window.reset();
    shell.reset();

    makeStore();
    // Checked before any new view exists, so the 250 can only have come from what save() wrote.
    EXPECT_EQ(store->workspace().scrollPositions.value("tasks"), 250);
    showWorkspace();
    EXPECT_EQ(bar()->value(), 250);
}

TEST_F(ScrollPositionMemoryTest, SavedOffsetsAreClampedToTheContent)
{
    struct Case {
        double saved;
        bool toEnd;
    };
    // Beyond the end goes to the end, below the start to 0. Infinity and NaN are no usable offsets
    // and give 0 too, so infinity does not count as a very large number.
    const Case cases[] = {
        {1e6, true},
        {-40, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        window.reset();
        shell.reset();
        makeStoreWithTasks(40);
        store->updateWorkspace([&](SavedWorkspace& w) { w.scrollPositions["tasks"] = c.saved; });
        showWorkspace();
        EXPECT_EQ(bar()->value(), c.toEnd ? bar()->maximum() : 0);
        EXPECT_FALSE(view->taskList()->scrollMemory()->pendingY());
        // Leave a value the next store can write.
        store->updateWorkspace([&](SavedWorkspace& w) { w.scrollPositions.clear(); });
    }
}

TEST_F(ScrollPositionMemoryTest, CaptureBeforeAPendingRestoreKeepsTheSavedValue)
{
    makeStoreWithTasks(40);
    store->updateWorkspace([&](SavedWorkspace& w) { w.scrollPositions["tasks"] = 200; });
    showWorkspace();
    ASSERT_EQ(bar()->value(), 200);

    // 20 differs from the saved 200, so a capture that read the bar too early would show in the
    // store.
    bar()->setValue(20);
    NotificationCenter::defaultCenter().post(notification::restoreWorkspace, store.get());
    // The restore has not run yet: this capture must not write 20.
    NotificationCenter::defaultCenter().post(notification::captureWorkspace, store.get());
    EXPECT_EQ(store->workspace().scrollPositions.value("tasks"), 200);
    settle();
    EXPECT_EQ(bar()->value(), 200);
}

TEST_F(ScrollPositionMemoryTest, NotificationsOfAnotherStoreAreIgnored)
{
    makeStoreWithTasks(40);
    showWorkspace();
    bar()->setValue(120);
    // The sender tells which store is meant; with this one as sender nothing may be stored, though
    // the bar stands at 120.
    QObject stranger;
    NotificationCenter::defaultCenter().post(notification::captureWorkspace, &stranger);
    EXPECT_FALSE(store->workspace().scrollPositions.contains("tasks"));
}

} // namespace velmo::test
