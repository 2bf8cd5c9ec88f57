#pragma once

#include "StoreFixture.h"

#include "app/EditingRegistry.h"
#include "app/MessageCentre.h"
#include "app/NavigationController.h"
#include "app/TaskDragController.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "store/AppStore.h"
#include "ui/DashboardHost.h"
#include "ui/PageViews.h"
#include "ui/ViewContext.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

namespace velmo::test {

// The dashboard's window as the views see it, without a window: it records what it was asked.
class FakeDashboardHost final : public DashboardHost {
public:
    explicit FakeDashboardHost(AppStore& store) : m_store(store) {}

    double inset = 0;
    double cutoutWidth = 0;
    bool fillsScreen = false;
    bool shown = false;
    int closes = 0;
    int dismissals = 0;
    int activations = 0;
    int hoverSuppressions = 0;
    int notchToggles = 0;
    int pinSynchronizations = 0;

    double notchInset() const override { return inset; }
    double notchCutoutWidth() const override { return cutoutWidth; }
    bool dashboardFillsScreen() const override { return fillsScreen; }
    bool isDashboardShown() const override { return shown; }
    void closePanel() override { ++closes; }
    void dismissPanel() override { ++dismissals; }
    void activatePreviousApplication() override { ++activations; }
    void suppressNotchHover() override { ++hoverSuppressions; }
    void toggleNotch() override { ++notchToggles; }
    void synchronizePin() override { ++pinSynchronizations; }
    // As the interface promises: a pinned task given an estimate starts.
    void saveTaskEstimate(const QUuid& id, std::optional<qint64> minutes) override
    {
        m_store.tasks().setEstimate(id, minutes);
        if (minutes && m_store.tasks().isPinned(id))
            m_store.tasks().start(id);
    }

private:
    AppStore& m_store;
};

// What the shell hands the dashboard's views, on virtual time, without the shell: the real
// navigation, editing registry, message line and task reordering, and a recording dashboard
// window. Pages asked for are shown at once, as the shell's router does.
class FakeViewContext {
public:
    // `application`, when given, is what the Settings page and the guide reach of the shell.
    FakeViewContext(AppStore& store, Scheduler& scheduler, ApplicationControl* application = nullptr)
        : editing(store)
        , pages(standardSections())
        , navigation(store, editing, pages)
        , messages(scheduler, editing)
        , drag(store, editing)
        , host(store)
        , views({store, navigation, editing, messages, host, drag, scheduler, pages, application})
    {
        // Where the saved interface state left the dashboard.
        navigation.setPage(AppPage::tasks);
        navigation.restoreSelectedSection();
        navigation.reloadFromWorkspace();
        QObject::connect(&navigation, &NavigationController::pageRequested, &navigation,
                         [this](AppPage page, PageOpening) {
                             openedPages.push_back(page);
                             navigation.setPage(page);
                         });
    }

    // The sections the shell and the features register, without their content (a placeholder
    // stands in until a test gives one with pages.setSection); the notes take the keyboard
    // when shown, as the notes' feature has them do.
    static PageViews standardSections()
    {
        PageViews pages;
        pages.addSection({.id = WorkspaceSection::tasks,
                          .title = QStringLiteral("Tasks"),
                          .symbol = QStringLiteral("list.bullet"),
                          .order = 0,
                          .command = QStringLiteral("keyboardTasks"),
                          .shortcut = QStringLiteral("Ctrl+1")});
        pages.addSection({.id = WorkspaceSection::notes,
                          .title = QStringLiteral("Notes"),
                          .symbol = QStringLiteral("note.text"),
                          .order = 10,
                          .command = QStringLiteral("keyboardNotes"),
                          .shortcut = QStringLiteral("Ctrl+2"),
                          .takeKeyboard = [] { NotificationCenter::defaultCenter().post(notification::focusNotes); }});
        pages.addSection({.id = WorkspaceSection::calendar,
                          .title = QStringLiteral("Calendar"),
                          .symbol = QStringLiteral("calendar"),
                          .order = 20,
                          .command = QStringLiteral("viewCalendar"),
                          .shortcut = QStringLiteral("Ctrl+5")});
        pages.addSection({.id = WorkspaceSection::recordings,
                          .title = QStringLiteral("Recordings"),
                          .symbol = QStringLiteral("record.circle"),
                          .order = 30,
                          .command = QStringLiteral("openRecordings"),
                          .shortcut = QStringLiteral("Ctrl+6")});
        return pages;
    }

    EditingRegistry editing;
    PageViews pages;
    NavigationController navigation;
    MessageCentre messages;
    TaskDragController drag;
    FakeDashboardHost host;
    ViewContext views;
    std::vector<AppPage> openedPages;
};

// A store and the views' context, for tests of the dashboard's views.
class ViewContextFixture : public StoreFixture {
protected:
    std::unique_ptr<FakeViewContext> shell;

    FakeViewContext& makeViews()
    {
        if (!store)
            makeStore();
        shell = std::make_unique<FakeViewContext>(*store, scheduler);
        return *shell;
    }

    // A workspace past the guide.
    void onboard()
    {
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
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
        shell.reset();
        store.reset();
    }
};

} // namespace velmo::test
