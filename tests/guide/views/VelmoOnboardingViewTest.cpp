/*
 * Drives the real guide view with clicks and keys and checks what reaches the store, the shared
 * task draft and the application. The fixture builds the view on the fake shell, with a recording
 * application in place of the real one, so finishing the guide or changing the login item only
 * leaves an entry in a list. Widgets are looked up by their text, accessible name or object name,
 * so those names are part of what is tested. A test that needs particular settings sets them
 * before it makes the guide.
 */
#include "FakeViewContext.h"

#include "guide/GuideSession.h"
#include "guide/GuideText.h"
#include "guide/views/VelmoOnboardingView.h"
#include "ui/ApplicationControl.h"

#include "AccessibleEdit.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace velmo;

namespace {

// The application as the guide sees it: it records what it was asked.
class RecordingApplication final : public ApplicationControl {
public:
    // Tests set these fields directly to choose what the view will be told; calls keeps the
    // requests in the order they came.
    bool allowed = true;
    LoginItemStatus status = LoginItemStatus::notRegistered;
    std::optional<QString> error;
    // The error the next setStartsAtLogin() reports; while it is empty the call succeeds, provided
    // allowed is true.
    std::optional<QString> failWith;
    QStringList calls;

    bool isIsolated() const override { return false; }
    bool loginItemAllowed() const override { return allowed; }
    LoginItemStatus loginItemStatus() const override { return status; }
    QString loginItemDetail() const override { return {}; }
    // Records the request even when it then fails. The status moves only if no failure is planted
    // and login start is allowed, and the signal goes out in either case, so that a view can put
    // its checkbox back.
    void setStartsAtLogin(bool enabled) override
    {
        calls.append(enabled ? QStringLiteral("login on") : QStringLiteral("login off"));
        // Also clears the error of an earlier call when no failure is planted.
        error = failWith;
        if (!failWith && allowed)
            status = enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        Q_EMIT loginItemChanged();
    }
    std::optional<QString> loginItemError() const override { return error; }
    void openLoginItemSettings() override {}
    QString shortcutStatus() const override { return {}; }
    void configureShortcuts() override { calls.append(QStringLiteral("shortcuts")); }
    void showGuide() override {}
    bool isGuideShowing() const override { return true; }
    void closeGuide() override {}
    void finishGuide() override { calls.append(QStringLiteral("finish")); }
    void openSection(WorkspaceSection) override {}
    void closePanel() override {}
    void useLargeDashboardSize() override {}
    void resetDashboardSize() override {}
    void quit() override {}
};

// Holds one shell per test and one guide at a time. The application has to outlive the views,
// which keep a pointer to it.
class VelmoOnboardingViewTest : public test::ViewContextFixture {
protected:
    RecordingApplication application;
    std::unique_ptr<ViewContext> views;
    int signIns = 0;

    // May be called several times in a test: the shell and the store's settings carry over and
    // only the guide is replaced. Widget pointers taken from the former guide are dangling
    // afterwards and must be looked up again.
    VelmoOnboardingView& makeGuide(VelmoOnboardingView::Connections connections = {},
                                   std::optional<VelmoGuideStep> step = std::nullopt)
    {
        if (!shell) {
            test::FakeViewContext& s = makeViews();
            views = std::make_unique<ViewContext>(ViewContext::Services{
                *store, s.navigation, s.editing, s.messages, s.host, s.drag, scheduler, s.pages, &application});
        }
        // Counts sign-ins unless the test brings its own handler.
        if (!connections.signIn)
            connections.signIn = [this] { ++signIns; };
        // The new guide is complete before the assignment destroys the old one, so for a moment
        // both exist on the same shell.
        guide = std::make_unique<VelmoOnboardingView>(*views, connections, step);
        guide->resize(720, 650);
        guide->show();
        return *guide;
    }

    // The guide uses the views, and the views use the store and shell, so they go in that order,
    // before the base class takes its own objects down. Leaving it to the member destructors would
    // be too late, as those run after TearDown().
    void TearDown() override
    {
        guide.reset();
        views.reset();
        ViewContextFixture::TearDown();
    }

    // Finds the first match, or null. A button is matched by its text and must be visible within
    // the guide; another widget is matched by its accessible name, visible or not. Callers check
    // for null before using the result.
    template <typename T>
    T* control(const QString& text) const
    {
        for (T* widget : guide->findChildren<T*>()) {
            if constexpr (std::is_base_of_v<QAbstractButton, T>) {
                if (widget->text() == text && widget->isVisibleTo(guide.get()))
                    return widget;
            } else if (widget->accessibleName() == text) {
                return widget;
            }
        }
        return nullptr;
    }
    QCheckBox* toggle(const QString& label) const { return control<QCheckBox>(label); }
    QString counter() const { return guide->findChild<QLabel*>(QStringLiteral("guideCounter"))->text(); }

    std::unique_ptr<VelmoOnboardingView> guide;
};

} // namespace

