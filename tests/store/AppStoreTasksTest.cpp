/*
 * Drives a store's tasks through timing, completion, creation, reordering and lookup by id, and
 * checks both what is held in memory and how the change reaches the state file. Time comes from
 * the fixture's clock and scheduler, so expected seconds are exact. A running stretch counts in
 * elapsed() at once and is added to accumulatedTime when it is settled by a pause, a save, a
 * switch to another task or a completion. Completing moves the task to the history with a record
 * of that cycle, and restoring it opens a new cycle. Operations are mostly wrapped in savedBy(),
 * which tells a save made at once from a delayed one and from none.
 */
#include "OperationFixture.h"

#include <cmath>
#include <limits>

namespace velmo::test {
namespace {

// Comparisons with this value are false, so a range check written as "below the minimum or above
// the maximum" would let it through. The idle and correction cases below hold the store to
// refusing it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using TaskTimingTest = OperationFixture;

// The task runs 90 s, stands still for 1000 s and runs 10 s more, so exactly 100 s must be banked.
TEST_F(TaskTimingTest, StartingAndPausingBanksTheRunningTime)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const Date t0 = clock.now();

    EXPECT_EQ(savedBy([&] { store->tasks().start(a); }), Saved::atOnce);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), a);
    EXPECT_EQ(task(a).firstStartedAt, t0);

    clock.advance(90);
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), 90);
    // A second start must not begin a new stretch: that would lose the 90 s not yet banked.
    EXPECT_EQ(savedBy([&] { store->tasks().start(a); }), Saved::no) << "starting the running task again";

    EXPECT_EQ(savedBy([&] { store->tasks().pause(); }), Saved::atOnce);
    EXPECT_FALSE(store->tasks().isRunning());
    EXPECT_EQ(store->tasks().activeID(), a);
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 90);
    // The file is checked as well as memory: the banked time has to be in what the pause wrote,
    // not just in the list.
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), 90);

    // A stopped clock does not tick, and a second start keeps the first start date.
    clock.advance(1000);
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), 90);
    store->tasks().start(a);
    clock.advance(10);
    store->tasks().pause();
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 100);
    EXPECT_EQ(task(a).firstStartedAt, t0);

    EXPECT_EQ(savedBy([&] { store->tasks().pause(); }), Saved::atOnce) << "pausing saves even when nothing runs";
    EXPECT_EQ(savedBy([&] { store->tasks().start(QUuid::createUuid()); }), Saved::no);
}

// The switch itself settles A. Of the 75 s that pass, the first 30 belong to A and the last 45 to
// B alone, and A stays in the list with its time.
TEST_F(TaskTimingTest, StartingAnotherTaskBanksTheFirstOne)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    store->tasks().start(a);
    clock.advance(30);
    store->tasks().start(b);
    clock.advance(45);

    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 30);
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), 30);
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(b), clock.now()), 45);
    EXPECT_EQ(store->tasks().activeID(), b);
    EXPECT_EQ(store->tasks().list().size(), 2u);
}

TEST_F(TaskTimingTest, AClockGoingBackBanksNothing)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const Date start = clock.now();
    store->tasks().start(a);

    // At this reading the stretch is -30 s long and must count as 0. The save must not move the
    // stretch's start back either: the pause at start + 10 would then bank 40 s instead of 10.
    clock.set(start - 30);
    store->save(); // settles at the earlier reading
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 0);
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), 0);

    // The stretch still counts from the original start.
    clock.set(start + 10);
    store->tasks().pause();
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 10);
}

TEST_F(TaskTimingTest, CheckpointsWriteTheRunningTimeOnlyWhileRunning)
{
    // The argument sets the checkpoint interval in seconds. The store is replaced before the task
    // is added, so the task lives in the store that has checkpoints.
    makeStore(5);
    const QUuid a = addTask(QStringLiteral("A"));
    store->tasks().start(a);
    files.clearLog();
    // Checkpoints fall at 5 s and 10 s, so 12 s give two writes, and the file holds the 10 s
    // settled by the last of them, not 12.
    scheduler.advance(12);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 2);
    EXPECT_DOUBLE_EQ(readState()["tasks"][0]["accumulatedTime"].get<double>(), 10);

    store->tasks().pause();
    // Cleared after the pause because the pause itself writes. The 20 s that follow would hold
    // four checkpoints if the task still ran.
    files.clearLog();
    scheduler.advance(20);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 0);
}

