// A choice in a shared content-sharing picker, on a scripted picker: what the picker is set to
// while a choice runs and afterwards, which of its reports end a choice, and who may hold it.
#include "recording/RecordingSourcePicker.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingError.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace velmo;
using State = RecordingSourcePicker::State;

namespace {

// Stands in for the desktop's picker by storing what it is told and sending reports directly to
// its observers, with no event loop in between. The owner that the tests compare is inherited from
// SharedContentPicker, not kept here.
class FakeSharedPicker final : public SharedContentPicker {
public:
    // These starting settings differ from the ones a choice applies: several windows instead of
    // one, and another excluded application. Settings that were put back can therefore be told
    // from settings left as the choice made them.
    std::optional<SharedPickerConfiguration> configuration{
        SharedPickerConfiguration{.singleWindow = false, .excludedApplications = {QStringLiteral("other.app")}}};
    std::optional<int> maximum = 4;
    std::vector<Observer*> observers;
    bool active = false;
    int presented = 0;

    std::optional<SharedPickerConfiguration> defaultConfiguration() const override { return configuration; }
    void setDefaultConfiguration(std::optional<SharedPickerConfiguration> c) override { configuration = std::move(c); }
    std::optional<int> maximumStreamCount() const override { return maximum; }
    void setMaximumStreamCount(std::optional<int> count) override { maximum = count; }
    void addObserver(Observer* o) override { observers.push_back(o); }
    void removeObserver(Observer* o) override { std::erase(observers, o); }
    void setActive(bool on) override { active = on; }
    void present() override { ++presented; }

    // What the user does, reported as the desktop would.
    void cancel(bool forRunningStream = false)
    {
        // The loop runs over a copy because an observer may remove itself while handling the
        // report, which would invalidate iterators into the original vector.
        for (Observer* o : std::vector(observers))
            o->pickerCancelled(forRunningStream);
    }
    void pick(const RecordingContentFilter& filter, bool forRunningStream = false)
    {
        // A copy again, for the same reason as in cancel().
        for (Observer* o : std::vector(observers))
            o->pickerUpdated(filter, forRunningStream);
    }
    void fail()
    {
        // The failure travels as an exception pointer, so the waiting choice can rethrow it with
        // its message intact.
        for (Observer* o : std::vector(observers))
            o->pickerFailed(std::make_exception_ptr(std::runtime_error("picker failed")));
    }
};

const RecordingContentFilter window{.style = RecordingContentFilter::Style::window,
                                    .windowID = 0x3a00007,
                                    .contentSize = QSizeF(800, 600),
                                    .pointPixelScale = 1};

// Several rounds leave room for a report that needs more than one pass through the event loop,
// such as an event that posts another.
void deliverReports()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The outcome of a choice still under way: none while it waits.
struct Choice {
    std::optional<RecordingContentFilter> filter;
    QString failure;
    bool ended = false;
};

// Turns the ways select() can end into plain values a test can compare. The coroutine keeps
// references to both arguments, so picker and choice must live until it has ended.
QCoro::Task<> choose(RecordingSourcePicker& picker, Choice& choice)
{
    try {
        choice.filter = co_await picker.select();
    } catch (const RecordingPickCancelled&) {
        // A cancellation gets a fixed word, while the other two handlers keep the text of the
        // error itself.
        choice.failure = QStringLiteral("cancelled");
    } catch (const RecordingPickerError& error) {
        choice.failure = error.errorDescription();
    } catch (const std::exception& error) {
        choice.failure = QString::fromUtf8(error.what());
    }
    // Set last, so a choice marked as ended already has its filter or its failure text.
    choice.ended = true;
}

} // namespace

TEST(RecordingSourcePickerTest, AChoiceLimitsThePickerAndFinishingPutsItsSettingsBack)
{
    EXPECT_FALSE(RecordingSourcePicker::systemPickerAvailable());
    FakeSharedPicker shared;
    const auto before = shared.configuration;
    RecordingSourcePicker picker(shared, QStringLiteral("velmo"));
    Choice choice;
    // A detached coroutine runs at once up to its first suspension, so the checks that follow need
    // no event loop.
    startDetached(choose(picker, choice));
    EXPECT_EQ(picker.state(), State::choosing);
    EXPECT_EQ(shared.presented, 1);
    EXPECT_TRUE(shared.active);
    // Down from the 4 the fake starts with.
    EXPECT_EQ(shared.maximum, 1);
    // The whole configuration is compared because it is replaced rather than merged: "other.app"
    // is gone from the exclusions and only the name given to the wrapper remains.
    EXPECT_EQ(shared.configuration, (SharedPickerConfiguration{.singleWindow = true,
                                                               .singleDisplay = true,
                                                               .excludedApplications = {QStringLiteral("velmo")},
                                                               .allowsChangingSelectedContent = false}));

    // Reports about a stream already recording are not this choice's.
    shared.cancel(true);
    deliverReports();
    EXPECT_FALSE(choice.ended);
    shared.pick(window);
    deliverReports();
    ASSERT_TRUE(choice.ended);
    EXPECT_EQ(choice.filter, window);
    EXPECT_EQ(picker.state(), State::selected);
    // The picker stays reserved while the picked source is recorded; later updates change
    // nothing.
    shared.pick(RecordingContentFilter{}, true);
    // This update is not about a running stream, so it would have counted during the choice. An
    // empty filter makes an overwritten result visible.
    shared.pick(RecordingContentFilter{});
    deliverReports();
    EXPECT_EQ(choice.filter, window);
    EXPECT_EQ(shared.owner, &picker);

    picker.finish();
    EXPECT_EQ(picker.state(), State::finished);
    EXPECT_FALSE(shared.active);
    EXPECT_EQ(shared.configuration, before);
    // The stream limit is put back separately from the configuration, so it needs its own check.
    EXPECT_EQ(shared.maximum, 4);
    EXPECT_TRUE(shared.observers.empty());
    EXPECT_EQ(shared.owner, nullptr);
}

