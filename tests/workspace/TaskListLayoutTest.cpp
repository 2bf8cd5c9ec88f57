/*
 * Checks TaskListLayout's sizes, task filter and draft splitting against tables of inputs and
 * expected results, each case standing alone.
 */
#include "workspace/TaskListLayout.h"

#include "store/FocusTask.h"

#include <gtest/gtest.h>

namespace velmo {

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
    // 500 loses 56; 900 is capped at 760; 40, which the same loss would take below zero, stays at
    // 1.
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
    // Available height is the height less the top padding, 12 more, and 62 when docked, but at
    // least 60: 400 - 5.1 - 12 - 62 = 320.9. The list takes its rows plus 108, up to that limit:
    // 44 + 108 = 152.
    const Case cases[] = {
        {400, false, 1000, 5.1, 382.9, 382.9}, {400, false, 44, 5.1, 382.9, 152}, {400, true, 1000, 5.1, 320.9, 320.9},
        {1200, false, 0, 60, 1128, 108},       {70, false, 0, 4, 60, 60},         {340, true, 0, 4, 262, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.height << (c.docked ? " docked" : " free"));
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
    // Blanks around the query are ignored, case does not count, and a match may fall inside a
    // title: "RAV" finds "Bravo" under its place in the full list, 2.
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

} // namespace velmo
