#include "platform/ClickCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmo;

namespace {

struct Press {
    ClickCounter::Button button;
    quint32 time;
    QPoint position;
};

constexpr auto L = ClickCounter::Button::left;
constexpr auto R = ClickCounter::Button::right;

} // namespace

TEST(ClickCounterTest, CountsPressesCloseInTimeAndPlace)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"a single press", {{L, 1000, {10, 10}}}, {1}},
        {"a double click", {{L, 1000, {10, 10}}, {L, 1300, {10, 10}}}, {1, 2}},
        {"a triple click", {{L, 1000, {10, 10}}, {L, 1200, {11, 9}}, {L, 1400, {12, 8}}}, {1, 2, 3}},
        {"exactly the interval", {{L, 1000, {10, 10}}, {L, 1400, {10, 10}}}, {1, 2}},
        {"just past the interval", {{L, 1000, {10, 10}}, {L, 1401, {10, 10}}}, {1, 1}},
        {"exactly the distance", {{L, 1000, {10, 10}}, {L, 1100, {15, 5}}}, {1, 2}},
        {"too far away", {{L, 1000, {10, 10}}, {L, 1100, {16, 10}}}, {1, 1}},
        {"another button starts anew", {{L, 1000, {10, 10}}, {R, 1100, {10, 10}}, {L, 1200, {10, 10}}}, {1, 1, 1}},
        {"right double click", {{R, 1000, {10, 10}}, {R, 1100, {10, 10}}}, {1, 2}},
        {"across the clock's wrap", {{L, 0xffffff00u, {10, 10}}, {L, 0x40, {10, 10}}}, {1, 2}},
        {"a new series after a pause",
         {{L, 1000, {0, 0}}, {L, 1100, {0, 0}}, {L, 3000, {0, 0}}, {L, 3100, {0, 0}}},
         {1, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        ClickCounter counter(400, 5);
        std::vector<int> counts;
        for (const auto& p : c.presses)
            counts.push_back(counter.press(p.button, p.time, p.position));
        EXPECT_EQ(counts, c.counts) << c.name;
    }
}

TEST(ClickCounterTest, AReleaseCarriesTheCountOfItsPress)
{
    ClickCounter counter(400, 5);
    EXPECT_EQ(counter.release(L), 1) << "no press yet";
    counter.press(L, 1000, {0, 0});
    counter.press(L, 1100, {0, 0});
    EXPECT_EQ(counter.release(L), 2);
    counter.press(R, 1200, {0, 0});
    EXPECT_EQ(counter.release(L), 1) << "the last press was another button's";
}