// The time banked is 700 s less the idle time past 300 s. Idle for 300 s stops the task and takes
// nothing off; 420 s takes off 120 and leaves 580. For 10,000 s the surplus of 9,700 exceeds the
// 600 s session, so just those 600 go and the earlier 100 stay.
TEST_F(TaskTimingTest, IdlePauseTakesOffOnlyTheTimePastTheThreshold)
{
    struct Case {
        const char* name;
        bool pauseWhenIdle;
        double idleSeconds;
        bool stops;
        double banked; // after the call, with the running stretch settled
    };
    // 100 s banked before the current session, which has run 600 s; threshold 5 minutes.
    const Case cases[] = {
        {"below the threshold", true, 299, false, 700},
        {"at the threshold", true, 300, true, 700},
        {"two minutes past it", true, 420, true, 580},
        {"never below the session's start", true, 10'000, true, 100},
        {"switched off", false, 10'000, false, 700},
        {"not a number", true, nan, false, 700},
        {"infinite", true, inf, false, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        store->settings().update([&](Settings& s) {
            s.pauseWhenIdle = c.pauseWhenIdle;
            s.idleMinutes = 5;
        });
        const QUuid a = addTask(QStringLiteral("A"));
        store->tasks().start(a);
        clock.advance(100);
        // This pause ends a first session, which makes the lower limit visible: a reduction
        // stopping at zero, rather than at the session's start, would leave 0 instead of 100 in
        // the longest idle case.
        store->tasks().pause();
        store->tasks().start(a);
        clock.advance(600);

        const Saved saved = savedBy([&] { store->tasks().pauseForInactivity(c.idleSeconds); });
        EXPECT_EQ(saved, c.stops ? Saved::atOnce : Saved::no);
        EXPECT_EQ(store->tasks().isRunning(), !c.stops);
        EXPECT_EQ(store->tasks().activeID(), a);
        // Using elapsed() lets one expected value serve both outcomes: it reads the banked time of
        // a stopped task and adds the 600 s still running for the others.
        EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), c.banked);
    }
}

TEST_F(TaskTimingTest, IdlePauseDoesNothingWhileStopped)
{
    // Switched on explicitly, so that the refusal below comes from no task running and not from
    // the setting.
    store->settings().update([](Settings& s) { s.pauseWhenIdle = true; });
    addTask(QStringLiteral("A"));
    EXPECT_EQ(savedBy([&] { store->tasks().pauseForInactivity(100'000); }), Saved::no);
}

TEST_F(TaskTimingTest, ElapsedOfATaskThatIsNotRunning)
{
    FocusTask stored = FocusTask::make(QStringLiteral("Negative"), clock.now());
    stored.accumulatedTime = -5;
    // The negative time is put straight into the state file, and makeStore() then reads it back.
    // The value is limited to 0 when elapsed() is asked.
    Json state = emptyState();
    state["tasks"].push_back(toJson(stored));
    writeState(state);
    makeStore();

    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(stored.id), clock.now()), 0);

    // The store's copy wins over a stale one handed in; a task it does not hold counts as given.
    FocusTask stale = stored;
    // Same id as the stored task but another time: an answer of 999 would mean the argument was
    // used instead of the store's own task.
    stale.accumulatedTime = 999;
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(stale, clock.now()), 0);
    FocusTask other = FocusTask::make(QStringLiteral("Elsewhere"), clock.now());
    other.accumulatedTime = 42;
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(other, clock.now()), 42);
}

using TaskCompletionTest = OperationFixture;

// With automatic start in effect, completing A leaves B active and running. A's time goes both
// into its own accumulatedTime and into the record's duration.
TEST_F(TaskCompletionTest, CompletingTheActiveTaskRecordsItAndStartsTheNext)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    // Read while A is still open, since completing takes it off the list.
    const Date queued = task(a).queuedAt;
    // The 5 s between queueing and starting keep the two dates apart, so a record that mixed them
    // up would fail.
    clock.advance(5);
    const Date started = clock.now();
    store->tasks().start(a);
    clock.advance(120);

    EXPECT_EQ(savedBy([&] { store->tasks().completeCurrent(); }), Saved::atOnce);

    EXPECT_EQ(taskIDs(), std::vector<QUuid>{b});
    ASSERT_EQ(store->history().list().size(), 1u);
    const FocusTask& done = store->history().list().front();
    EXPECT_EQ(done.id, a);
    EXPECT_DOUBLE_EQ(done.accumulatedTime, 120);
    ASSERT_EQ(done.completions.size(), 1u);
    const CompletionRecord& record = done.completions.front();
    EXPECT_EQ(record.queuedAt, queued);
    EXPECT_EQ(record.startedAt, started);
    EXPECT_EQ(record.completedAt, clock.now());
    EXPECT_DOUBLE_EQ(record.duration, 120);

    // The next task starts now, from zero.
    EXPECT_EQ(store->tasks().activeID(), b);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_EQ(task(b).firstStartedAt, clock.now());
}

