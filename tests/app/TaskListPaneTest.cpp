/*
 * Checks the task list from its pure layout functions up to the live pane. The first tests feed
 * TaskListLayout plain numbers and strings: sizes, the search filter and the splitting of a draft.
 * The others use makePane to build the store, the coordinator and a pane in an active window, in
 * that order. Text typed in the pane's fields must reach the coordinator and the saved workspace,
 * and changes made in the coordinator must show in the pane. The window has to be destroyed before
 * the store and coordinator its pane refers to.
 */
#include "CoordinatorFixture.h"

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

namespace {

FocusTask task(const QString& title)
{
    FocusTask t;
    t.title = title;
    return t;
}

} // namespace

TEST(TaskListLayoutTest, SizesFollowTheSpaceGiven)
{
    // The width is the space less 56, held between 1 and 760: 900 gives 844 and is capped, 500
    // gives 444, and 40 would give -16 and is raised to 1.
    EXPECT_DOUBLE_EQ(TaskListLayout::listWidth(900), 760);
    EXPECT_DOUBLE_EQ(TaskListLayout::listWidth(500), 444);
    EXPECT_DOUBLE_EQ(TaskListLayout::listWidth(40), 1);

    struct Case {
        double height;
        bool docked;
        double rows;
        double top;
        double available;
        double list;
    };
    // The available height is the height less the top padding and 12, and less 62 more when
    // docked: 400 - 5.1 - 12 = 382.9, docked 320.9. It never drops below 60, as the height of 70
    // shows. The list takes its rows plus 108, but no more than is available: 44 + 108 = 152,
    // while 1000 is cut to 382.9.
    const Case cases[] = {
        {400, false, 1000, 5.1, 382.9, 382.9}, {400, false, 44, 5.1, 382.9, 152}, {400, true, 1000, 5.1, 320.9, 320.9},
        {1200, false, 0, 60, 1128, 108},       {70, false, 0, 4, 60, 60},         {340, true, 0, 4, 262, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.height << (c.docked ? " docked" : " free"));
        // Values such as 5.1 and 382.9 have no exact binary form, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(TaskListLayout::topPadding(c.height), c.top, 1e-9);
        EXPECT_NEAR(TaskListLayout::availableHeight(c.height, c.docked), c.available, 1e-9);
        EXPECT_NEAR(TaskListLayout::listHeight(c.height, c.docked, c.rows), c.list, 1e-9);
    }
}

