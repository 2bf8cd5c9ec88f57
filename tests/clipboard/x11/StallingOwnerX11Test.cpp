// An owner of the clipboard that stalls (an incremental transfer dripping one byte every
// 1.5 s, or one that never answers) while the capture service polls: the interface's event
// loop keeps running its timers on time, the stalled copy is skipped, and the next ordinary
// copy is captured. For the desktop's clipboard and for the isolated workspace's own one.
#include "FakeFrontmostApplication.h"
#include "QtPrinters.h"
#include "SelectionOwner.h"
#include "StoreFixture.h"
#include "XClip.h"

#include "clipboard/ClipboardService.h"
#include "platform/linux/QtClipboardPasteboard.h"
#include "platform/linux/X11SelectionPasteboard.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

namespace velmo::test {
namespace {

struct StallCase {
    const char* name;
    bool desktop; // the desktop's clipboard through Qt, else a named selection
    SelectionOwner::Options owner;
};

class StallingOwnerX11Test : public StoreFixture, public ::testing::WithParamInterface<StallCase> {
protected:
    const QString namedSelection = QStringLiteral("local.velmo.focus.qa.stall");

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display";
    }

    // Runs the event loop for `milliseconds` or until `done`, with a timer every 20 ms; the
    // longest time between two of its ticks.
    static qint64 longestGap(int milliseconds, const std::function<bool()>& done = {})
    {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            if (now >= milliseconds || (done && done()))
                loop.quit();
        });
        tick.start(20);
        loop.exec();
        return longest;
    }
};

TEST_P(StallingOwnerX11Test, InterfaceKeepsAnsweringAndTheNextCopyIsCaptured)
{
    const StallCase& c = GetParam();
    makeStore();
    std::shared_ptr<Pasteboard> pasteboard;
    if (c.desktop)
        pasteboard = std::make_shared<QtClipboardPasteboard>();
    else
        pasteboard = std::make_shared<X11SelectionPasteboard>(namedSelection);
    ClipboardService service(*store, pasteboard, std::make_shared<FakeFrontmostApplication>(), Scheduler::main());
    service.start();

    SelectionOwner::Options options = c.owner;
    options.selection = c.desktop ? QStringLiteral("CLIPBOARD") : namedSelection;
    {
        SelectionOwner stalling({{QStringLiteral("UTF8_STRING"), "dripping, one byte at a time"}}, options);
        ASSERT_TRUE(stalling.owns());
        // Several polls while the read waits for the owner; the reply timeout (2 s) and the
        // transfer deadline (5 s) are not reached by all of them. A read that waited on the
        // main thread would hold it for a whole drip (1.5 s) or reply timeout (2 s); the
        // bound stays well under those while leaving room for a loaded sanitizer build.
        constexpr qint64 heldUp = 1200;
        const qint64 gap = longestGap(3000);
        EXPECT_LT(gap, heldUp) << "the event loop was held up";
        EXPECT_TRUE(store->clips().list().empty());

        // An ordinary copy while the stalled owner still holds on to its transfer.
        options = SelectionOwner::Options();
        options.selection = c.desktop ? QStringLiteral("CLIPBOARD") : namedSelection;
        SelectionOwner next({{QStringLiteral("UTF8_STRING"), "after the stall"}}, options);
        ASSERT_TRUE(next.owns());
        const qint64 nextGap = longestGap(8000, [&] { return !store->clips().list().empty(); });
        EXPECT_LT(nextGap, heldUp) << "the event loop was held up";
    }
    ASSERT_EQ(store->clips().list().size(), 1u);
    EXPECT_EQ(store->clips().list()[0].text, QStringLiteral("after the stall"));
}

SelectionOwner::Options dripping()
{
    SelectionOwner::Options options;
    options.chunk = 1;
    options.drip = 1500;
    return options;
}

SelectionOwner::Options silent()
{
    SelectionOwner::Options options;
    options.silent = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(Cases, StallingOwnerX11Test,
                         ::testing::Values(StallCase{"desktopDripping", true, dripping()},
                                           StallCase{"desktopSilent", true, silent()},
                                           StallCase{"namedDripping", false, dripping()},
                                           StallCase{"namedSilent", false, silent()}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmo::test