// Unlike a pause, which keeps the active task, completing with nothing to start next leaves no
// active task at all. The first case has a B waiting, so the setting alone holds it back; the
// second allows the start but has no task for it.
TEST_F(TaskCompletionTest, WithoutAutomaticStartNothingRunsAfterwards)
{
    struct Case {
        const char* name;
        bool startNext;
        bool otherTask;
    };
    const Case cases[] = {
        {"automatic start switched off", false, true},
        {"no task left", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        store->settings().update([&](Settings& s) { s.startNextAutomatically = c.startNext; });
        const QUuid a = addTask(QStringLiteral("A"));
        if (c.otherTask)
            addTask(QStringLiteral("B"));
        store->tasks().start(a);
        EXPECT_EQ(savedBy([&] { store->tasks().complete(a); }), Saved::atOnce);
        EXPECT_FALSE(store->tasks().activeID());
        EXPECT_FALSE(store->tasks().isRunning());
    }
}

// Completing a task that is not active neither settles nor switches the running one: A's stretch
// goes on from its own start and reads 60 s.
TEST_F(TaskCompletionTest, CompletingAnotherTaskLeavesTheTimerAlone)
{
    const QUuid a = addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    store->tasks().start(a);
    clock.advance(60);

    EXPECT_EQ(savedBy([&] { store->tasks().complete(b); }), Saved::atOnce);

    EXPECT_EQ(store->tasks().activeID(), a);
    EXPECT_TRUE(store->tasks().isRunning());
    EXPECT_DOUBLE_EQ(store->tasks().elapsed(task(a), clock.now()), 60);
    // Never started: no start date and nothing banked.
    const CompletionRecord& record = completed(b).completions.at(0);
    EXPECT_FALSE(record.startedAt);
    EXPECT_DOUBLE_EQ(record.duration, 0);
    EXPECT_EQ(record.completedAt, clock.now());
}

// Each operation gets an id the store does not hold, or, for completeCurrent(), a list whose one
// task was never started. None may save, and the list and history stay as they were.
TEST_F(TaskCompletionTest, UnknownIDsChangeNothing)
{
    addTask(QStringLiteral("A"));
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(savedBy([&] { store->tasks().complete(unknown); }), Saved::no);
    EXPECT_EQ(savedBy([&] { store->tasks().completeCurrent(); }), Saved::no) << "no active task";
    EXPECT_EQ(savedBy([&] { store->history().restore(unknown); }), Saved::no);
    EXPECT_EQ(savedBy([&] { store->tasks().setEstimate(unknown, 5); }), Saved::no);
    EXPECT_EQ(savedBy([&] { store->tasks().updateTitle(unknown, QStringLiteral("X")); }), Saved::no);
    EXPECT_EQ(store->tasks().list().size(), 1u);
    EXPECT_TRUE(store->history().list().empty());
}

// accumulatedTime covers the current cycle, while completions keeps one record for each finished
// cycle. Here the cycles last 100 s and 40 s, so the task ends with two records and a time of 40,
// not 140.
TEST_F(TaskCompletionTest, ReturnedTaskCarriesARecordPerCycle)
{
    store->settings().update([](Settings& s) { s.startNextAutomatically = false; });
    const QUuid a = addTask(QStringLiteral("A"));
    store->tasks().setEstimate(a, 25);
    store->tasks().start(a);
    clock.advance(100);
    store->tasks().completeCurrent();

    // The gap separates the return from the completion, so a queue date carried over from the
    // first cycle would be noticed.
    clock.advance(50);
    const Date returned = clock.now();
    EXPECT_EQ(savedBy([&] { store->history().restore(a); }), Saved::atOnce);
    EXPECT_TRUE(store->history().list().empty());
    // A fresh cycle that keeps what the task was.
    EXPECT_EQ(task(a).queuedAt, returned);
    EXPECT_FALSE(task(a).firstStartedAt);
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 0);
    EXPECT_EQ(task(a).completions.size(), 1u);
    EXPECT_EQ(task(a).estimateMinutes, 25);
    // The first restore took the task out of the history, so a second finds nothing there and must
    // not add the open task twice.
    EXPECT_EQ(savedBy([&] { store->history().restore(a); }), Saved::no) << "already open";

    store->tasks().start(a);
    clock.advance(40);
    store->tasks().complete(a);

    ASSERT_EQ(store->history().list().size(), 1u) << "the second completion replaces the history entry";
    const FocusTask& done = completed(a);
    ASSERT_EQ(done.completions.size(), 2u);
    EXPECT_DOUBLE_EQ(done.completions[0].duration, 100);
    EXPECT_DOUBLE_EQ(done.completions[1].duration, 40);
    EXPECT_EQ(done.completions[1].queuedAt, returned);
    EXPECT_DOUBLE_EQ(done.accumulatedTime, 40);

    // Correcting an earlier cycle leaves the task's time alone; correcting the last changes it.
    store->history().correctDuration(a, done.completions[0].id, 90);
    EXPECT_DOUBLE_EQ(completed(a).completions[0].duration, 90);
    // The time follows the last record alone: 100 corrected to 90 leaves the 40 s of the second
    // cycle, whereas correcting that one to 75 below makes it 75.
    EXPECT_DOUBLE_EQ(completed(a).accumulatedTime, 40);
    EXPECT_EQ(savedBy([&] { store->history().correctDuration(a, completed(a).completions[1].id, 75); }), Saved::atOnce);
    EXPECT_DOUBLE_EQ(completed(a).completions[1].duration, 75);
    EXPECT_DOUBLE_EQ(completed(a).accumulatedTime, 75);
    EXPECT_DOUBLE_EQ(readState()["completedTasks"][0]["accumulatedTime"].get<double>(), 75);
}

