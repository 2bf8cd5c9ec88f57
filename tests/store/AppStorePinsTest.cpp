/*
 * Checks how two pin slots, the active task and the display switch together decide which tasks are
 * shown as pinned. The fixture adds three tasks to a store, the tests pin, toggle, complete or
 * delete them, and shown() reads the resulting list in order. The slots and the shown list are
 * checked separately, because a task can be shown with no slot set, and a slot can stay set while
 * the display is off. savedBy also tells whether an action was saved at once or not at all.
 */
#include "OperationFixture.h"

namespace velmo::test {
namespace {

class PinnedTasksTest : public OperationFixture {
protected:
    QUuid a, b, c;

    void SetUp() override
    {
        OperationFixture::SetUp();
        a = addTask(QStringLiteral("A"));
        b = addTask(QStringLiteral("B"));
        c = addTask(QStringLiteral("C"));
    }

    // Keeps the order of pinned(), so comparing with {a, b} also checks that a is the primary one.
    std::vector<QUuid> shown() const
    {
        std::vector<QUuid> ids;
        for (const FocusTask& t : store->tasks().pinned())
            ids.push_back(t.id);
        return ids;
    }

    // Pins A and B explicitly, with the display on.
    void pinAAndB()
    {
        store->tasks().pin(a);
        store->tasks().togglePin(b);
        ASSERT_EQ(shown(), (std::vector<QUuid>{a, b}));
    }