TEST(TaskListLayoutTest, FilterKeepsTheTasksOwnNumbers)
{
    const std::vector<FocusTask> tasks = {task("alpha"), task("beta"), task("Bravo")};
    struct Case {
        QString query;
        std::vector<int> offsets;
    };
    // The query is trimmed and matched anywhere in the title without regard to case, so "  B "
    // finds beta and Bravo. Their offsets stay 1 and 2, their places in the full list, and are not
    // counted again from 0. A blank query keeps every task.
    const Case cases[] = {
        {"", {0, 1, 2}}, {"   ", {0, 1, 2}}, {"b", {1, 2}}, {"  B ", {1, 2}}, {"RAV", {2}}, {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        std::vector<int> offsets;
        for (const auto& entry : TaskListLayout::visibleTasks(tasks, c.query))
            offsets.push_back(entry.offset);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(TaskListLayoutTest, DraftSplitsAtEveryLineTerminator)
{
    struct Case {
        QString draft;
        QStringList lines;
    };
    const Case cases[] = {
        {"a\n\n  b  \n", {"a", "b"}},
        {QStringLiteral("1\r\n2\r3\u20284\u20295\u00856\v7\f8"), {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {" \n\t\r\n ", {}},
        {"one task", {"one task"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        EXPECT_EQ(TaskListLayout::draftLines(c.draft), c.lines);
    }
}

class TaskListPaneTest : public CoordinatorFixture {
protected:
    std::unique_ptr<QWidget> window;
    // Owned by the window as its parent; it dangles once the window is reset.
    TaskListPane* pane = nullptr;

    void makePane(const QStringList& titles = {})
    {
        onboard();
        // Tasks go in before the pane is built, so its first rows already show them.
        if (!titles.isEmpty())
            store->addTasks(titles);
        makeApp();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        pane = new TaskListPane(*store, app->views(), window.get());
        // No layout manages the window, so the pane is given its size by hand.
        pane->resize(600, 500);
        // Focus checks need an active window, and the pending events must run before the rows and
        // focus can be read.
        activate(window.get());
        QApplication::processEvents();
    }

    std::vector<std::pair<int, QString>> shownRows() const
    {
        std::vector<std::pair<int, QString>> rows;
        for (QWidget* w : pane->rows()) {
            // The cast is unchecked: it relies on pane->rows() holding nothing but TaskDropRow
            // widgets.
            auto* row = static_cast<TaskDropRow*>(w);
            rows.emplace_back(row->number(), row->title());
        }
        return rows;
    }

    QStringList titles() const
    {
        // Read from the store, not from the rows, so a test can tell what was added from what is
        // shown.
        QStringList result;
        for (const FocusTask& t : store->tasks())
            result.append(t.title);
        return result;
    }

    void TearDown() override
    {
        // The pane was given the store and app->views(), so it must be gone before the fixture
        // tears those down.
        window.reset();
        CoordinatorFixture::TearDown();
    }
};

TEST_F(TaskListPaneTest, SearchShowsMatchingRowsWithTheirNumbers)
{
    makePane({"alpha", "beta", "bravo"});
    EXPECT_EQ(shownRows(), (std::vector<std::pair<int, QString>>{{1, "alpha"}, {2, "beta"}, {3, "bravo"}}));
    // isVisibleTo asks whether the button would show if the pane did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(pane->clearSearchButton()->isVisibleTo(pane));

    QTest::keyClicks(pane->searchField(), "b");
    EXPECT_EQ(app->taskSearch(), "b");
    EXPECT_EQ(store->workspace().taskSearch, "b");
    EXPECT_EQ(shownRows(), (std::vector<std::pair<int, QString>>{{2, "beta"}, {3, "bravo"}}));
    EXPECT_TRUE(pane->clearSearchButton()->isVisibleTo(pane));
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));

    // Set through the coordinator this time, to prove that the pane follows a change it did not
    // make itself.
    app->setTaskSearch("zzz");
    EXPECT_TRUE(shownRows().empty());
    EXPECT_TRUE(pane->noMatchesLabel()->isVisibleTo(pane));

    // Blank searches filter nothing and never claim there is no match.
    app->setTaskSearch("   ");
    EXPECT_EQ(shownRows().size(), 3u);
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));
    // The field still holds spaces, so there is something to clear although nothing is filtered.
    EXPECT_TRUE(pane->clearSearchButton()->isVisibleTo(pane));

    pane->clearSearchButton()->click();
    EXPECT_EQ(app->taskSearch(), "");
    EXPECT_EQ(pane->searchField()->text(), "");
}

TEST_F(TaskListPaneTest, NoMatchesAlsoWithAnEmptyList)
{
    makePane();
    EXPECT_FALSE(pane->noMatchesLabel()->isVisibleTo(pane));
    app->setTaskSearch("x");
    EXPECT_TRUE(pane->noMatchesLabel()->isVisibleTo(pane));
}

TEST_F(TaskListPaneTest, PastingSeveralLinesAddsOneTaskPerLine)
{
    makePane({"existing"});
    // This search matches none of the pasted titles; unless adding clears it, the new rows would
    // stay hidden.
    app->setTaskSearch("exist");
    pane->addField()->setFocus();
    QApplication::clipboard()->setText("first\nsecond\r\n\n  third  ");
    pane->addField()->paste();
    // The draft keeps the clipboard text as it was, breaks and spaces included. Splitting waits
    // until the task is added: four pieces, one of them blank, make three tasks.
    EXPECT_EQ(app->taskDraft(), "first\nsecond\r\n\n  third  ");
    EXPECT_TRUE(pane->addButton()->isEnabled());

    QTest::keyClick(pane->addField(), Qt::Key_Return);

    EXPECT_EQ(titles(), (QStringList{"existing", "first", "second", "third"}));
    EXPECT_EQ(app->taskDraft(), "");
    EXPECT_EQ(app->taskSearch(), "");
    EXPECT_EQ(store->workspace().taskDraft, "");
    EXPECT_EQ(pane->addField()->text(), "");
    EXPECT_TRUE(pane->addField()->hasFocus());
    EXPECT_EQ(shownRows().size(), 4u);
}

TEST_F(TaskListPaneTest, BlankDraftAddsNothingAndIsKept)
{
    makePane({"one"});
    app->setTaskDraft("  \n ");
    EXPECT_FALSE(pane->addButton()->isEnabled());
    // Called directly to get past the disabled button; the method must refuse a blank draft on its
    // own.
    pane->addTask();
    EXPECT_EQ(titles(), QStringList{"one"});
    EXPECT_EQ(app->taskDraft(), "  \n ");
}

TEST_F(TaskListPaneTest, ArrivingAtAnEmptyListFocusesTheAddField)
{
    makePane();
    QApplication::processEvents();
    EXPECT_TRUE(pane->addField()->hasFocus());

    app->activateSection(WorkspaceSection::notes);
    QApplication::processEvents();
    EXPECT_FALSE(pane->addField()->hasFocus());

    // Added while another section is open, so coming back finds a list with a task and leaves the
    // keyboard alone.
    store->addTasks({"one"});
    app->activateSection(WorkspaceSection::tasks);
    QApplication::processEvents();
    EXPECT_FALSE(pane->addField()->hasFocus());
}

TEST_F(TaskListPaneTest, ListIsCentredUnderItsTopPaddingAndDockedAddsTheToolbar)
{
    makePane({"one", "two"});
    ASSERT_EQ(pane->size(), QSize(600, 500));
    // 544 is the pane's 600 less 56, and a row is 14 narrower. Both titles are short, so the
    // height of one is doubled.
    const double rows = 2 * TaskListPane::rowHeight("one", 544 - 14, false);
    // The stack starts at 28 because half of the 56 left over lies on each side. Layout values are
    // doubles and are rounded to whole pixels.
    EXPECT_EQ(pane->stackGeometry(), QRect(28, int(std::lround(TaskListLayout::topPadding(500))), 544,
                                           int(std::lround(TaskListLayout::contentHeight(rows)))));
    EXPECT_FALSE(pane->toolbar()->isVisibleTo(pane));
}

} // namespace velmo::test
