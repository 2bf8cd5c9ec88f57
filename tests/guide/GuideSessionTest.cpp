/*
 * Checks how a guide session reads and writes the store: the step it opens on, when a move is
 * saved, how its text field shares the workspace's task draft and what adding a task does. The
 * tests build a GuideSession over the fixture's store, drive it through its public calls and
 * compare the session, the store in memory and the JSON that readState() returns. Settings are put
 * in place before the session is built, because the opening step comes from them. Where a save is
 * debounced, the fixture's scheduler has to advance before the state is read.
 */
#include "StoreFixture.h"

#include "guide/GuideSession.h"
#include "guide/GuideText.h"

#include "QtPrinters.h"

#include <QSignalSpy>

using namespace velmo;

namespace {

// A store exists before each test body runs, so the recovery test has to call makeStore() again
// once it has planted its broken file.
class GuideSessionTest : public test::StoreFixture {
protected:
    void SetUp() override { makeStore(); }

    // Version 0 is a first run still open, 1 a finished guide; steps count from 0. The change
    // shows in memory at once, but a test that needs it on disk has to save.
    void setGuide(qint64 version, qint64 step)
    {
        store->settings().update([&](Settings& s) {
            s.onboardingVersion = version;
            s.onboardingStep = step;
        });
    }
};

} // namespace

TEST_F(GuideSessionTest, TheGuideStartsWhereAFirstRunLeftOffAndElseAtWelcome)
{
    struct Case {
        const char* name;
        qint64 version;
        qint64 savedStep;
        std::optional<VelmoGuideStep> initial;
        VelmoGuideStep expected;
    };
    // A saved 3 opens the shortcuts only while the version is 0; with version 1 the same 3 gives
    // welcome. 9 and -1 lie outside 0 to 5 and fall back to welcome too. A step passed to the
    // constructor wins over the saved one.
    const Case cases[] = {
        {"fresh workspace", 0, 0, std::nullopt, VelmoGuideStep::welcome},
        {"first run, closed at the shortcuts", 0, 3, std::nullopt, VelmoGuideStep::shortcuts},
        {"first run, a step out of range", 0, 9, std::nullopt, VelmoGuideStep::welcome},
        {"first run, a negative step", 0, -1, std::nullopt, VelmoGuideStep::welcome},
        {"finished before", 1, 3, std::nullopt, VelmoGuideStep::welcome},
        {"a step asked for", 0, 3, VelmoGuideStep::ready, VelmoGuideStep::ready},
    };
    for (const Case& c : cases) {
        setGuide(c.version, c.savedStep);
        EXPECT_EQ(GuideSession(*store, c.initial).step(), c.expected) << c.name;
    }
}

TEST_F(GuideSessionTest, AFirstRunSavesEveryStepAtOnceWhileAFinishedGuideRemembersNothing)
{
    GuideSession session(*store);
    QSignalSpy changes(&session, &GuideSession::stepChanged);
    // There is nothing before welcome: the move is dropped and no change is announced.
    session.move(-1);
    EXPECT_EQ(session.step(), VelmoGuideStep::welcome);
    EXPECT_EQ(changes.count(), 0);

    session.move(+1);
    session.move(+1);
    // Written without waiting for the debounced save: a quit now resumes at the notes.
    EXPECT_EQ(readState()["settings"]["onboardingStep"], 2);
    EXPECT_EQ(changes.count(), 2);
    // From step 2, three of these five moves reach step 5; the other two must leave it there.
    for (int i = 0; i < 5; ++i)
        session.move(+1);
    EXPECT_EQ(session.step(), VelmoGuideStep::ready);
    EXPECT_EQ(readState()["settings"]["onboardingStep"], 5);

    setGuide(1, 0);
    // Puts step 0 on disk over the 5 the first run left, so that the last check can tell a step
    // not saved from an old one.
    store->save();
    GuideSession tour(*store);
    tour.move(+1);
    tour.move(+1);
    tour.move(-1);
    EXPECT_EQ(tour.step(), VelmoGuideStep::tasks);
    // Gives a debounced save time to run; otherwise a step written late would go unnoticed.
    scheduler.advance(1);
    EXPECT_EQ(store->settings().current().onboardingStep, 0);
    EXPECT_EQ(readState()["settings"]["onboardingStep"], 0);
}

