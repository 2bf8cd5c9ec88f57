// The Studio editor's edits stored through the real recording controller: each edit replaces
// the session's draft once and "draft.json" follows 350 ms after the last one; a draft that
// fails the project's checks is never written and the session says so.
#include "studio/views/ControllerStudioDraftTarget.h"

#include "common/Json.h"
#include "common/UuidText.h"
#include "studio/RecordingStudioDraft.h"

#include "../../studio/StudioSessionFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace velmo;
using namespace velmo::test;

namespace controller_draft_target_test {

class ControllerStudioDraftTargetTest : public StudioSessionFixture {
protected:
    void SetUp() override
    {
        RecordingController::Services services;
        services.studioProjects = std::make_shared<RecordingStudioProjectModel>(files);
        controller = makeController(std::move(services));
        keepCapturedTake();
        target.emplace(*controller);
        EXPECT_EQ(target->draft(), nullptr) << "no session, nothing to edit";
        controller->studio().edit(entry.id);
        ASSERT_EQ(controller->studio().editingID(), entry.id);
        ASSERT_NE(target->draft(), nullptr);
        // Whatever opening scheduled is settled before the edits.
        scheduler.advance(1);
        QFile::remove(draftPath());
    }
    bool draftWritten() const { return QFile::exists(draftPath()); }
    Json draftFile() const { return json::parse(FileSystem::real().readFile(draftPath())); }

    std::optional<ControllerStudioDraftTarget> target;
};

TEST_F(ControllerStudioDraftTargetTest, AnEditReplacesTheDraftOnceAndIsWrittenAfterTheDelay)
{
    const StudioDraft* before = controller->studio().draft().get();
    const auto added = StudioEdits::addZoom(*target, 10, {});
    ASSERT_TRUE(added);
    EXPECT_NE(controller->studio().draft().get(), before);
    ASSERT_EQ(target->draft()->zooms.size(), 1u);
    EXPECT_TRUE(controller->studio().hasChanges());

    // A second edit within the delay pushes the write back.
    scheduler.advance(0.2);
    StudioEdits::setZoomSlider(*target, added->id, StudioEdits::ZoomSlider::strength, 2);
    scheduler.advance(0.34);
    EXPECT_FALSE(draftWritten());
    scheduler.advance(0.02);
    ASSERT_TRUE(draftWritten());
    const Json zooms = draftFile()["zooms"];
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0]["scale"].get<double>(), 2.0);
    EXPECT_EQ(zooms[0]["start"].get<double>(), 10.0);
    EXPECT_EQ(zooms[0]["automatic"].get<bool>(), false);
    EXPECT_EQ(controller->studio().error(), std::nullopt);

    // The edited draft still belongs to the session: closing keeps it, opening restores it.
    controller->studio().closeEditor();
    controller->studio().edit(entry.id);
    ASSERT_NE(target->draft(), nullptr);
    ASSERT_EQ(target->draft()->zooms.size(), 1u);
    EXPECT_EQ(target->draft()->zooms[0].scale, 2.0);
}

TEST_F(ControllerStudioDraftTargetTest, ADraftThatFailsTheChecksIsNeverWrittenAndTheSessionSaysSo)
{
    const auto added = StudioEdits::addZoom(*target, 10, {});
    ASSERT_TRUE(added);
    scheduler.advance(0.35);
    ASSERT_TRUE(draftWritten());
    const QByteArray good = FileSystem::real().readFile(draftPath());

    // Beyond what the project's checks allow (the sliders never go there).
    StudioEdits::updateZoom(*target, added->id, [](RecordingStudioZoom& zoom) { zoom.scale = 9; });
    scheduler.advance(0.35);
    EXPECT_EQ(FileSystem::real().readFile(draftPath()), good);
    EXPECT_EQ(controller->studio().error(), RecordingStudioSession::draftMessage());
    EXPECT_EQ(controller->status().error(), RecordingStudioSession::draftMessage());
}

TEST_F(ControllerStudioDraftTargetTest, WithoutASessionEditsChangeNothing)
{
    controller->studio().closeEditor();
    ASSERT_EQ(controller->studio().draft(), nullptr);
    EXPECT_EQ(target->draft(), nullptr);
    EXPECT_FALSE(StudioEdits::addZoom(*target, 1, {}));
    target->setDraft(RecordingStudioProject{});
    EXPECT_EQ(controller->studio().draft(), nullptr);
    scheduler.advance(1);
    EXPECT_FALSE(draftWritten());
}

} // namespace controller_draft_target_test