TEST_F(VelmoOnboardingViewTest, TheBottomBarWalksTheSixStepsAndFinishesAtEitherEnd)
{
    makeStore();
    VelmoOnboardingView& view = makeGuide();
    struct Row {
        const char* counter;
        QString leading;
        QString primary;
    };
    // Only the ends differ: the first step offers to set up later instead of going back, and the
    // last opens the workspace instead of continuing.
    const Row rows[] = {
        {"1 of 6", GuideText::setUpLater, GuideText::continueLabel},
        {"2 of 6", GuideText::back, GuideText::continueLabel},
        {"3 of 6", GuideText::back, GuideText::continueLabel},
        {"4 of 6", GuideText::back, GuideText::continueLabel},
        {"5 of 6", GuideText::back, GuideText::continueLabel},
        {"6 of 6", GuideText::back, GuideText::openWorkspace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.counter);
        EXPECT_EQ(counter(), QString::fromUtf8(row.counter));
        EXPECT_EQ(view.leadingButton()->text(), row.leading);
        EXPECT_EQ(view.primaryButton()->text(), row.primary);
        // Every step starts at its top, though the last one was scrolled.
        QApplication::processEvents();
        EXPECT_EQ(view.scrollArea()->verticalScrollBar()->value(), 0);
        // The connections step is longer than the window: it scrolls rather than cut its end.
        if (view.session().step() == VelmoGuideStep::connections) {
            EXPECT_GT(view.scrollArea()->verticalScrollBar()->maximum(), 0);
        }
        // Leaves the step scrolled to its end, so that the next row's check for 0 tests a real
        // reset.
        view.scrollArea()->verticalScrollBar()->setValue(view.scrollArea()->verticalScrollBar()->maximum());
        // The click is held back on the last step, where it would finish; this keeps the calls
        // empty for the check after the loop.
        if (view.session().step() != VelmoGuideStep::ready)
            view.primaryButton()->click();
    }
    EXPECT_TRUE(application.calls.isEmpty());
    // The fake records the finish without closing anything, so the same view can be walked back
    // below.
    view.primaryButton()->click();
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("finish")});

    // Back to the start; there the leading button finishes too.
    for (int i = 0; i < 5; ++i)
        view.leadingButton()->click();
    EXPECT_EQ(counter(), QStringLiteral("1 of 6"));
    view.leadingButton()->click();
    EXPECT_EQ(application.calls, (QStringList{QStringLiteral("finish"), QStringLiteral("finish")}));
}

TEST_F(VelmoOnboardingViewTest, TheTaskStepAddsAndPinsOnReturnAndSharesTheDashboardDraft)
{
    makeStore();
    store->updateWorkspace([](SavedWorkspace& w) { w.taskDraft = QStringLiteral("Half typed"); });
    makeGuide({}, VelmoGuideStep::tasks);
    auto* field = control<QLineEdit>(GuideText::taskFieldName);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), GuideText::taskPlaceholder);
    EXPECT_EQ(field->text(), QStringLiteral("Half typed"));
    QPushButton* add = control<QPushButton>(GuideText::addAndPin);
    ASSERT_TRUE(add);

    // Three spaces make the field non-empty but still give no task; the draft keeps them as typed.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(shell->navigation.taskDraft(), QStringLiteral("   "));
    // A screen reader's edit is the draft too.
    ASSERT_TRUE(test::replaceTextAccessibly(field, QStringLiteral("Read aloud")));
    EXPECT_EQ(shell->navigation.taskDraft(), QStringLiteral("Read aloud"));
    // The dashboard's field changing the draft shows here as well.
    shell->navigation.setTaskDraft(QStringLiteral("Plan the week"));
    EXPECT_EQ(field->text(), QStringLiteral("Plan the week"));
    EXPECT_TRUE(add->isEnabled());

    QLabel* confirmation = guide->findChild<QLabel*>(QStringLiteral("guideAddedTask"));
    EXPECT_FALSE(confirmation->isVisibleTo(guide.get()));
    QTest::keyClick(field, Qt::Key_Return);
    // Stops the test if nothing was added, since the next lines read the first task.
    ASSERT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(store->tasks().list()[0].title, QStringLiteral("Plan the week"));
    EXPECT_TRUE(store->tasks().isPinned(store->tasks().list()[0].id));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(shell->navigation.taskDraft(), QString());
    EXPECT_TRUE(confirmation->isVisibleTo(guide.get()));
    EXPECT_EQ(confirmation->text(), GuideText::addedTask);
    // Return in the field adds; it does not also move on.
    EXPECT_EQ(guide->session().step(), VelmoGuideStep::tasks);
    EXPECT_EQ(readState()["tasks"].size(), 1u);

    // The ready step shows it at the notch.
    guide->primaryButton()->click();
    // Four clicks in all lead from tasks, step 1, to ready, step 5.
    guide->primaryButton()->click();
    guide->primaryButton()->click();
    guide->primaryButton()->click();
    ASSERT_EQ(guide->session().step(), VelmoGuideStep::ready);
    EXPECT_TRUE(control<QWidget>(GuideText::previewAccessiblePrefix + QStringLiteral("Plan the week")));
}

