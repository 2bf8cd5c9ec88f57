/*
 * Feeds scripted pointer samples to the hover state machine and checks the action returned for
 * each one. Each test builds a state, plays a table of steps through it in order and may then look
 * at the fields left behind. The state carries over from row to row, so what a row expects depends
 * on the rows above it. No real time passes, because the delay is measured between the times
 * written in the rows.
 */
#include "app/NotchInteractionState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmo;

namespace {

struct Step {
    bool inNotch, inMenu, isProtected;
    double now;
    NotchHoverAction expected;
};

constexpr auto none = NotchHoverAction::none;
constexpr auto open = NotchHoverAction::open;
constexpr auto dismiss = NotchHoverAction::dismiss;
// The tables step around this value: leaving at 0.4 gives nothing at 0.7, after 0.3, and dismisses
// at 0.8, after 0.4.
constexpr double delay = 0.35;

void play(NotchInteractionState& state, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(state.observePointer(s.inNotch, s.inMenu, s.isProtected, s.now, delay), s.expected) << "step " << i;
    }
}

// Builds an open panel. Its dismissal is armed from the start only when hovering opened it.
NotchInteractionState openedBy(bool hover)
{
    NotchInteractionState state;
    state.menuIsOpen = true;
    state.dismissalArmed = hover;
    return state;
}

} // namespace

TEST(NotchInteractionState, HoveringOpensAndLeavingForTheDelayDismisses)
{
    NotchInteractionState state;
    play(state, {
                    {false, false, false, 0.0, none},
                    {true, false, true, 0.1, none}, // protected: nothing opens
                    {true, false, false, 0.2, open},
                    {false, true, false, 0.3, none},
                    {false, false, false, 0.4, none}, // the leave clock starts
                    {false, false, false, 0.7, none},
                    {false, false, false, 0.8, dismiss},
                });
    // Dismissing must leave nothing behind, neither an armed flag nor a running clock, that could
    // affect the next opening.
    EXPECT_EQ(state, NotchInteractionState{});
}

TEST(NotchInteractionState, ComingBackOrBeingProtectedRestartsTheDelay)
{
    NotchInteractionState state = openedBy(true);
    // The sample at 1.8 comes 0.4 after the departure at 1.4 and would dismiss if it were not
    // protected. The count then starts again at 1.9, so 2.2 is too early and 2.3 is late enough.
    play(state, {
                    {false, false, false, 1.0, none},
                    {false, false, false, 1.3, none},
                    {false, true, false, 1.34, none}, // back in the panel before the delay
                    {false, false, false, 1.4, none}, // a fresh departure
                    {false, false, false, 1.7, none},
                    {false, false, true, 1.8, none}, // protected: the clock stops
                    {false, false, false, 1.9, none},
                    {false, false, false, 2.2, none},
                    {false, false, false, 2.3, dismiss},
                });
}

TEST(NotchInteractionState, APanelNotOpenedByHoverWaitsUntilThePointerCameIn)
{
    NotchInteractionState state = openedBy(false);
    play(state, {
                    {false, false, false, 0, none},
                    {false, false, false, 10, none},
                    {true, false, false, 11, none}, // the notch arms it
                    {false, false, false, 12, none},
                    {false, false, false, 12.4, dismiss},
                });
}

TEST(NotchInteractionState, ASuppressedNotchWaitsUntilThePointerLeftEverything)
{
    NotchInteractionState state;
    state.suppress();
    play(state, {
                    {true, false, false, 0, none}, // parked on the notch after a click
                    {false, true, false, 1, none},
                    {false, false, true, 2, none},
                    {false, false, false, 3, none}, // away: the suppression lifts
                    {true, false, false, 4, open},
                });
    EXPECT_FALSE(state.hoverSuppressed);
    EXPECT_TRUE(state.dismissalArmed);
}
