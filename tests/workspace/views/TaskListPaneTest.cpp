/*
 * Puts a task list pane of 600 by 500 in a window and checks its search, adding, focus and layout,
 * and which rows it builds. Search text and draft live in the shell's navigation state and are
 * mirrored into the saved workspace; the tests change them in the pane or in that state and expect
 * the other side to follow. With thousands of tasks the pane holds widgets only for the rows in
 * and near the view, plus the focused one. A hidden pane puts off building rows until it is shown
 * or a task is revealed.
 */
#include "FakeViewContext.h"

#include "ui/VelmoAction.h"
#include "workspace/TaskListLayout.h"
#include "workspace/views/DashboardToolbar.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskListPane.h"
#include "workspace/views/TaskRow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTest>

#include <cmath>

namespace velmo::test {

class TaskListPaneTest : public ViewContextFixture {
protected:
    std::unique_ptr<QWidget> window;
    TaskListPane* pane = nullptr;

    void makePane(const QStringList& titles = {})
    {
        onboard();
        if (!titles.isEmpty())
            store->tasks().add(titles);
        makeViews();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        pane = new TaskListPane(*store, shell->views, window.get());
        pane->resize(600, 500);
        activate(window.get());
        QApplication::processEvents();
    }

    std::vector<std::pair<int, QString>> shownRows() const
    {
        std::vector<std::pair<int, QString>> rows;
        for (QWidget* w : pane->rows()) {
            auto* row = static_cast<TaskDropRow*>(w);
            rows.emplace_back(row->number(), row->title());
        }
        return rows;
    }

    // Taken from the store, so a search that hides rows does not change the result.
    QStringList titles() const
    {
        QStringList result;
        for (const FocusTask& t : store->tasks().list())
            result.append(t.title);
        return result;
    }

    void TearDown() override
    {
        // The pane refers to the store and the shell's views, so it must go before the fixture
        // takes those down.
        window.reset();
        ViewContextFixture::TearDown();
    }
};

TEST_F(TaskListPaneTest, SearchShowsMatchingRowsWithTheirNumbers)
{
    makePane({"alpha", "beta", "bravo"});
    EXPECT_EQ(shownRows(), (std::vector<std::pair<int, QString>>{{1, "alpha"}, {2, "beta"}, {3, "bravo"}}));
    // isVisibleTo asks whether the button would show if the pane did, so the answer does not
    // depend on the window's own state.
    EXPECT_FALSE(pane->clearSearchButton()->isVisibleTo(pane));

    QTest::keyClicks(pane->searchField(), "b");
    EXPECT_EQ(shell->navigation.taskSearch(), "b");
    EXPECT_EQ(store->workspace().taskSearch, "b");
    // The numbers stay the places in the whole list: beta keeps 2 although it is now the first row
    // shown.
    EXPECT_EQ(shownRows(), (std::vector<std::pair<int, QString>>{{2, "beta"}, {3, "bravo"}}));
    EXPECT_TRUE(pane->clearSearchButton()->isVisibleTo(pane));
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));

    shell->navigation.setTaskSearch("zzz");
    EXPECT_TRUE(shownRows().empty());
    EXPECT_TRUE(pane->noMatchesLabel()->isVisibleTo(pane));

    // Blank searches filter nothing and never claim there is no match.
    shell->navigation.setTaskSearch("   ");
    EXPECT_EQ(shownRows().size(), 3u);
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));
    // The spaces are still text in the field, so there is something to clear.
    EXPECT_TRUE(pane->clearSearchButton()->isVisibleTo(pane));

    pane->clearSearchButton()->click();
    EXPECT_EQ(shell->navigation.taskSearch(), "");
    EXPECT_EQ(pane->searchField()->text(), "");
}

TEST_F(TaskListPaneTest, NoMatchesAlsoWithAnEmptyList)
{
    makePane();
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));
    shell->navigation.setTaskSearch("x");
    EXPECT_TRUE(pane->noMatchesLabel()->isVisibleTo(pane));
}

TEST_F(TaskListPaneTest, PastingSeveralLinesAddsOneTaskPerLine)
{
    makePane({"existing"});
    // This search matches none of the pasted tasks; adding has to clear it, or only one of the
    // four rows expected at the end would show.
    shell->navigation.setTaskSearch("exist");
    pane->addField()->setFocus();
    QApplication::clipboard()->setText("first\nsecond\r\n\n  third  ");
    pane->addField()->paste();
    // The draft keeps the pasted text unchanged, line breaks and spaces too. Splitting and
    // trimming wait until Return, where the empty line drops out.
    EXPECT_EQ(shell->navigation.taskDraft(), "first\nsecond\r\n\n  third  ");
    EXPECT_TRUE(pane->addButton()->isEnabled());

    QTest::keyClick(pane->addField(), Qt::Key_Return);

    EXPECT_EQ(titles(), (QStringList{"existing", "first", "second", "third"}));
    EXPECT_EQ(shell->navigation.taskDraft(), "");
    EXPECT_EQ(shell->navigation.taskSearch(), "");
    EXPECT_EQ(store->workspace().taskDraft, "");
    EXPECT_EQ(pane->addField()->text(), "");
    EXPECT_TRUE(pane->addField()->hasFocus());
    EXPECT_EQ(shownRows().size(), 4u);
}