TEST_F(GuideSessionTest, TheFieldIsTheWorkspaceTaskDraft)
{
    store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("Typed earlier"); });
    GuideSession session(*store);
    EXPECT_EQ(session.taskText(), QStringLiteral("Typed earlier"));
    QSignalSpy published(&session, &GuideSession::taskTextChanged);
    session.setTaskText(QStringLiteral("Call Anna"));
    EXPECT_EQ(store->workspace().taskDraft, QStringLiteral("Call Anna"));
    // An assertion that stops the test, since the next line indexes the first emission.
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(published[0][0].toString(), QStringLiteral("Call Anna"));
    scheduler.advance(1);
    EXPECT_EQ(readState()["workspace"]["taskDraft"], "Call Anna");
}

TEST_F(GuideSessionTest, AddingTheFirstTaskPinsItClearsTheDraftAndSaves)
{
    // The earlier task and the pin setting turned off make both effects visible: the new task goes
    // to the end, and adding it turns the setting on again.
    store->tasks().add({QStringLiteral("Earlier")});
    store->settings().update([](Settings& s) { s.taskPinEnabled = false; });
    GuideSession session(*store);
    QSignalSpy added(&session, &GuideSession::addedTaskChanged);

    for (const QString& blank : {QString(), QStringLiteral("  \n\t ")}) {
        session.setTaskText(blank);
        EXPECT_FALSE(session.canAddTask());
        session.addTask();
    }
    EXPECT_EQ(order(QStringLiteral("|")), QStringLiteral("Earlier"));
    EXPECT_FALSE(session.addedTask());

    session.setTaskText(QStringLiteral("  Write the intro \n"));
    EXPECT_TRUE(session.canAddTask());
    session.addTask();
    EXPECT_EQ(order(QStringLiteral("|")), QStringLiteral("Earlier|Write the intro"));
    EXPECT_TRUE(store->tasks().isPinned(id(QStringLiteral("Write the intro"))));
    // Pinning must not start the task's timer.
    EXPECT_FALSE(store->tasks().isRunning());
    EXPECT_EQ(session.taskText(), QString());
    EXPECT_TRUE(session.addedTask());
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(session.readyPreviewTitle(), QStringLiteral("Write the intro"));
    // Saved at once, draft and pin included.
    const Json state = readState();
    EXPECT_EQ(state["tasks"].size(), 2u);
    EXPECT_EQ(state["workspace"]["taskDraft"], "");
    EXPECT_TRUE(state["settings"]["taskPinEnabled"].get<bool>());

    // The confirmation stays through further adds.
    session.setTaskText(QStringLiteral("Another"));
    session.addTask();
    EXPECT_TRUE(session.addedTask());
    EXPECT_EQ(added.count(), 1);
}

TEST_F(GuideSessionTest, WithBothNotchSlotsTakenTheTaskIsAddedUnpinned)
{
    store->tasks().add({QStringLiteral("A"), QStringLiteral("B")});
    store->settings().update([](Settings& s) { s.taskPinEnabled = false; });
    store->tasks().togglePin(id(QStringLiteral("A")));
    store->tasks().togglePin(id(QStringLiteral("B")));
    // Both slots have to be full here, or the test would pass through the ordinary pinning path.
    ASSERT_EQ(store->tasks().pinned().size(), 2u);
    GuideSession session(*store);
    session.setTaskText(QStringLiteral("C"));
    session.addTask();
    EXPECT_EQ(order(), QStringLiteral("ABC"));
    EXPECT_FALSE(store->tasks().isPinned(id(QStringLiteral("C"))));
    // The preview follows the first pinned task, A, not the C just added.
    EXPECT_EQ(session.readyPreviewTitle(), QStringLiteral("A"));
}

TEST_F(GuideSessionTest, InRecoveryNothingIsAddedAndTheTextStays)
{
    // Not valid JSON, so the store made from it comes up in recovery, where adding a task is
    // refused.
    writeState(QByteArray("{ unreadable"));
    makeStore();
    ASSERT_TRUE(store->recoveryRequired());
    GuideSession session(*store);
    session.setTaskText(QStringLiteral("Keep me"));
    session.addTask();
    EXPECT_TRUE(store->tasks().list().empty());
    EXPECT_EQ(session.taskText(), QStringLiteral("Keep me"));
    EXPECT_FALSE(session.addedTask());
    EXPECT_EQ(session.readyPreviewTitle(), GuideText::readyPreviewFallback);
}
