#pragma once

#include "FakeDesktopAppearance.h"
#include "FakeNotchWindow.h"
#include "FakePointerMonitor.h"
#include "FakeScreenGeometry.h"
#include "FakeSystemEvents.h"
#include "StoreFixture.h"

#include "notch/NotchController.h"
#include "platform/ScreenEvents.h"
#include "platform/WindowManagerEvents.h"

#include <memory>

namespace velmo::test {

// A notch controller on fake screens, fake desktop events and virtual time, whose window only
// records what it is told. Titles measure 6 points a character, so widths are exact.
class NotchFixture : public StoreFixture {
protected:
    static constexpr double characterWidth = 6;

    FakeScreenGeometry screens;
    ScreenEvents screenEvents;
    WindowManagerEvents windowManager;
    FakeSystemEvents systemEvents;
    FakePointerMonitor pointer;
    FakeDesktopAppearance appearance;
    bool reduceMotion = false;
    bool desktopShowsThrough = true;
    std::unique_ptr<NotchController> notch;
    FakeNotchWindow* window = nullptr;

    void SetUp() override
    {
        screens.screenList = {FakeScreenGeometry::notchScreen()};
        screens.mainIndex = 0;
        makeStore();
    }

    // Starts again on an empty data folder, for the next case of a table.
    void startOver()
    {
        notch.reset();
        store.reset();
        QDir(dataDir()).removeRecursively();
        SetUp();
    }

    void TearDown() override
    {
        notch.reset();
        store.reset();
    }

    NotchEnvironment environment()
    {
        NotchEnvironment env;
        env.screens = &screens;
        env.scheduler = &scheduler;
        env.screenEvents = &screenEvents;
        env.windowManagerEvents = &windowManager;
        env.systemEvents = &systemEvents;
        env.pointerMonitor = &pointer;
        env.appearance = &appearance;
        env.reduceMotion = [this] { return reduceMotion; };
        env.desktopShowsThrough = [this] { return desktopShowsThrough; };
        env.textLayout = NotchTaskTextLayout([](const QString& text) { return characterWidth * text.size(); });
        return env;
    }

    // Made, shown and refreshed as the shell does at launch; without a factory its window
    // only records.
    NotchController& makeNotch(bool show = true, NotchController::WindowFactory factory = {})
    {
        if (!factory) {
            factory = [this](const NotchWindowContext&) {
                auto made = std::make_unique<FakeNotchWindow>();
                window = made.get();
                return made;
            };
        }
        notch = std::make_unique<NotchController>(*store, environment(), std::move(factory));
        notch->presentation().setInterfaceHidden(store->tasks().list().empty());
        if (show) {
            notch->setShown(true);
            notch->observeEnvironment();
            notch->refreshWindows();
        }
        return *notch;
    }

    // Tasks with these titles; the first `pins` of them pinned, in order.
    void addTasks(const QStringList& titles, int pins = 1)
    {
        store->tasks().add(titles);
        if (pins >= 2)
            store->tasks().togglePin(store->tasks().list()[1].id);
    }

    static ScreenDescription notchScreen(double leftWidth, double rightWidth, double housingWidth = 186,
                                         double inset = 38, double leftHeight = 38)
    {
        ScreenDescription s;
        const double width = leftWidth + housingWidth + rightWidth;
        s.frame = QRectF(0, 0, width, 982);
        s.visibleFrame = QRectF(0, 0, width, 982 - inset);
        s.safeAreaTopInset = inset;
        s.auxiliaryTopLeftArea = QRectF(0, 982 - leftHeight, leftWidth, leftHeight);
        s.auxiliaryTopRightArea = QRectF(leftWidth + housingWidth, 982 - inset, rightWidth, inset);
        return s;
    }
};

} // namespace velmo::test