    void switchDisplay(bool on)
    {
        store->settings().update([&](Settings& s) { s.taskPinEnabled = on; });
    }
};

TEST_F(PinnedTasksTest, ShownTasksFallBackToTheActiveThenTheFirstTask)
{
    // No slot is set yet, so the first task is shown and counts as pinned. Starting B puts the
    // active task ahead of it, and an explicit pin of C then wins over the running B.
    EXPECT_EQ(shown(), std::vector<QUuid>{a});
    EXPECT_TRUE(store->tasks().isPinned(a));
    store->tasks().start(b);
    EXPECT_EQ(shown(), std::vector<QUuid>{b});
    store->tasks().pin(c);
    EXPECT_EQ(shown(), std::vector<QUuid>{c});

    switchDisplay(false);
    EXPECT_EQ(shown(), std::vector<QUuid>{c}) << "the list ignores the display switch";
    EXPECT_FALSE(store->tasks().isPinned(c));

    // With no tasks at all there is nothing to fall back to, and the list is empty.
    freshStore();
    EXPECT_TRUE(store->tasks().pinned().empty());
}

TEST_F(PinnedTasksTest, WhoCanBeToggled)
{
    pinAAndB();
    EXPECT_FALSE(store->tasks().canTogglePin(c)) << "both slots are shown";
    EXPECT_TRUE(store->tasks().canTogglePin(a));
    EXPECT_TRUE(store->tasks().canTogglePin(b));
    EXPECT_FALSE(store->tasks().canTogglePin(QUuid::createUuid()));
    EXPECT_EQ(savedBy([&] { store->tasks().togglePin(c); }), Saved::no);
    EXPECT_EQ(shown(), (std::vector<QUuid>{a, b}));

    // With the display off, full slots no longer block C, since toggling it then replaces both
    // pins.
    switchDisplay(false);
    EXPECT_TRUE(store->tasks().canTogglePin(c));
}

TEST_F(PinnedTasksTest, TogglingASecondTaskFixesTheFallbackAsPrimary)
{
    EXPECT_FALSE(store->tasks().pinnedID());
    // A is shown only as the fallback at this point. Toggling C must store A in the primary slot,
    // or C would become the only pin and A would vanish from the list.
    EXPECT_EQ(savedBy([&] { store->tasks().togglePin(c); }), Saved::atOnce);
    EXPECT_EQ(store->tasks().pinnedID(), a);
    EXPECT_EQ(store->tasks().secondPinnedID(), c);
    EXPECT_EQ(shown(), (std::vector<QUuid>{a, c}));
}

TEST_F(PinnedTasksTest, UnpinningOneOfTwoKeepsTheOther)
{
    struct Case {
        const char* name;
        bool unpinFirst;
    };
    pinAAndB();
    for (const Case& cs : {Case{"second", false}, Case{"primary", true}}) {
        SCOPED_TRACE(cs.name);
        store->tasks().togglePin(cs.unpinFirst ? a : b);
        EXPECT_TRUE(store->settings().current().taskPinEnabled);
        EXPECT_FALSE(store->tasks().secondPinnedID());
        EXPECT_EQ(shown(), std::vector<QUuid>{cs.unpinFirst ? b : a});
        EXPECT_EQ(store->tasks().pinnedID(), cs.unpinFirst ? b : a);
        // Back to A and B for the next case.
        store->tasks().pin(a);
        store->tasks().togglePin(b);
    }
}

TEST_F(PinnedTasksTest, UnpinningTheLastShownTaskSwitchesTheDisplayOff)
{
    // A is shown as a fallback with no slot set. Hiding it also stores it as the primary, so the
    // next toggle brings back the same task.
    EXPECT_EQ(savedBy([&] { store->tasks().togglePin(a); }), Saved::atOnce);
    EXPECT_FALSE(store->settings().current().taskPinEnabled);
    EXPECT_EQ(store->tasks().pinnedID(), a) << "remembered while hidden";
    EXPECT_FALSE(store->tasks().isPinned(a));
    EXPECT_FALSE(readState()["settings"]["taskPinEnabled"].get<bool>());

    store->tasks().togglePin(a);
    EXPECT_TRUE(store->settings().current().taskPinEnabled);
    EXPECT_EQ(shown(), std::vector<QUuid>{a});
}

TEST_F(PinnedTasksTest, TogglingWithTheDisplayOffPinsOnlyThatTask)
{
    pinAAndB();
    switchDisplay(false);
    store->tasks().togglePin(c);
    EXPECT_TRUE(store->settings().current().taskPinEnabled);
    // The old pins A and B are both dropped. Keeping either would bring back a task that the user
    // did not choose.
    EXPECT_EQ(store->tasks().pinnedID(), c);
    EXPECT_FALSE(store->tasks().secondPinnedID());
}

TEST_F(PinnedTasksTest, PinTaskSwapsWithTheSecondSlotOrReplacesThePrimary)
{
    pinAAndB();
    // B sits in the second slot, so it changes places with A. C below is in neither slot: it
    // replaces B as primary and leaves A second.
    EXPECT_EQ(savedBy([&] { store->tasks().pin(b); }), Saved::atOnce);
    EXPECT_EQ(shown(), (std::vector<QUuid>{b, a}));

    store->tasks().pin(c);
    EXPECT_EQ(shown(), (std::vector<QUuid>{c, a}));

    switchDisplay(false);
    store->tasks().pin(c);
    EXPECT_TRUE(store->settings().current().taskPinEnabled);

    EXPECT_EQ(savedBy([&] { store->tasks().pin(QUuid::createUuid()); }), Saved::no);
}

TEST_F(PinnedTasksTest, PinsAreWrittenAndReadBack)
{
    pinAAndB();
    // The new store reads the file that the pinning wrote, so the slots checked next come from
    // disk.
    makeStore();
    EXPECT_EQ(store->tasks().pinnedID(), a);
    EXPECT_EQ(store->tasks().secondPinnedID(), b);
}

TEST_F(PinnedTasksTest, CompletingOrDeletingThePrimaryMovesTheSecondUp)
{
    struct Case {
        const char* name;
        // Takes the store as an argument because freshStore runs for each case, after this table
        // is built.
        std::function<void(AppStore&, const QUuid&)> drop;
    };
    const Case cases[] = {
        {"completed", [](AppStore& s, const QUuid& id) { s.tasks().complete(id); }},
        {"completed while active",
         [](AppStore& s, const QUuid& id) {
             s.tasks().start(id);
             s.tasks().completeCurrent();
         }},
        {"deleted", [](AppStore& s, const QUuid& id) { s.tasks().remove(id); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        freshStore();
        a = addTask(QStringLiteral("A"));
        b = addTask(QStringLiteral("B"));
        c = addTask(QStringLiteral("C"));
        store->tasks().pin(c);
        store->tasks().togglePin(b);
        ASSERT_EQ(shown(), (std::vector<QUuid>{c, b}));

        // C held the primary slot, so B moves up and the second slot is left empty for A to take
        // below.
        cs.drop(*store, c);
        EXPECT_EQ(store->tasks().pinnedID(), b);
        EXPECT_FALSE(store->tasks().secondPinnedID());
        EXPECT_TRUE(store->settings().current().taskPinEnabled);

        // Dropping the second one empties only its slot.
        store->tasks().togglePin(a);
        ASSERT_EQ(shown(), (std::vector<QUuid>{b, a}));
        cs.drop(*store, a);
        EXPECT_EQ(store->tasks().pinnedID(), b);
        EXPECT_FALSE(store->tasks().secondPinnedID());
    }
}

} // namespace
} // namespace velmo::test