TEST(RecordingSourcePickerTest, CancellingFailingOrGivingUpEndsTheChoiceAndRestoresThePicker)
{
    struct Case {
        const char* name;
        std::function<void(FakeSharedPicker&, RecordingSourcePicker&)> act;
        QString failure;
    };
    // The first two rows act through the desktop's reports and the third through the wrapper
    // itself. Giving up is seen by the waiting caller as a cancellation, just like closing the
    // picker.
    const Case cases[] = {
        {"the user closes the picker", [](FakeSharedPicker& s, RecordingSourcePicker&) { s.cancel(); },
         QStringLiteral("cancelled")},
        {"the picker cannot start", [](FakeSharedPicker& s, RecordingSourcePicker&) { s.fail(); },
         QStringLiteral("picker failed")},
        {"the choice is given up", [](FakeSharedPicker&, RecordingSourcePicker& p) { p.finish(); },
         QStringLiteral("cancelled")},
    };
    for (const Case& c : cases) {
        // A new picker and wrapper for each row, since a wrapper cannot choose twice.
        FakeSharedPicker shared;
        const auto before = shared.configuration;
        RecordingSourcePicker picker(shared, QStringLiteral("velmo"));
        Choice choice;
        startDetached(choose(picker, choice));
        c.act(shared, picker);
        deliverReports();
        ASSERT_TRUE(choice.ended) << c.name;
        EXPECT_EQ(choice.failure, c.failure) << c.name;
        // The first two rows never call finish(), so the state and the restored settings checked
        // here must come from handling the report.
        EXPECT_EQ(picker.state(), State::finished) << c.name;
        EXPECT_EQ(shared.configuration, before) << c.name;
        EXPECT_EQ(shared.maximum, 4) << c.name;
        EXPECT_FALSE(shared.active) << c.name;
        EXPECT_EQ(shared.owner, nullptr) << c.name;
    }
}

TEST(RecordingSourcePickerTest, OneChoiceAtATimeAndEachWrapperServesOnce)
{
    FakeSharedPicker shared;
    RecordingSourcePicker first(shared, QStringLiteral("velmo"));
    Choice firstChoice;
    startDetached(choose(first, firstChoice));
    // A successful pick leaves the first wrapper holding the shared picker, which the refusals
    // below depend on.
    shared.pick(window);
    deliverReports();
    ASSERT_EQ(first.state(), State::selected);

    // Starts a choice and returns how it failed. The Choice is local while the coroutine refers to
    // it, so use this just for calls that end within deliverReports(), not for one that goes on
    // waiting.
    const auto failureOf = [](RecordingSourcePicker& picker) {
        Choice choice;
        startDetached(choose(picker, choice));
        deliverReports();
        return choice.failure;
    };
    // The first wrapper is told that it was used before, although it also still holds the picker:
    // its own state decides before the owner does.
    EXPECT_EQ(failureOf(first), RecordingPickerError::message(RecordingPickerError::Code::alreadyUsed));
    RecordingSourcePicker second(shared, QStringLiteral("velmo"));
    EXPECT_EQ(failureOf(second), RecordingPickerError::message(RecordingPickerError::Code::inUse));
    // Being refused does not use a wrapper up; it stays idle and nothing was presented for it.
    EXPECT_EQ(second.state(), State::idle);
    EXPECT_EQ(shared.presented, 1);

    // Finishing a wrapper that never presented leaves the picker to its holder.
    second.finish();
    EXPECT_EQ(second.state(), State::finished);
    EXPECT_EQ(shared.owner, &first);
    EXPECT_EQ(shared.maximum, 1);
    // Once finished, even a wrapper that never presented refuses to choose, and reports that as a
    // cancellation.
    EXPECT_EQ(failureOf(second), QStringLiteral("cancelled"));

    // Releases the shared picker, so a new wrapper can present for the second time in this test.
    first.finish();
    RecordingSourcePicker third(shared, QStringLiteral("velmo"));
    Choice thirdChoice;
    startDetached(choose(third, thirdChoice));
    EXPECT_EQ(third.state(), State::choosing);
    EXPECT_EQ(shared.presented, 2);
    third.finish();
}
