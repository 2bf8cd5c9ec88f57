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

    std::vector<QUuid> shown() const
    {
        std::vector<QUuid> ids;
        for (const FocusTask& t : store->pinnedTasks())
            ids.push_back(t.id);
        return ids;
    }

    // Pins A and B explicitly, with the display on.
    void pinAAndB()
    {
        store->pinTask(a);
        store->toggleTaskPin(b);
        ASSERT_EQ(shown(), (std::vector<QUuid>{a, b}));
    }

    void switchDisplay(bool on)
    {
        store->updateSettings([&](Settings& s) { s.taskPinEnabled = on; });
    }
};

TEST_F(PinnedTasksTest, ShownTasksFallBackToTheActiveThenTheFirstTask)
{
    EXPECT_EQ(shown(), std::vector<QUuid>{a});
    EXPECT_TRUE(store->isTaskPinned(a));
    store->startTask(b);
    EXPECT_EQ(shown(), std::vector<QUuid>{b});
    store->pinTask(c);
    EXPECT_EQ(shown(), std::vector<QUuid>{c});

    switchDisplay(false);
    EXPECT_EQ(shown(), std::vector<QUuid>{c}) << "the list ignores the display switch";
    EXPECT_FALSE(store->isTaskPinned(c));

    freshStore();
    EXPECT_TRUE(store->pinnedTasks().empty());
}

TEST_F(PinnedTasksTest, WhoCanBeToggled)
{
    pinAAndB();
    EXPECT_FALSE(store->canToggleTaskPin(c)) << "both slots are shown";
    EXPECT_TRUE(store->canToggleTaskPin(a));
    EXPECT_TRUE(store->canToggleTaskPin(b));
    EXPECT_FALSE(store->canToggleTaskPin(QUuid::createUuid()));
    EXPECT_EQ(savedBy([&] { store->toggleTaskPin(c); }), Saved::no);
    EXPECT_EQ(shown(), (std::vector<QUuid>{a, b}));

    switchDisplay(false);
    EXPECT_TRUE(store->canToggleTaskPin(c));
}

TEST_F(PinnedTasksTest, TogglingASecondTaskFixesTheFallbackAsPrimary)
{
    EXPECT_FALSE(store->pinnedTaskID());
    EXPECT_EQ(savedBy([&] { store->toggleTaskPin(c); }), Saved::atOnce);
    EXPECT_EQ(store->pinnedTaskID(), a);
    EXPECT_EQ(store->secondPinnedTaskID(), c);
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
        store->toggleTaskPin(cs.unpinFirst ? a : b);
        EXPECT_TRUE(store->settings().taskPinEnabled);
        EXPECT_FALSE(store->secondPinnedTaskID());
        EXPECT_EQ(shown(), std::vector<QUuid>{cs.unpinFirst ? b : a});
        EXPECT_EQ(store->pinnedTaskID(), cs.unpinFirst ? b : a);
        // Back to A and B for the next case.
        store->pinTask(a);
        store->toggleTaskPin(b);
    }
}

TEST_F(PinnedTasksTest, UnpinningTheLastShownTaskSwitchesTheDisplayOff)
{
    EXPECT_EQ(savedBy([&] { store->toggleTaskPin(a); }), Saved::atOnce);
    EXPECT_FALSE(store->settings().taskPinEnabled);
    EXPECT_EQ(store->pinnedTaskID(), a) << "remembered while hidden";
    EXPECT_FALSE(store->isTaskPinned(a));
    EXPECT_FALSE(readState()["settings"]["taskPinEnabled"].get<bool>());

    store->toggleTaskPin(a);
    EXPECT_TRUE(store->settings().taskPinEnabled);
    EXPECT_EQ(shown(), std::vector<QUuid>{a});
}

TEST_F(PinnedTasksTest, TogglingWithTheDisplayOffPinsOnlyThatTask)
{
    pinAAndB();
    switchDisplay(false);
    store->toggleTaskPin(c);
    EXPECT_TRUE(store->settings().taskPinEnabled);
    EXPECT_EQ(store->pinnedTaskID(), c);
    EXPECT_FALSE(store->secondPinnedTaskID());
}

TEST_F(PinnedTasksTest, PinTaskSwapsWithTheSecondSlotOrReplacesThePrimary)
{
    pinAAndB();
    EXPECT_EQ(savedBy([&] { store->pinTask(b); }), Saved::atOnce);
    EXPECT_EQ(shown(), (std::vector<QUuid>{b, a}));

    store->pinTask(c);
    EXPECT_EQ(shown(), (std::vector<QUuid>{c, a}));

    switchDisplay(false);
    store->pinTask(c);
    EXPECT_TRUE(store->settings().taskPinEnabled);

    EXPECT_EQ(savedBy([&] { store->pinTask(QUuid::createUuid()); }), Saved::no);
}

TEST_F(PinnedTasksTest, PinsAreWrittenAndReadBack)
{
    pinAAndB();
    makeStore();
    EXPECT_EQ(store->pinnedTaskID(), a);
    EXPECT_EQ(store->secondPinnedTaskID(), b);
}

TEST_F(PinnedTasksTest, CompletingOrDeletingThePrimaryMovesTheSecondUp)
{
    struct Case {
        const char* name;
        std::function<void(AppStore&, const QUuid&)> drop;
    };
    const Case cases[] = {
        {"completed", [](AppStore& s, const QUuid& id) { s.completeTask(id); }},
        {"completed while active",
         [](AppStore& s, const QUuid& id) {
             s.startTask(id);
             s.completeCurrent();
         }},
        {"deleted", [](AppStore& s, const QUuid& id) { s.removeTask(id); }},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        freshStore();
        a = addTask(QStringLiteral("A"));
        b = addTask(QStringLiteral("B"));
        c = addTask(QStringLiteral("C"));
        store->pinTask(c);
        store->toggleTaskPin(b);
        ASSERT_EQ(shown(), (std::vector<QUuid>{c, b}));

        cs.drop(*store, c);
        EXPECT_EQ(store->pinnedTaskID(), b);
        EXPECT_FALSE(store->secondPinnedTaskID());
        EXPECT_TRUE(store->settings().taskPinEnabled);

        // Dropping the second one empties only its slot.
        store->toggleTaskPin(a);
        ASSERT_EQ(shown(), (std::vector<QUuid>{b, a}));
        cs.drop(*store, a);
        EXPECT_EQ(store->pinnedTaskID(), b);
        EXPECT_FALSE(store->secondPinnedTaskID());
    }
}

} // namespace
} // namespace velmo::test