TEST_F(TaskListPaneTest, BlankDraftAddsNothingAndIsKept)
{
    makePane({"one"});
    shell->navigation.setTaskDraft("  \n ");
    EXPECT_FALSE(pane->addButton()->isEnabled());
    // Called directly, since the disabled button would swallow a click and leave the method's own
    // check untested.
    pane->addTask();
    EXPECT_EQ(titles(), QStringList{"one"});
    EXPECT_EQ(shell->navigation.taskDraft(), "  \n ");
}

TEST_F(TaskListPaneTest, ArrivingAtAnEmptyListFocusesTheAddField)
{
    makePane();
    QApplication::processEvents();
    EXPECT_TRUE(pane->addField()->hasFocus());

    shell->navigation.activateSection(WorkspaceSection::notes);
    QApplication::processEvents();
    EXPECT_FALSE(pane->addField()->hasFocus());

    // Added while the other section is active: on return the list has a task, so the focus is not
    // taken to the add field.
    store->tasks().add({"one"});
    shell->navigation.activateSection(WorkspaceSection::tasks);
    QApplication::processEvents();
    EXPECT_FALSE(pane->addField()->hasFocus());
}

TEST_F(TaskListPaneTest, ListIsCentredUnderItsTopPaddingAndDockedAddsTheToolbar)
{
    makePane({"one", "two"});
    ASSERT_EQ(pane->size(), QSize(600, 500));
    // 544 is the pane's width of 600 less 28 on either side, and the rows are measured 14
    // narrower, at 530. Both titles are short enough for one line, hence one height taken twice.
    const double rows = 2 * TaskListPane::rowHeight("one", 544 - 14, false);
    EXPECT_EQ(pane->stackGeometry(), QRect(28, int(std::lround(TaskListLayout::topPadding(500))), 544,
                                           int(std::lround(TaskListLayout::contentHeight(rows)))));
    EXPECT_FALSE(pane->toolbar()->isVisibleTo(pane));
}

} // namespace velmo::test

namespace velmo::test {

// A long list builds the rows in view and a margin, in the order of the list on screen and for
// assistive tools; the row the keyboard is in stays built wherever the list scrolls.
TEST_F(TaskListPaneTest, ALongListBuildsOnlyTheRowsInViewInTheirOrder)
{
    QStringList many;
    // Every seventh title is long enough to wrap, so row heights differ and a row's position
    // cannot be had by multiplying.
    for (int i = 1; i <= 2000; ++i)
        many.append(i % 7 == 0 ? QStringLiteral("task %1 with a title long enough to wrap onto a second and maybe a "
                                                "third line of the list, which changes its height")
                                     .arg(i)
                               : QStringLiteral("task %1").arg(i));
    makePane(many);
    const auto expectRowsInOrder = [&] {
        const std::vector<TaskDropRow*>& rows = pane->rows();
        ASSERT_FALSE(rows.empty());
        // A QObject lists its children in the order they were added unless they are restacked, so
        // a row built later for a place further up has to be moved among its siblings.
        std::vector<TaskDropRow*> children;
        for (QObject* child : pane->rowsArea()->children())
            if (auto* row = qobject_cast<TaskDropRow*>(child); row && !row->isHidden())
                children.push_back(row);
        EXPECT_EQ(children, rows) << "the accessibility tree lists the rows as the screen shows them";
        for (size_t i = 1; i < rows.size(); ++i) {
            EXPECT_LT(rows[i - 1]->number(), rows[i]->number());
            // Neighbours in the list touch; the row the keyboard is in may stand apart.
            if (rows[i]->number() == rows[i - 1]->number() + 1) {
                // bottom() is the last pixel inside the row, y + height - 1: a row at 0 with
                // height 30 ends at 29 and the next starts at 30.
                EXPECT_EQ(rows[i - 1]->geometry().bottom() + 1, rows[i]->y()) << "row " << rows[i]->number();
            }
            EXPECT_EQ(rows[i]->height(), rows[i]->heightForWidth(rows[i]->width()));
        }
    };
    EXPECT_LT(pane->rows().size(), size_t(120));
    EXPECT_EQ(pane->rows().front()->number(), 1);
    expectRowsInOrder();

    // The keyboard on the first row; the list scrolls to its end.
    TaskDropRow* first = pane->rows().front();
    // Focus keeps this row built while the list is far away, so from here on rows() can jump from
    // number 1 to numbers near 2000.
    first->row()->numberHandle()->setFocus(Qt::TabFocusReason);
    TaskDropRow* last = pane->revealTask(store->tasks().list().back().id);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->number(), 2000);
    EXPECT_EQ(pane->rowFor(store->tasks().list().front().id), first) << "the focused row stays";
    EXPECT_TRUE(first->row()->numberHandle()->hasFocus());
    EXPECT_EQ(pane->rowFor(store->tasks().list()[1000].id), nullptr);
    EXPECT_LT(pane->rows().size(), size_t(120));
    const QRect lastInView(last->mapTo(pane->scrollArea()->viewport(), QPoint()), last->size());
    EXPECT_TRUE(pane->scrollArea()->viewport()->rect().contains(lastInView));

