// What the shell tells the notch strip and what the strip's controls do in the shell.
#include "PanelFixture.h"

#include "calendar/CalendarNotchSlots.h"
#include "calendar/CalendarReminderController.h"
#include "recording/RecordingController.h"
#include "recording/views/RecordingFeature.h"

using namespace velmo;
using namespace velmo::test;

namespace {

// Logs dismissals instead of carrying them out. Reminders are shown through the inherited
// setCurrent, so they take the base class's own route to its listeners.
struct ScriptedReminders : CalendarReminderController {
    QStringList dismissed;
    ScriptedReminders(const QString& file) : CalendarReminderController(nullptr, file) {}
    void show(const std::optional<CalendarPinnedReminder>& reminder) { setCurrent(reminder); }
    void dismiss(const QString& id) override { dismissed << id; }
};

// Logs each operation by name in call order, so a test can compare the whole sequence. A QCoro
// task starts running when it is called, so stop has made its entry by the time the call returns.
struct ScriptedRecordings : RecordingController {
    using RecordingController::RecordingController;
    QStringList calls;
    bool restartable = false;
    void pause() override { calls << QStringLiteral("pause"); }
    QCoro::Task<> stop(bool discard) override
    {
        calls << (discard ? QStringLiteral("discard") : QStringLiteral("stop"));
        co_return;
    }
    bool canRestart() const override { return restartable; }
    void requestRestart() override { calls << QStringLiteral("restart"); }
};

class NotchWiringTest : public PanelFixture {
protected:
    // Both pointers are borrowed and stay null until the factories run during the launch. The
    // application owns the objects, so neither pointer may be used once it is gone.
    ScriptedReminders* reminders = nullptr;
    ScriptedRecordings* takes = nullptr;

    // The hook has to be stored before launch() is called, because launch() applies it to the
    // default factories just before it builds the coordinator.
    AppCoordinator& launchScripted()
    {
        adjustFactories = [this](AppCoordinator::Factories& f) {
            f.features.edit<CalendarFeature::Makers>().reminders = [this](bool, const QString& file) {
                auto made = std::make_unique<ScriptedReminders>(file);
                // The address is taken while the unique_ptr is still held here, since returning it
                // hands the ownership away.
                reminders = made.get();
                return made;
            };
            f.features.edit<RecordingFeature::Makers>().recordings = [this](const QString& directory,
                                                                            RecordingAccount& account, bool capture) {
                auto made = std::make_unique<ScriptedRecordings>(directory, account, capture);
                takes = made.get();
                return made;
            };
        };
        return launch();
    }

    // A fixed reminder: its first two times lie 1800 seconds apart, and the third is 600 seconds
    // before the first.
    static CalendarPinnedReminder standup()
    {
        return CalendarPinnedReminder{QStringLiteral("r7"), QStringLiteral("Standup"), Date(1'700'000'600),
                                      Date(1'700'002'400),  Date(1'700'000'000),       false};
    }
};

} // namespace

TEST_F(NotchWiringTest, RemindersRecordingsAndPinsReachTheStrip)
{
    // Two tasks exist, so the second task's width of 0 below cannot come from there being no
    // second task.
    store->tasks().add({QStringLiteral("Write"), QStringLiteral("Read")});
    AppCoordinator& a = launchScripted();
    NotchController& n = *a.feature<NotchFeature>()->controller();
    EXPECT_FALSE(n.presentation().interfaceHidden());
    EXPECT_TRUE(n.presentation().stripVisible());

    reminders->show(standup());
    // The expected wording is computed from the same reminder at the store's virtual time, so it
    // does not depend on the real clock.
    EXPECT_EQ(n.presentation().reminder(), CalendarNotchSlots::worded(standup(), store->now()));
    EXPECT_EQ(n.presentation().secondTaskWidth(), 0) << "refreshed at once";

    // What the take tells its listeners reaches the strip.
    RecordingTake& take = a.feature<RecordingFeature>()->controller().take();
    Q_EMIT take.statusChanged(NotchRecordingStatus{QStringLiteral("REC 0:01"), false, true, true, true});
    EXPECT_TRUE(n.presentation().recording());
    EXPECT_EQ(n.presentation().taskWidth(), 228);

    // The recording and the reminder are cleared first, so that the hidden interface can be put
    // down to the pin toggle alone.
    Q_EMIT take.statusChanged(std::nullopt);
    reminders->show(std::nullopt);
    a.pins().toggle();
    EXPECT_TRUE(n.presentation().interfaceHidden());
    EXPECT_EQ(n.presentation().taskWidth(), 0);
}

TEST_F(NotchWiringTest, TheStripsControlsReachTheirOperations)
{
    AppCoordinator& a = launchScripted();
    NotchController& n = *a.feature<NotchFeature>()->controller();
    n.onDismissReminder(QStringLiteral("r7"));
    EXPECT_EQ(reminders->dismissed, QStringList{"r7"});

    n.onPauseRecording();
    n.onStopRecording();
    n.onRestartRecording();
    EXPECT_EQ(takes->calls, (QStringList{"pause", "stop"})) << "no start-over without a take that allows it";
    EXPECT_FALSE(panelVisible());

    takes->restartable = true;
    // The same call now goes through, and it also opens the panel on the recordings section of the
    // Tasks page.
    n.onRestartRecording();
    EXPECT_EQ(takes->calls.last(), QStringLiteral("restart"));
    EXPECT_TRUE(panelVisible());
    EXPECT_EQ(a.navigation().page(), AppPage::tasks);
    EXPECT_EQ(a.navigation().selectedSection(), WorkspaceSection::recordings);
}

TEST_F(NotchWiringTest, ShuttingDownTakesTheStripAway)
{
    store->tasks().add({QStringLiteral("Write")});
    AppCoordinator& a = launchScripted();
    NotchController& n = *a.feature<NotchFeature>()->controller();
    // Without a visible strip beforehand, the checks after the shutdown would prove nothing.
    ASSERT_TRUE(n.presentation().stripVisible());
    // Shutting down does not destroy the controller, so the reference can still be read
    // afterwards. The fixture's TearDown releases the application.
    a.shutdown();
    EXPECT_FALSE(n.isShown());
    EXPECT_FALSE(n.presentation().stripVisible());
    EXPECT_FALSE(n.isObserving());
}
