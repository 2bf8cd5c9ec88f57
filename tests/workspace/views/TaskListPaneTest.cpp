#include "FakeViewContext.h"

#include "ui/VelmoAction.h"
#include "workspace/TaskListLayout.h"
#include "workspace/views/DashboardToolbar.h"
#include "workspace/views/TaskDragView.h"
#include "workspace/views/TaskListPane.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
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
            store->addTasks(titles);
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

    QStringList titles() const
    {
        QStringList result;
        for (const FocusTask& t : store->tasks())
            result.append(t.title);
        return result;
    }

    void TearDown() override
    {
        window.reset();
        ViewContextFixture::TearDown();
    }
};

TEST_F(TaskListPaneTest, SearchShowsMatchingRowsWithTheirNumbers)
{
    makePane({"alpha", "beta", "bravo"});
    EXPECT_EQ(shownRows(), (std::vector<std::pair<int, QString>>{{1, "alpha"}, {2, "beta"}, {3, "bravo"}}));
    EXPECT_FALSE(pane->clearSearchButton()->isVisibleTo(pane));

    QTest::keyClicks(pane->searchField(), "b");
    EXPECT_EQ(shell->navigation.taskSearch(), "b");
    EXPECT_EQ(store->workspace().taskSearch, "b");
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
    shell->navigation.setTaskSearch("exist");
    pane->addField()->setFocus();
    QApplication::clipboard()->setText("first\nsecond\r\n\n  third  ");
    pane->addField()->paste();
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

    store->addTasks({"one"});
    shell->navigation.activateSection(WorkspaceSection::tasks);
    QApplication::processEvents();
    EXPECT_FALSE(pane->addField()->hasFocus());
}

TEST_F(TaskListPaneTest, ListIsCentredUnderItsTopPaddingAndDockedAddsTheToolbar)
{
    makePane({"one", "two"});
    ASSERT_EQ(pane->size(), QSize(600, 500));
    const double rows = 2 * TaskListPane::rowHeight("one", 544 - 14, false);
    EXPECT_EQ(pane->stackGeometry(), QRect(28, int(std::lround(TaskListLayout::topPadding(500))), 544,
                                           int(std::lround(TaskListLayout::contentHeight(rows)))));
    EXPECT_FALSE(pane->toolbar()->isVisibleTo(pane));
}

} // namespace velmo::test
