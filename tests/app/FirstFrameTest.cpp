#include "app/FirstFrame.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace velmo;

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

// Work that waits for a window comes after its first picture, never in the same turn as the
// showing, and once.
TEST(FirstFrameTest, WorkRunsOnceAfterTheWindowsFirstPicture)
{
    CountingWindow window;
    window.resize(200, 100);
    window.show();
    int runs = 0;
    int paintsSeenByWork = -1;
    FirstFrame::then(&window, &window, [&] {
        ++runs;
        paintsSeenByWork = window.paints;
    });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));
    EXPECT_GE(paintsSeenByWork, 1);
    window.hide();
    window.show();
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

// A window that is not on screen holds nothing up; once the context is gone nothing runs.
TEST(FirstFrameTest, AHiddenWindowHoldsNothingUpAndAGoneContextRunsNothing)
{
    QWidget hidden;
    int runs = 0;
    FirstFrame::then(&hidden, &hidden, [&] { ++runs; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 1000));

    CountingWindow window;
    window.show();
    auto context = std::make_unique<QObject>();
    bool ran = false;
    FirstFrame::then(&window, context.get(), [&] { ran = true; });
    context.reset();
    QTest::qWait(100);
    EXPECT_FALSE(ran);
}