TEST_F(VelmoOnboardingViewTest, TheShortcutStepEditsTheSettingsAndTheLoginChoiceFollowsTheFirstRunRule)
{
    makeStore();
    makeGuide({}, VelmoGuideStep::shortcuts);
    QCheckBox* shortcuts = toggle(GuideText::shortcutsToggle);
    QCheckBox* clipboard = toggle(GuideText::clipboardToggle);
    QCheckBox* login = toggle(GuideText::loginToggle);
    ASSERT_TRUE(shortcuts && clipboard && login);
    // These are a new store's defaults. The login box is checked although the application reports
    // no login item, since during a first run it shows the setting.
    EXPECT_FALSE(shortcuts->isChecked());
    EXPECT_TRUE(clipboard->isChecked());
    EXPECT_TRUE(login->isChecked());
    EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("guideLoginNote"))->text(), GuideText::loginNoteAllowed);

    shortcuts->click();
    EXPECT_TRUE(store->settings().current().captureShortcutsEnabled);
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("shortcuts")});
    clipboard->click();
    EXPECT_FALSE(store->settings().current().clipboardEnabled);
    // During the first run the login choice is only recorded.
    login->click();
    EXPECT_FALSE(store->settings().current().launchAtLogin);
    // The list still holds just the shortcuts entry: the login click did not reach the
    // application.
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("shortcuts")});
    // Lets the debounced save write the three settings before they are read back.
    scheduler.advance(1);
    const Json settings = readState()["settings"];
    EXPECT_TRUE(settings["captureShortcutsEnabled"].get<bool>());
    EXPECT_FALSE(settings["clipboardEnabled"].get<bool>());
    EXPECT_FALSE(settings["launchAtLogin"].get<bool>());

    // A setting changed elsewhere shows at once.
    store->settings().update([](Settings& s) { s.clipboardEnabled = true; });
    EXPECT_TRUE(clipboard->isChecked());

    // After the guide was finished the toggle is the real login item.
    store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    makeGuide({}, VelmoGuideStep::shortcuts);
    // The former checkbox went with the guide it belonged to.
    login = toggle(GuideText::loginToggle);
    EXPECT_FALSE(login->isChecked());
    login->click();
    EXPECT_EQ(application.calls.last(), QStringLiteral("login on"));
    EXPECT_TRUE(login->isChecked());
    application.failWith = QStringLiteral("Couldn’t change startup: no autostart folder");
    // This click asks to turn the login item off. The planted failure leaves the status enabled,
    // so the box has to return to checked and the error has to appear as the shell's message.
    login->click();
    EXPECT_EQ(shell->messages.message(), application.failWith);
    EXPECT_TRUE(login->isChecked());
}

TEST_F(VelmoOnboardingViewTest, WhereVelmoMayNotStartAtLoginTheNoteSaysToInstallIt)
{
    makeStore();
    // With the guide finished, the toggle reads the application's status, notRegistered here, and
    // not the setting, which is on by default.
    store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
    application.allowed = false;
    makeGuide({}, VelmoGuideStep::shortcuts);
    EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("guideLoginNote"))->text(), GuideText::loginNoteNotInstalled);
    EXPECT_FALSE(toggle(GuideText::loginToggle)->isChecked());
}

TEST_F(VelmoOnboardingViewTest, TheConnectionsStepEmbedsTheCloudSectionOrOffersASignIn)
{
    makeStore();
    makeGuide({}, VelmoGuideStep::connections);
    QPushButton* signIn = control<QPushButton>(GuideText::cloudSignIn);
    ASSERT_TRUE(signIn);
    signIn->click();
    EXPECT_EQ(signIns, 1);

    VelmoOnboardingView::Connections connections;
    // The section is created with the parent it is handed, so Qt deletes it along with the guide.
    connections.cloudAccount = [](ViewContext&, QWidget* parent) {
        auto* section = new QLabel(QStringLiteral("Cloud account"), parent);
        section->setObjectName(QStringLiteral("cloudSection"));
        return section;
    };
    makeGuide(connections, VelmoGuideStep::connections);
    EXPECT_TRUE(guide->findChild<QLabel*>(QStringLiteral("cloudSection")));
    // makeGuide() filled in a sign-in handler here too, so it is the cloud section that takes the
    // button's place, not a missing handler.
    EXPECT_FALSE(control<QPushButton>(GuideText::cloudSignIn));
}

TEST_F(VelmoOnboardingViewTest, EveryControlOfEveryStepHasAName)
{
    makeStore();
    // Opens a new guide directly on each step, so a nameless control is reported with the step it
    // appears on.
    for (const VelmoGuideStep step : allGuideSteps) {
        makeGuide({}, step);
        for (QWidget* widget : guide->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget);
            // Controls hidden on this step are passed over; they are checked on a step that shows
            // them.
            if (!control || !widget->isVisibleTo(guide.get()))
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            // A button may be named by its own text, but a line edit needs an accessible name:
            // what is typed in it or its placeholder does not count here.
            EXPECT_FALSE(widget->accessibleName().isEmpty() && (!button || button->text().isEmpty()))
                << rawValue(step) << " " << widget->metaObject()->className();
        }
    }
}
