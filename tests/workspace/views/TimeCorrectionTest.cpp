/*
 * Checks how a stored duration in seconds becomes editable minutes and back, then drives the
 * button that corrects one completion of a finished task. The button tests write a saved state
 * first and open the store on it, since the store takes its tasks from there. After that they type
 * into the button's field, save or cancel, and compare the store with the numbers set up at the
 * start.
 */
#include "workspace/TimeCorrection.h"
#include "workspace/views/TimeCorrectionButton.h"

#include "StoreFixture.h"
#include "WorkspaceSamples.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace velmo {
namespace {

TEST(TimeCorrectionTest, TheFieldShowsMinutesWithTwoDecimals)
{
    EXPECT_EQ(TimeCorrection::minutesText(1500), QStringLiteral("25.00"));
    EXPECT_EQ(TimeCorrection::minutesText(90), QStringLiteral("1.50"));
    EXPECT_EQ(TimeCorrection::minutesText(0), QStringLiteral("0.00"));
    // 31,536,000 seconds are 365 days, or 525,600 minutes, the largest value the parser takes.
    EXPECT_EQ(TimeCorrection::minutesText(31'536'000), QStringLiteral("525600.00"));
}

// A comma works as a decimal sign, so "12,5" is 12.5 x 60 = 750 seconds. An empty optional marks
// refused text and keeps it apart from a valid 0.
TEST(TimeCorrectionTest, ParsesDecimalMinutesWithinAYear)
{
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"25.00", 1500},
        {"12,5", 750},
        {"12.5", 750},
        {"  1.5\n", 90},
        {"0", 0},
        {"-0", 0},
        {"525600", 31'536'000},
        {"525600.01", std::nullopt},
        {"-1", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"12 minutes", std::nullopt},
        {"1,2,3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeCorrection::parseSeconds(QString::fromUtf8(c.text)), c.seconds);
    }
}

// A completed task done twice (25 minutes, then 10) in a store.
class TimeCorrectionButtonTest : public test::StoreFixture {
protected:
    // The task as it was written at the start. It supplies the ids and does not follow later
    // changes; stored() gives the current values.
    FocusTask task;

    void SetUp() override
    {
        task = test::sampleCompletedTask(QStringLiteral("Write report"));
        task.completions[0].duration = 1500;
        CompletionRecord second = task.completions[0];
        // The copy needs its own id, or a correction could not tell the two completions apart.
        second.id = QUuid::createUuid();
        second.duration = 600;
        task.completions.push_back(second);
        // The same as the last completion's duration, which is the one the task's own time
        // follows.
        task.accumulatedTime = 600;
        test::SampleWorkspace workspace;
        workspace.completedTasks = {task};
        writeState(workspace.state());
        makeStore();
    }

    const FocusTask& stored() const { return store->history().list().at(0); }
};

TEST_F(TimeCorrectionButtonTest, OpeningFillsTheFieldAndSavingStoresTheMinutes)
{
    TimeCorrectionButton button(task.id, task.completions[0], *store);
    EXPECT_EQ(button.text(), QStringLiteral("Edit time"));
    button.click();
    ASSERT_TRUE(button.isOpen());
    EXPECT_EQ(button.minutesField()->text(), QStringLiteral("25.00"));
    EXPECT_FALSE(button.showsError());

    // Saved unchanged it stores the same 1,500 seconds; an earlier completion leaves the
    // task's own time alone.
    button.save();
    EXPECT_FALSE(button.isOpen());
    EXPECT_EQ(stored().completions[0].duration, 1500);

    button.open();
    button.minutesField()->setText(QStringLiteral("12,5"));
    // Return in the field saves just as save() does.
    QTest::keyClick(button.minutesField(), Qt::Key_Return);
    EXPECT_FALSE(button.isOpen());
    EXPECT_EQ(stored().completions[0].duration, 750);
    EXPECT_EQ(stored().completions[1].duration, 600);
    EXPECT_EQ(stored().accumulatedTime, 600);

    // Cancel stores nothing, whatever the field holds.
    button.open();
    button.minutesField()->setText(QStringLiteral("5"));
    button.cancel();
    EXPECT_FALSE(button.isOpen());
    EXPECT_EQ(stored().completions[0].duration, 750);
}

TEST_F(TimeCorrectionButtonTest, CorrectingTheLastCompletionAlsoChangesTheTasksTime)
{
    // This is the later of the two completions, so the task's time has to go from 600 to 0 with
    // it. 0 is a valid duration, not a missing one.
    TimeCorrectionButton button(task.id, task.completions[1], *store);
    button.open();
    button.minutesField()->setText(QStringLiteral("0"));
    button.save();
    EXPECT_EQ(stored().completions[1].duration, 0);
    EXPECT_EQ(stored().accumulatedTime, 0);
    // Reads the saved state, to show that the correction was written and not just held in memory.
    EXPECT_EQ(readState()["completedTasks"][0]["completions"][1]["duration"], 0);
}

TEST_F(TimeCorrectionButtonTest, AnInvalidValueShowsTheErrorAndStoresNothing)
{
    TimeCorrectionButton button(task.id, task.completions[0], *store);
    // One button serves all four texts, so each round has to end closed, with the stored 1,500
    // seconds untouched.
    for (const char* text : {"525600.01", "-1", "abc", ""}) {
        SCOPED_TRACE(text);
        button.open();
        button.minutesField()->setText(QString::fromUtf8(text));
        button.save();
        EXPECT_TRUE(button.isOpen());
        EXPECT_TRUE(button.showsError());
        EXPECT_EQ(stored().completions[0].duration, 1500);
        // Opening again refills the field and hides the error line.
        button.cancel();
        EXPECT_FALSE(button.isOpen());
        button.open();
        EXPECT_FALSE(button.showsError());
        EXPECT_EQ(button.minutesField()->text(), QStringLiteral("25.00"));
        button.cancel();
    }
    EXPECT_EQ(TimeCorrection::invalidDurationMessage,
              QStringLiteral("Enter a valid duration from 0 to 525600 minutes."));
}

} // namespace
} // namespace velmo
