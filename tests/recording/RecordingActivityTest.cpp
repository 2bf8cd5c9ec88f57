// The activity holds: what each one stands in the way of, that a hold lets go by scope, by
// move and once only, and that a quit waiting for work hears of every release at once.
#include "recording/RecordingActivity.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace velmo;
using ActivityKind = RecordingActivity::Kind;

namespace {

TEST(RecordingActivityTest, EachActivityStandsInTheWayOfWhatItMust)
{
    // One row for each activity with the three answers expected while it alone is held. The name
    // serves only the failure messages.
    const struct {
        ActivityKind kind;
        const char* name;
        bool start;
        bool restart;
        bool quit;
    } rules[] = {
        {ActivityKind::restarting, "restarting", true, true, true},
        {ActivityKind::studioSession, "a Studio session", true, false, false},
        {ActivityKind::unsavedStudioEdits, "unsaved Studio edits", false, false, true},
        {ActivityKind::draftSave, "a scheduled draft save", false, false, true},
        {ActivityKind::studioRendering, "a Studio render", true, false, true},
        {ActivityKind::sharing, "a publication", true, false, true},
        {ActivityKind::exporting, "an MP4 being prepared", false, false, true},
        {ActivityKind::loadingSources, "sources being listed", true, false, false},
        {ActivityKind::previewing, "the preview being set up", true, false, false},
        {ActivityKind::accountCleanup, "an account change", true, true, false},
        {ActivityKind::terminating, "quitting", true, true, false},
    };
    for (const auto& rule : rules) {
        // A new activity for each row, so that a hold left over from one row cannot change the
        // answers of the next.
        RecordingActivity activity;
        EXPECT_FALSE(activity.blocksStart() || activity.blocksRestart() || activity.holdsQuit()) << rule.name;
        {
            // The hold needs a name: a temporary would let go at the end of this statement, before
            // the checks. The inner braces end its life so that the release can be checked after
            // them.
            const RecordingActivity::Hold hold = activity.hold(rule.kind);
            EXPECT_TRUE(activity.holds(rule.kind)) << rule.name;
            EXPECT_EQ(activity.blocksStart(), rule.start) << rule.name;
            EXPECT_EQ(activity.blocksRestart(), rule.restart) << rule.name;
            EXPECT_EQ(activity.holdsQuit(), rule.quit) << rule.name;
        }
        EXPECT_FALSE(activity.holds(rule.kind)) << rule.name << ": let go with its scope";
        EXPECT_FALSE(activity.blocksStart() || activity.blocksRestart() || activity.holdsQuit()) << rule.name;
    }
}

TEST(RecordingActivityTest, AHoldLetsGoOnceWhetherMovedReleasedOrReplaced)
{
    RecordingActivity activity;
    std::vector<ActivityKind> released;
    // The slot runs inside the release itself, so the vector can be checked right after a call
    // without processing events.
    QObject::connect(&activity, &RecordingActivity::released, [&](ActivityKind kind) { released.push_back(kind); });

    RecordingActivity::Hold first = activity.hold(ActivityKind::sharing);
    RecordingActivity::Hold moved = std::move(first);
    // Reading the moved-from hold is intended here: the move has to leave it empty, or its
    // destructor would let go a second time.
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(moved.held());
    first.release(); // a moved-from hold holds nothing
    EXPECT_TRUE(activity.holds(ActivityKind::sharing));
    EXPECT_TRUE(released.empty());

    // Replacing a hold by a new one of the same activity never lets the activity look free.
    bool seenFree = false;
    // Looks at the activity at the very moment of the signal, which a check after the assignment
    // could not do.
    QObject::connect(&activity, &RecordingActivity::released,
                     [&] { seenFree = seenFree || !activity.holds(ActivityKind::sharing); });
    // The new hold exists before the assignment lets the old one go. For a moment there are two,
    // then one, so a single release is announced while the activity is still held.
    moved = activity.hold(ActivityKind::sharing);
    EXPECT_FALSE(seenFree);
    EXPECT_EQ(released.size(), 1u);
    moved.release();
    moved.release();
    // Two entries in all: one from the replaced hold and one from the first release() above. The
    // second release() adds none.
    EXPECT_EQ(released, (std::vector<ActivityKind>{ActivityKind::sharing, ActivityKind::sharing}));
    EXPECT_FALSE(activity.holds(ActivityKind::sharing));

    // Two holds of one activity: it stays held until the last goes.
    RecordingActivity::Hold a = activity.hold(ActivityKind::accountCleanup);
    RecordingActivity::Hold b = activity.hold(ActivityKind::accountCleanup);
    a.release();
    EXPECT_TRUE(activity.blocksStart());
    b.release();
    EXPECT_FALSE(activity.blocksStart());
}

TEST(RecordingActivityTest, HoldsPerRecordingAreToldApart)
{
    RecordingActivity activity;
    const QUuid one = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    // One recording is held twice and the other once, yet the subjects name each only once, in the
    // order in which they were first held.
    RecordingActivity::Hold first = activity.hold(ActivityKind::exporting, one);
    RecordingActivity::Hold again = activity.hold(ActivityKind::exporting, one);
    RecordingActivity::Hold second = activity.hold(ActivityKind::exporting, two);
    EXPECT_TRUE(activity.holds(ActivityKind::exporting, one));
    EXPECT_EQ(activity.subjects(ActivityKind::exporting), (std::vector<QUuid>{one, two}));
    second.release();
    EXPECT_FALSE(activity.holds(ActivityKind::exporting, two));
    // Letting go of the second recording leaves both holds on the first, so the quit still has to
    // wait.
    EXPECT_TRUE(activity.holdsQuit());
}

TEST(RecordingActivityTest, ChangesAreAnnouncedOncePerTurnAndAHoldMayOutliveTheActivity)
{
    // On the heap, so that the test can destroy the activity while a hold on it is still alive.
    auto activity = std::make_unique<RecordingActivity>();
    int changes = 0;
    QObject::connect(activity.get(), &RecordingActivity::changed, [&] { ++changes; });
    RecordingActivity::Hold kept = activity->hold(ActivityKind::terminating);
    RecordingActivity::Hold loading = activity->hold(ActivityKind::loadingSources);
    loading.release();
    // Two holds and a release make three changes, but nothing is announced before the event loop
    // runs; then one signal stands for all three. A listener must therefore read the current state
    // and not count signals.
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);

    activity.reset();
    kept.release(); // the activity is gone: nothing to let go of, and no crash
    EXPECT_FALSE(kept.held());
}

} // namespace
