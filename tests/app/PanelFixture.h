#pragma once

#include "FakePointerMonitor.h"
#include "FakeScreenGeometry.h"
#include "QtPrinters.h"
#include "StoreFixture.h"

#include "app/AppCoordinator.h"
#include "app/DashboardContainerView.h"
#include "app/VelmoPanel.h"
#include "calendar/CalendarController.h"
#include "calendar/views/CalendarFeature.h"
#include "notch/NotchController.h"
#include "notch/views/NotchFeature.h"

#include <QCoreApplication>

#include <memory>
#include <ostream>

namespace velmo::test {

// A calendar whose editor and settings the test opens.
struct EditableCalendar : CalendarController {
    using CalendarController::CalendarController;
    bool draft = false;
    bool hasDraft() const override { return draft; }
};

// A launched coordinator on virtual time, fake screens and a fake pointer. The default
// screen is a laptop screen with a notch.
class PanelFixture : public StoreFixture {
protected:
    FakeScreenGeometry screens;
    bool reduceMotion = false;
    EditableCalendar* calendar = nullptr;
    std::unique_ptr<AppCoordinator> app;
    // Pointer motion anywhere, for the tests that give the coordinator a way to see it.
    FakePointerMonitor motion;
    bool seesMotion = false;
    // Lets a test replace collaborators before the launch.
    std::function<void(AppCoordinator::Factories&)> adjustFactories;

    // Where a docked panel of the default size ends up on the notch screen.
    static constexpr QRectF dockedFrame{276, 342, 960, 640};
    static constexpr QRectF housing{663, 944, 186, 38};

    void SetUp() override
    {
        screens.screenList = {FakeScreenGeometry::notchScreen()};
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    }

    void TearDown() override
    {
        app.reset();
        store.reset();
    }

    AppCoordinator& launch()
    {
        AppCoordinator::Factories f = AppCoordinator::Factories::defaults();
        // The strip is computed but drawn nowhere: these tests are about the dashboard.
        f.features.edit<NotchFeature::Makers>().notch = [](AppStore& s, const NotchEnvironment& e) {
            return std::make_unique<NotchController>(s, e);
        };
        f.features.edit<CalendarFeature::Makers>().calendar = [this](AppStore& s, bool /*service*/) {
            auto c = std::make_unique<EditableCalendar>(s, nullptr);
            calendar = c.get();
            return c;
        };
        if (adjustFactories)
            adjustFactories(f);
        AppCoordinator::Environment env;
        env.scheduler = &scheduler;
        env.screens = &screens;
        env.pointerMonitor = seesMotion ? &motion : nullptr;
        env.mediaSeconds = [this] { return clock.now().secondsSince1970(); };
        env.reduceMotion = [this] { return reduceMotion; };
        app = std::make_unique<AppCoordinator>(*store, AppCoordinator::Options{}, f, env);
        app->launch(false);
        return *app;
    }

    // Starts again on an empty data folder.
    AppCoordinator& startOver()
    {
        app.reset();
        store.reset();
        QDir(dataDir()).removeRecursively();
        SetUp();
        return launch();
    }

    // Restarts on the same data folder.
    AppCoordinator& relaunch()
    {
        app.reset();
        makeStore();
        return launch();
    }

    VelmoPanel& panel() { return *app->dashboard().panel(); }
    bool panelVisible() const { return app->dashboard().panel() && app->dashboard().panel()->isVisible(); }
    // The panel's geometry as the window system sees it (y down).
    QRect nativeGeometry() { return app->dashboard().panel()->geometry(); }

    // Opens the Tasks page the way a hot key does and lets the opening animation finish.
    void openTasks()
    {
        app->openPage(AppPage::tasks, {.captureSize = true});
        scheduler.advance(0.3);
    }

    void pointAt(QPointF point) { screens.pointer = point; }
    void pointAtNotch() { pointAt(QPointF(756, 960)); }
    void pointAway() { pointAt(QPointF(40, 40)); }
};

} // namespace velmo::test
