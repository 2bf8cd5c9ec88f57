// The Studio session as the recordings hold it: what an open session, its unsaved edits, its
// scheduled save and a render stand in the way of, and what closing and a failed write leave.
#include "recording/RecordingStudioSession.h"
#include "RecordingTestPeers.h"
#include "StandInStudioDraft.h"

#include "common/UuidText.h"
#include "platform/FileSystem.h"
#include "recording/RecordingLibrary.h"

#include "FakeClock.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
using ActivityKind = RecordingActivity::Kind;

namespace {

// A draft whose change flag and write failure the test sets by hand. Writing does not reset
// changes, so a draft with edits goes on reporting them even after it was written.
struct CountedDraft : velmo::test::StandInStudioDraft {
    bool changes = true;
    bool fails = false;
    mutable int writes = 0;
    bool hasChanges() const override { return changes; }
    void write(const QString&, const VelmoRecording&) const override
    {
        // Thrown before the count goes up, so writes counts completed writes and not attempts.
        if (fails)
            throw FileError(QStringLiteral("disk full"));
        ++writes;
    }
};

class RecordingStudioSessionTest : public ::testing::Test {
protected:
    RecordingStudioSessionTest()
    {
        VelmoRecording entry = VelmoRecording::make(
            QStringLiteral("Take"), 12, uuidText(QUuid::createUuid()) + QStringLiteral(".capture.mov"), clock.now());
        id = entry.id;
        library.recordings.push_back(entry);
        session.onDraftFailed = [this](const QString& sentence) { shown.push_back(sentence); };
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    // Members are built in the order they are declared: the library needs dir and clock, and the
    // session needs the library, the activity and the scheduler. Moving one above what it takes
    // would hand over something not yet built.
    RecordingLibrary library{dir.path(), FileSystem::real(), clock};
    RecordingActivity activity;
    RecordingStudioSession session{library, activity, scheduler};
    QUuid id;
    std::vector<QString> shown;
};

TEST_F(RecordingStudioSessionTest, AnOpenSessionHoldsTheStartAndItsEditsHoldTheQuitUntilWritten)
{
    auto draft = std::make_shared<CountedDraft>();
    RecordingStudioSessionTestPeer::setDraft(session, id, draft);
    EXPECT_TRUE(activity.holds(ActivityKind::studioSession, id));
    EXPECT_TRUE(activity.blocksStart());
    EXPECT_TRUE(activity.holds(ActivityKind::unsavedStudioEdits));
    EXPECT_TRUE(activity.holds(ActivityKind::draftSave));

    // Exactly the save delay passes, which is enough for the scheduled save to run once.
    scheduler.advance(RecordingStudioSession::draftSaveDelay);
    EXPECT_EQ(draft->writes, 1);
    EXPECT_FALSE(activity.holds(ActivityKind::draftSave)) << "written: nothing is scheduled any more";
    // The write alone does not release the quit, because this draft still answers true to
    // hasChanges().
    EXPECT_TRUE(activity.holdsQuit()) << "the edits still differ from the saved project";

    // An edit that matches the saved project again holds the quit no longer.
    auto unchanged = std::make_shared<CountedDraft>();
    unchanged->changes = false;
    RecordingStudioSessionTestPeer::setDraft(session, id, unchanged);
    EXPECT_FALSE(activity.holds(ActivityKind::unsavedStudioEdits));
    // With nothing changed the flush succeeds and also ends the save that setDraft scheduled.
    // Otherwise draftSave could still hold the quit.
    EXPECT_TRUE(session.flushDraft());
    EXPECT_FALSE(activity.holdsQuit());

    const quint64 generation = session.generation();
    session.close();
    EXPECT_EQ(session.editingID(), std::nullopt);
    EXPECT_FALSE(activity.blocksStart());
    // Closing moves the generation on, so a number noted while the session was open no longer
    // matches.
    EXPECT_GT(session.generation(), generation);
}

TEST_F(RecordingStudioSessionTest, ADraftThatCannotBeWrittenStaysAndSaysSo)
{
    auto draft = std::make_shared<CountedDraft>();
    draft->fails = true;
    RecordingStudioSessionTestPeer::setDraft(session, id, draft);
    // The FileError does not escape flushDraft(): it comes back as false, as the session's error
    // and as one sentence through onDraftFailed.
    EXPECT_FALSE(session.flushDraft());
    EXPECT_EQ(session.error(), RecordingStudioSession::draftMessage());
    EXPECT_EQ(shown, std::vector<QString>{RecordingStudioSession::draftMessage()});
    EXPECT_EQ(session.draft(), draft);
    EXPECT_TRUE(activity.holdsQuit()) << "the edits are not lost to the quit";
    // A failed write is not scheduled again by itself.
    EXPECT_FALSE(session.draftSaveScheduled());

    // A draft of a take no longer in the library has nowhere to go, and nothing to write.
    library.recordings.clear();
    // The draft is still set to fail, so true here shows that no write was tried.
    EXPECT_TRUE(session.flushDraft());
}

TEST_F(RecordingStudioSessionTest, ARenderHoldsTheStartAndTheQuitWhileItRuns)
{
    RecordingStudioSessionTestPeer::setRendering(session, true);
    EXPECT_TRUE(session.rendering());
    EXPECT_TRUE(activity.blocksStart());
    EXPECT_TRUE(activity.holdsQuit());
    RecordingStudioSessionTestPeer::setRendering(session, false);
    EXPECT_FALSE(activity.blocksStart() || activity.holdsQuit());
}

} // namespace