// An open task's last record belongs to a finished cycle and its accumulatedTime to the one in
// progress. Correcting the record to 10 s must therefore leave the 30 s alone, although the same
// correction on a completed task would change its time.
TEST_F(TaskCompletionTest, CorrectionOfAnOpenTaskRecordKeepsItsCurrentTime)
{
    store->settings().update([](Settings& s) { s.startNextAutomatically = false; });
    const QUuid a = addTask(QStringLiteral("A"));
    store->tasks().start(a);
    clock.advance(100);
    store->tasks().completeCurrent();
    store->history().restore(a);
    store->tasks().start(a);
    clock.advance(30);
    store->tasks().pause();

    store->history().correctDuration(a, task(a).completions[0].id, 10);
    EXPECT_DOUBLE_EQ(task(a).completions[0].duration, 10);
    EXPECT_DOUBLE_EQ(task(a).accumulatedTime, 30);
}

// Both limits are accepted themselves: 0 and 31,536,000 pass, while -1 and half a second over the
// top are refused. A refused value is dropped, not brought into range, and nothing is saved.
TEST_F(TaskCompletionTest, CorrectionRefusesValuesOutOfRange)
{
    struct Case {
        double seconds;
        bool accepted;
    };
    const Case cases[] = {
        {0, true}, {31'536'000, true}, {-1, false}, {31'536'000.5, false}, {nan, false}, {inf, false}, {-inf, false},
    };
    const QUuid a = addTask(QStringLiteral("A"));
    store->tasks().complete(a);
    const QUuid record = completed(a).completions[0].id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Resets the duration before each case. The task was never started, so its record begins
        // at 0, and the first case would otherwise change nothing; after a refusal the 5 must
        // still be there.
        store->history().correctDuration(a, record, 5);
        const Saved saved = savedBy([&] { store->history().correctDuration(a, record, c.seconds); });
        EXPECT_EQ(saved, c.accepted ? Saved::atOnce : Saved::no);
        const double expected = c.accepted ? c.seconds : 5;
        EXPECT_DOUBLE_EQ(completed(a).completions[0].duration, expected);
        EXPECT_DOUBLE_EQ(completed(a).accumulatedTime, expected);
    }
}

