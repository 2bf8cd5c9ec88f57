#include "StoreFixture.h"

#include "app/QuickCaptureController.h"
#include "app/QuickCapturePanel.h"
#include "platform/linux/X11ApplicationActivation.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

using namespace velmo;
using namespace velmo::test;

namespace {

// Runs the event loop until `done` holds or five seconds pass; says whether it held.
template <typename Condition>
bool waitUntil(Condition done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// The capture panel on the real display, under a window manager, activated as the global
// key activates it.
class QuickCaptureX11Test : public StoreFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display";
        makeStore();
    }
};

} // namespace

TEST_F(QuickCaptureX11Test, ThePanelGetsTheKeyboardWhenSummonedRightAfterClosing)
{
    X11ApplicationActivation activation;
    QuickCaptureController capture(*store, activation);
    capture.show();
    ASSERT_TRUE(waitUntil([&] { return capture.panel()->field()->hasFocus(); }));

    // Saved and summoned again at once, before Qt has called the application inactive: the
    // window manager hands the keyboard back to the panel, and the field must take it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        capture.close();
        capture.show();
        EXPECT_TRUE(waitUntil([&] { return capture.panel()->field()->hasFocus(); }));
        EXPECT_EQ(QGuiApplication::focusWindow(), capture.panel()->windowHandle());
    }
    capture.close();
}
