// Every page of the dashboard, and the guide, as a screen reader walks them: each object it
// reaches with Tab or reads as a control has a name, and a title holding an ampersand (the
// user's or Velmo's own) is shown and named as it stands, never read as a keyboard mnemonic.
#include "AccessibleTree.h"
#include "PanelFixture.h"
#include "WorkspaceSamples.h"

#include "app/VelmoPanel.h"
#include "guide/views/VelmoOnboardingView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <functional>

namespace velmo::test {

class AccessibleDashboardTest : public PanelFixture {
protected:
    void SetUp() override
    {
        screens.screenList = {FakeScreenGeometry::plainScreen()};
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
        store->tasks().add(
            {QStringLiteral("Milk & eggs"), QStringLiteral("Call the bank"), QStringLiteral("Taxes & bills")});
        store->tasks().complete(store->tasks().list().back().id);
        store->notes().select(store->notes().create(QStringLiteral("Notes & ideas"), QStringLiteral("Lists & plans")));
        store->clips().add(sampleClip(QStringLiteral("Tom & Jerry")));
        store->clips().add(sampleClip(QStringLiteral("https://example.com/?a=1&b=2")));
        store->save();
        launch();
        openTasks();
    }

    void settle()
    {
        scheduler.advance(0.5);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    void expectNamedAndLiteral(QWidget* root, const char* where)
    {
        EXPECT_EQ(unnamedAccessibles(root), QStringList()) << where;
        EXPECT_EQ(mnemonicTexts(root), QStringList()) << where;
    }

    QAbstractButton* button(QWidget* root, const QString& name)
    {
        for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>())
            if (candidate->accessibleName() == name && candidate->isVisible())
                return candidate;
        return nullptr;
    }
};

TEST_F(AccessibleDashboardTest, EveryPageNamesWhatAScreenReaderReachesAndShowsAmpersandsAsTheyStand)
{
    const std::pair<const char*, const char*> pages[] = {
        {"Tasks", "keyboardTasks"},       {"Notes", "keyboardNotes"},     {"Calendar", "openCalendar"},
        {"Recordings", "openRecordings"}, {"History", "keyboardHistory"}, {"Clipboard", "viewClipboard"},
        {"Settings", "menuSettings"},
    };
    for (const auto& [page, command] : pages) {
        SCOPED_TRACE(page);
        app->commands().action(QString::fromLatin1(command))->trigger();
        settle();
        ASSERT_TRUE(panelVisible());
        expectNamedAndLiteral(&panel(), page);
    }

    // The take's setup card, on the Recordings page.
    app->commands().action(QStringLiteral("openRecordings"))->trigger();
    settle();
    QAbstractButton* newRecording = button(&panel(), QStringLiteral("New recording"));
    ASSERT_TRUE(newRecording);
    newRecording->click();
    settle();
    ASSERT_TRUE(button(&panel(), QStringLiteral("Close recording setup")));
    expectNamedAndLiteral(&panel(), "the recording setup");

    // The search sheet over the Tasks page, finding the titles.
    app->commands().action(QStringLiteral("keyboardTasks"))->trigger();
    app->commands().run(QStringLiteral("searchEverything"));
    settle();
    expectNamedAndLiteral(&panel(), "the search sheet");
}

TEST_F(AccessibleDashboardTest, EveryStepOfTheGuideNamesWhatAScreenReaderReaches)
{
    app->showGuide();
    QApplication::processEvents();
    VelmoOnboardingView* guide = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !guide)
            guide = window->findChild<VelmoOnboardingView*>();
    ASSERT_TRUE(guide);
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        settle();
        expectNamedAndLiteral(guide->window(), "the guide");
        if (step < 5)
            guide->primaryButton()->click();
    }
}

} // namespace velmo::test