    // A task deleted and put back by Undo takes its place among the rows, on screen and in order.
    const QUuid middle = store->tasks().list()[1990].id;
    const auto deleted = store->tasks().remove(middle);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(pane->rowFor(middle), nullptr);
    store->tasks().restoreDeleted(*deleted);
    ASSERT_TRUE(pane->rowFor(middle));
    expectRowsInOrder();

    // Back at the top, the first rows are there again.
    pane->revealTask(store->tasks().list()[3].id);
    ASSERT_TRUE(pane->rowFor(store->tasks().list()[0].id));
    EXPECT_EQ(pane->rowFor(store->tasks().list().back().id), nullptr);
    expectRowsInOrder();
}

} // namespace velmo::test

namespace velmo::test {

// A list that is not shown (another page is, or the panel is closed) builds no rows when the
// store changes, however large the change: a synced copy of thousands of tasks replacing the
// list costs nothing until the list is shown, and then only the rows in view are built.
TEST_F(TaskListPaneTest, AHiddenListBuildsItsRowsWhenShown)
{
    QStringList many;
    for (int i = 1; i <= 2000; ++i)
        many.append(QStringLiteral("task %1").arg(i));
    makePane(many);
    ASSERT_FALSE(pane->rows().empty());
    pane->hide();

    SyncedWorkspace copy = store->syncedWorkspace();
    QSet<QUuid> copied;
    for (size_t i = 0; i < copy.tasks.size(); ++i) {
        // New ids let builtForCopy tell rows made for the copy from rows left over from the old
        // list.
        copy.tasks[i].id = QUuid::createUuid();
        copy.tasks[i].title = QStringLiteral("copied %1").arg(i + 1);
        copied.insert(copy.tasks[i].id);
    }
    // The pins name tasks by their old ids, which the copy no longer contains.
    copy.pinnedTaskID.reset();
    copy.secondPinnedTaskID.reset();
    const auto builtForCopy = [&] {
        int built = 0;
        // Counts the children of the rows area, hidden ones too, because rows() alone could miss
        // widgets built but not shown.
        for (TaskDropRow* row : pane->rowsArea()->findChildren<TaskDropRow*>(Qt::FindDirectChildrenOnly))
            built += copied.contains(row->targetID()) ? 1 : 0;
        return built;
    };
    ASSERT_TRUE(store->installSyncedWorkspace(std::move(copy), false, false));
    store->tasks().add({QStringLiteral("added while hidden")});
    shell->navigation.setTaskSearch(QStringLiteral("copied"));
    shell->navigation.setTaskSearch(QString());
    QApplication::processEvents();
    EXPECT_EQ(builtForCopy(), 0);

    pane->show();
    QApplication::processEvents();
    ASSERT_FALSE(pane->rows().empty());
    EXPECT_EQ(pane->rows().front()->number(), 1);
    EXPECT_EQ(pane->rows().front()->title(), QStringLiteral("copied 1"));
    // Equal counts leave no room for surplus rows built for the copy. The task added while hidden
    // is number 2001, far below the view, and so plays no part.
    EXPECT_EQ(size_t(builtForCopy()), pane->rows().size());
    EXPECT_LT(pane->rows().size(), size_t(120));

    // Hidden again, a task put in view by the shell is built at once.
    pane->hide();
    store->tasks().add({QStringLiteral("revealed")});
    // The row has to come back from the call itself, with no show() and no event processing in
    // between.
    ASSERT_TRUE(pane->revealTask(store->tasks().list().back().id));
    EXPECT_EQ(pane->revealTask(store->tasks().list().back().id)->title(), QStringLiteral("revealed"));
}

} // namespace velmo::test
