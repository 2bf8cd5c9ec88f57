#pragma once

#include "FakeApplicationActivation.h"
#include "FakeHotKeyService.h"
#include "StoreFixture.h"

#include "app/AppCoordinator.h"
#include "app/LoginItemController.h"
#include "calendar/CalendarReminderController.h"
#include "calendar/views/CalendarFeature.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipboardFeature.h"
#include "notch/NotchController.h"
#include "notch/views/NotchFeature.h"

#include <QApplication>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velmo::test {

// Login items that never touch the user's autostart folder.
class StaticLoginItemService final : public LoginItemService {
public:
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
    void registerItem() override {}
    void unregisterItem() override {}
};

// The clipboard history of a coordinator.
inline ClipboardFeature& clipboardFeature(const AppCoordinator& app)
{
    for (const auto& feature : app.features())
        if (auto* clipboard = dynamic_cast<ClipboardFeature*>(feature.get()))
            return *clipboard;
    throw std::logic_error("no clipboard feature");
}

// A coordinator with the real controllers except the login item, on virtual time, with fake
// hot keys and a fake desktop unless a test hands in others.
class CoordinatorFixture : public StoreFixture {
protected:
    FakeHotKeyService hotKeys;
    FakeApplicationActivation activation;
    std::unique_ptr<AppCoordinator> app;
    QList<QUrl> openedUrls;
    int quitRequests = 0;
    // The desktop's colour scheme and animation wish; none leaves the palette alone.
    DesktopAppearance* appearance = nullptr;

    AppCoordinator& makeApp(bool isolated = false, HotKeyService* service = nullptr, QUrl website = {})
    {
        if (!store)
            makeStore();
        AppCoordinator::Factories f = AppCoordinator::Factories::defaults();
        // No Google service: the shell's tests never reach the keyring or Google.
        f.features.edit<CalendarFeature::Makers>().reminders = [](bool, const QString& file) {
            return std::make_unique<CalendarReminderController>(nullptr, file);
        };
        f.loginItem = [](AppStore& s, bool allowed) {
            return std::make_unique<LoginItemController>(s, allowed, nullptr,
                                                         std::make_shared<StaticLoginItemService>());
        };
        // The notch strip is computed but drawn nowhere: on the offscreen platform every window
        // shown takes the activation, which a strip on a real display never does.
        f.features.edit<NotchFeature::Makers>().notch = [](AppStore& s, const NotchEnvironment& e) {
            return std::make_unique<NotchController>(s, e);
        };
        AppCoordinator::Environment env;
        env.scheduler = &scheduler;
        env.hotKeys = service ? service : &hotKeys;
        env.activation = &activation;
        env.website = website;
        env.openUrl = [this](const QUrl& url) { openedUrls.append(url); };
        env.requestQuit = [this] { ++quitRequests; };
        env.appearance = appearance;
        app = std::make_unique<AppCoordinator>(*store,
                                               AppCoordinator::Options{.allowsLoginRegistration = !isolated,
                                                                       .allowsCalendarConnection = !isolated,
                                                                       .isIsolated = isolated},
                                               f, env);
        return *app;
    }

    void onboard(bool captureShortcuts = false)
    {
        makeStore();
        store->settings().update([&](Settings& s) {
            s.onboardingVersion = 1;
            s.captureShortcutsEnabled = captureShortcuts;
        });
    }

    // Makes a window the active one, as a click on it would.
    static void activate(QWidget* window)
    {
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        app.reset();
        store.reset();
    }
};

} // namespace velmo::test