// No value, zero and negative minutes clear the estimate, and anything above 10,080 is stored as
// 10,080. Here an out-of-range value is adjusted and saved, unlike a corrected duration, which is
// refused.
TEST_F(TaskCompletionTest, EstimateIsClearedOrCapped)
{
    struct Case {
        std::optional<qint64> minutes;
        std::optional<qint64> stored;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {-3, std::nullopt}, {1, 1}, {10'080, 10'080}, {10'081, 10'080},
    };
    const QUuid a = addTask(QStringLiteral("A"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes.value_or(-999));
        // An estimate is set first, so that an empty result shows it was cleared rather than never
        // there.
        store->tasks().setEstimate(a, 30);
        EXPECT_EQ(savedBy([&] { store->tasks().setEstimate(a, c.minutes); }), Saved::atOnce);
        EXPECT_EQ(task(a).estimateMinutes, c.stored);
    }
}

// The title is trimmed before it is compared, so "  Old  " counts as unchanged and is not saved.
// White space inside a title is kept, and a blank title leaves the old one.
TEST_F(TaskCompletionTest, RenamingTrimsAndIgnoresBlankOrUnchangedTitles)
{
    struct Case {
        const char* title;
        const char* stored;
        bool saves;
    };
    const Case cases[] = {
        {"  Write report \n", "Write report", true},
        {" \t\n\u3000", "Old", false},
        {"Old", "Old", false},
        {"  Old  ", "Old", false},
        {"Two  spaces", "Two  spaces", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        freshStore();
        const QUuid a = addTask(QStringLiteral("Old"));
        EXPECT_EQ(savedBy([&] { store->tasks().updateTitle(a, QString::fromUtf8(c.title)); }),
                  c.saves ? Saved::atOnce : Saved::no);
        EXPECT_EQ(task(a).title, QString::fromUtf8(c.stored));
    }
}

using TaskCreationTest = OperationFixture;

TEST_F(TaskCreationTest, AddTasksTrimsDropsBlanksAndAppendsInOrder)
{
    const QUuid existing = addTask(QStringLiteral("Existing"));
    // Gives the new tasks a later date than the existing one, so the date checks below cannot pass
    // on an old reading.
    clock.advance(10);
    const Saved saved = savedBy([&] {
        store->tasks().add(
            {QStringLiteral("  Padded  "), QString(), QStringLiteral(" \n\t "), QStringLiteral("Existing")});
    });
    EXPECT_EQ(saved, Saved::atOnce);
    ASSERT_EQ(store->tasks().list().size(), 3u);
    EXPECT_EQ(store->tasks().list()[0].id, existing);
    const FocusTask& padded = store->tasks().list()[1];
    const FocusTask& again = store->tasks().list()[2];
    EXPECT_EQ(padded.title, QStringLiteral("Padded"));
    EXPECT_EQ(again.title, QStringLiteral("Existing")) << "typed titles are not checked for duplicates";
    EXPECT_NE(again.id, existing);
    for (const FocusTask* t : {&padded, &again}) {
        EXPECT_EQ(t->createdAt, clock.now());
        EXPECT_EQ(t->queuedAt, clock.now());
        EXPECT_FALSE(t->firstStartedAt);
        EXPECT_FALSE(t->sourceNoteID);
    }
    EXPECT_FALSE(store->tasks().isRunning()) << "adding starts no timer";

    // When no title survives trimming, the call must not save either.
    EXPECT_EQ(savedBy([&] { store->tasks().add({QStringLiteral("  "), QString()}); }), Saved::no);
    EXPECT_EQ(store->tasks().list().size(), 3u);
}

TEST_F(TaskCreationTest, RecoveryModeRefusesTypedTasksButNotReviewedOnes)
{
    // The state file is broken before the store is made, because reading it is what puts the store
    // into recovery mode.
    writeState(QByteArray("{not json"));
    makeStore();
    ASSERT_TRUE(store->recoveryRequired());
    const QByteArray before = readBytes(QStringLiteral("state.json"));

    store->tasks().add({QStringLiteral("Typed")});
    EXPECT_TRUE(store->tasks().list().empty());

    // Reviewed suggestions live in memory only: the save refuses to write.
    EXPECT_EQ(store->tasks().addReviewed({QStringLiteral("Reviewed")}, std::nullopt), 1);
    EXPECT_EQ(store->tasks().list().size(), 1u);
    // The same bytes as before show that the unreadable file was not replaced by the reviewed
    // task.
    EXPECT_EQ(readBytes(QStringLiteral("state.json")), before);
}

// A key is the title with its ends trimmed, each run of white space turned into one space, and the
// letters in lower case. It serves for comparing titles, not for showing them. Lower case can
// lengthen it: U+0130 becomes an i followed by the combining dot U+0307.
TEST_F(TaskCreationTest, DuplicateKeyIgnoresWhiteSpaceAndCase)
{
    struct Case {
        const char* title;
        const char* key;
    };
    const Case cases[] = {
        {"Write  report", "write report"},
        {" write report", "write report"},
        {"WRITE\treport", "write report"},
        {"write\nreport\r\n", "write report"},
        {"write\u00A0\u2003report\u3000", "write report"},
        {"\u2028write\u2029report\u0085", "write report"},
        {"\u00C4RGER \u0130", "\u00E4rger i\u0307"},
        {"zero\u200Bwidth", "zero\u200Bwidth"}, // not white space
        {"   ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskStore::duplicateKey(QString::fromUtf8(c.title)), QString::fromUtf8(c.key)) << c.title;
}

// Titles are compared by duplicateKey(), and the first spelling wins. "PLAN   the trip" repeats
// the first suggestion and "  Send the Invoice  " an open task, the blank one is dropped, and two
// of the five remain.
TEST_F(TaskCreationTest, NewTaskTitlesDropRepeatsOfOpenTasksAndEarlierSuggestions)
{
    addTask(QStringLiteral("send  the invoice"));
    const QUuid done = addTask(QStringLiteral("Call Anna"));
    store->tasks().complete(done);

    const QStringList titles = store->tasks().newTitles({
        QStringLiteral("Plan the  trip"),
        QStringLiteral("PLAN   the trip"),
        QStringLiteral("  Send the Invoice  "),
        QStringLiteral(" \t"),
        QStringLiteral("call anna"),
    });
    // Inner white space stays as typed; completed tasks do not count.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Plan the  trip"), QStringLiteral("call anna")}));
}

TEST_F(TaskCreationTest, ReviewedTasksRememberTheirNote)
{
    addTask(QStringLiteral("Existing"));
    const QUuid note = QUuid::createUuid();

    // The one title matches an open task whatever its case, so the count is 0 and there is nothing
    // to save.
    EXPECT_EQ(savedBy([&] { EXPECT_EQ(store->tasks().addReviewed({QStringLiteral("existing")}, note), 0); }),
              Saved::no);

    int added = 0;
    // "first" has the same key as " First ", which was accepted earlier in the same call, so
    // repeats within the batch count too and two tasks are added.
    EXPECT_EQ(savedBy([&] {
                  added = store->tasks().addReviewed(
                      {QStringLiteral(" First "), QStringLiteral("Second"), QStringLiteral("first")}, note);
              }),
              Saved::atOnce);
    EXPECT_EQ(added, 2);
    ASSERT_EQ(store->tasks().list().size(), 3u);
    EXPECT_EQ(store->tasks().list()[1].title, QStringLiteral("First"));
    EXPECT_EQ(store->tasks().list()[2].title, QStringLiteral("Second"));
    EXPECT_EQ(store->tasks().list()[1].sourceNoteID, note);
    EXPECT_EQ(store->tasks().list()[1].createdAt, store->tasks().list()[2].createdAt);
}

using TaskOrderTest = OperationFixture;

// The target is the index the task has after the move: A from 0 to 3 gives BCDAE. With five tasks
// the valid targets are 0 to 4, and 5 or -1 is ignored, not brought into range.
TEST_F(TaskOrderTest, MovingATaskKeepsTheOthersInOrder)
{
    struct Case {
        int from;
        qsizetype to;
        QString expected;
    };
    const Case cases[] = {
        {0, 3, QStringLiteral("BCDAE")},  {4, 1, QStringLiteral("AEBCD")}, {2, 2, QStringLiteral("ABCDE")},
        {0, 4, QStringLiteral("BCDEA")},  {4, 0, QStringLiteral("EABCD")}, {1, 5, QStringLiteral("ABCDE")},
        {1, -1, QStringLiteral("ABCDE")},
    };
    for (const Case& c : cases) {
        freshStore();
        for (const char* title : {"A", "B", "C", "D", "E"})
            addTask(QString::fromLatin1(title));
        // Leaves nothing from the setup waiting to be saved, so savedBy() sees the effect of the
        // move alone.
        store->save();
        // A copy, because the list is about to be rearranged and the task is compared with its
        // earlier state afterwards.
        const FocusTask moved = store->tasks().list()[size_t(c.from)];
        const Saved saved = savedBy([&] { store->tasks().move(moved.id, c.to); });
        QString order;
        for (const FocusTask& t : store->tasks().list())
            order += t.title;
        EXPECT_EQ(order, c.expected) << c.from << " to " << c.to;
        // A real move is saved after a delay, unlike the changes of a task above; a move that
        // leaves the order as it was saves nothing.
        EXPECT_EQ(saved, order == QStringLiteral("ABCDE") ? Saved::no : Saved::later) << c.from << " to " << c.to;
        // Only the order changes, never a task.
        EXPECT_EQ(task(moved.id), moved);
    }

    EXPECT_EQ(savedBy([&] { store->tasks().move(QUuid::createUuid(), 0); }), Saved::no) << "unknown task";
}

using TaskLookupTest = OperationFixture;

// Operations by id find their task through the store's index: after each change of the list,
// an estimate set by id lands on that task and no other.
TEST_F(TaskLookupTest, OperationsByIDFindTheirTaskAfterEveryChangeOfTheList)
{
    // Gives the tasks the estimates 1, 2, 3 and so on by id, and compares them after the last one
    // is set. Checking each straight after setting it would miss a later call that overwrote an
    // earlier task. The loop runs over a copy because setEstimate() changes the store's own tasks.
    const auto expectLookupsFollow = [&](const char* step) {
        SCOPED_TRACE(step);
        qint64 minutes = 1;
        std::vector<std::pair<QUuid, qint64>> set;
        for (const FocusTask& t : std::vector<FocusTask>(store->tasks().list())) {
            store->tasks().setEstimate(t.id, minutes);
            set.emplace_back(t.id, minutes++);
        }
        for (const auto& [id, expected] : set)
            EXPECT_EQ(task(id).estimateMinutes, expected);
    };
    addTask(QStringLiteral("A"));
    const QUuid b = addTask(QStringLiteral("B"));
    const QUuid c = addTask(QStringLiteral("C"));
    const QUuid d = addTask(QStringLiteral("D"));
    expectLookupsFollow("added");
    // The order becomes D, A, B, C, so the position of every task has changed.
    store->tasks().move(d, 0);
    expectLookupsFollow("moved");
    const auto deleted = store->tasks().remove(b);
    // Stops the test here if nothing was removed, since the value is dereferenced below.
    ASSERT_TRUE(deleted);
    store->tasks().setEstimate(b, 99);
    expectLookupsFollow("deleted");
    store->tasks().restoreDeleted(*deleted);
    // B was at index 2 of D, A, B, C and returns to that place, while C, restored from the history
    // further down, goes to the end.
    EXPECT_EQ(store->tasks().list()[size_t(deleted->index)].id, b);
    expectLookupsFollow("undone");
    store->tasks().complete(c);
    expectLookupsFollow("completed");
    store->history().restore(c);
    EXPECT_EQ(store->tasks().list().back().id, c);
    expectLookupsFollow("returned from the history");
    store->tasks().add({QStringLiteral("E")});
    expectLookupsFollow("added again");

    // A reload replaces the whole list.
    store->save();
    // The new store reads the file just saved, so its lookups must be built from loaded tasks. D
    // still being first shows that the move reached the file.
    makeStore();
    expectLookupsFollow("reloaded");
    EXPECT_EQ(store->tasks().list().front().id, d);
}

} // namespace
} // namespace velmo::test
