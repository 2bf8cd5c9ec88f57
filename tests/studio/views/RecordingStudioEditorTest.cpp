// The Studio editor page offscreen, over the real recording controller and a kept take with
// its complete Studio project, its preview on a scripted player and virtual time: the preview
// revision and its loads, saving with its progress and "Cancel", leaving with and without
// changes, choosing timeline blocks, the transport, camera-only takes, the wide and narrow
// arrangements, what screen readers reach, and "Edit Studio" in the rows and the review.
#include "studio/views/RecordingStudioEditor.h"
#include "RecordingTestPeers.h"

#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "recording/RecordingPlayer.h"
#include "recording/views/RecordingLocalLibrary.h"
#include "recording/views/RecordingLocalReview.h"
#include "studio/RecordingStudioDraft.h"
#include "studio/views/ControllerStudioDraftTarget.h"
#include "studio/views/StudioAppearancePanel.h"
#include "studio/views/StudioEditorPlayback.h"
#include "studio/views/StudioHighlightPanel.h"
#include "studio/views/StudioPreviewFrame.h"
#include "studio/views/StudioTimeline.h"
#include "studio/views/StudioZoomPanel.h"
#include "studio/views/ValueSlider.h"
#include "ui/LazyRowList.h"

#include "../../studio/StudioSessionFixture.h"
#include "AccessibleAction.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCoroSignal>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace recording_studio_editor_test {

// Runs several rounds of the event loop, because handling one queued event can post the next, as
// with updates and layouts. It does not move the fake scheduler: delays run out only through
// scheduler.advance().
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The page's player: what it is asked, with its item's state reported by the test.
class PagePlayer final : public RecordingPlayer {
public:
    // Opening leaves the item in the unknown state with no duration, so the page stays in its
    // loading state until the test calls report().
    void openStudio(const RecordingStudioProjectText&, double) override
    {
        ++opened;
        calls << QStringLiteral("open");
        setStatus(Status::unknown, {}, 0);
    }
    // The state changes at once, so isPlaying() already tells the truth when the click that caused
    // it returns.
    void play() override
    {
        calls << QStringLiteral("play");
        setPlaying(true);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setPlaying(false);
    }
    // Only notes the request; no position is reported back. Expected texts are built with the same
    // arg() call, so the number is formatted alike on both sides.
    void seek(double seconds) override { calls << QStringLiteral("seek %1").arg(seconds); }
    // Plays the part of the media item becoming ready or failing. The 60 s match the length of the
    // fixture's take.
    void report(Status status) { setStatus(status, {}, 60); }

    int opened = 0;
    QStringList calls;
};

// Takes the place of the maker of still frames. Each request leaves its time and its callback
// here, and no picture arrives until the test calls the answer itself. The maker holds a pointer
// to this object, which therefore has to outlive the playback using it.
struct PageStills {
    struct Handle final : StudioEditorPlayback::StillRequest {};
    StudioEditorPlayback::StillMaker maker()
    {
        return [this](const RecordingStudioProject&, double seconds, std::function<void(MediaOutcome<QImage>)> done) {
            requests.push_back(seconds);
            answers.push_back(std::move(done));
            return std::make_unique<Handle>();
        };
    }
    std::vector<double> requests;
    std::vector<std::function<void(MediaOutcome<QImage>)>> answers;
};

// Puts the editor page on a real controller with an open editing session. Player, stills, render
// and time are under the test's control, so a change usually takes two steps: settle() for queued
// events, then scheduler.advance() for delays.
class RecordingStudioEditorTest : public StudioSessionFixture {
protected:
    void SetUp() override
    {
        RecordingController::Services services;
        services.studioProjects = std::make_shared<RecordingStudioProjectModel>(files);
        // A render that waits for the test's word, reporting progress as it is told.
        services.renderStudio = [this](std::shared_ptr<const StudioDraft>, QString destination,
                                       std::function<void(double)> progress) -> QCoro::Task<> {
            // Read before the first suspension, so it holds the player's state at the very start
            // of the render.
            playingWhenRendered = player.isPlaying();
            renderProgress = std::move(progress);
            ++renders;
            // Waits for the next trigger of the gate. A trigger sent before the render has got
            // here is lost, so tests start the save first and trigger afterwards.
            co_await qCoro(&renderGate, &QAction::triggered);
            // Reached after a cancel as well, since this render does not watch for one; it is up
            // to the controller to drop the result.
            QFile file(destination);
            if (file.open(QIODevice::WriteOnly))
                file.write("rendered movie");
        };
        controller = makeController(std::move(services));
        // The take and its project have to be stored before the session opens, since edit() looks
        // them up by the entry's identifier.
        keepCapturedTake();
        controller->studio().edit(entry.id);
        ASSERT_EQ(controller->studio().editingID(), entry.id);
        // Lets anything that opening the session scheduled run out before the page exists, so it
        // cannot mix with what a test measures.
        scheduler.advance(1);

        // In a window of its own, as the page stands in the Recordings page's column.
        page = new RecordingStudioEditor(*controller,
                                         std::make_unique<StudioEditorPlayback>(player, stills.maker(), scheduler));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.resize(1000, 900);
        window.show();
        settle();
    }
    void TearDown() override
    {
        // Deleted by hand while the controller, player and stills it uses are all still alive. The
        // page takes itself out of the window, which then does not delete it again. If SetUp()
        // stopped early the pointer is null and nothing happens.
        delete page;
        settle();
    }

    StudioEditorPlayback& playback() { return page->playback(); }
    // An edit as the panels make it.
    void edit(const std::function<void(RecordingStudioProject&)>& change)
    {
        // The target is needed for this one change only: the edit ends up in the controller's
        // session, where the page sees it.
        ControllerStudioDraftTarget target(*controller);
        StudioEdits::mutate(target, change);
    }
    // Needs an open session. The reference belongs to the present draft, and an edit replaces that
    // draft, so a test that compares before and after takes a copy.
    const RecordingStudioProject& draft() const
    {
        return static_cast<const RecordingStudioProjectDraft&>(*controller->studio().draft()).project();
    }
    // Writes the zoom straight into the draft with exact times. Unlike the panel's add button it
    // neither selects the zoom nor starts picking.
    QUuid addZoom(double start, double end)
    {
        RecordingStudioZoom zoom;
        zoom.id = QUuid::createUuid();
        zoom.start = start;
        zoom.end = end;
        zoom.x = zoom.y = 0.5;
        zoom.scale = 1.5;
        edit([&](RecordingStudioProject& p) { p.zooms.push_back(zoom); });
        return zoom.id;
    }
    // The counterpart for highlights: a box over the middle half of the picture, from 0.25 to 0.75
    // both ways, neither selected nor being picked.
    QUuid addHighlight(double start, double end)
    {
        RecordingStudioHighlight highlight;
        highlight.id = QUuid::createUuid();
        highlight.start = start;
        highlight.end = end;
        highlight.x = highlight.y = 0.25;
        highlight.width = highlight.height = 0.5;
        highlight.opacity = 0.58;
        edit([&](RecordingStudioProject& p) { p.highlights.push_back(highlight); });
        return highlight.id;
    }
    // The preview's wait runs out and its item can show.
    void previewReady()
    {
        // The order matters: the queued change has to reach the page first so that a load is
        // scheduled, then the delay runs out and the player opens, and only then can the item
        // report that it is ready.
        settle();
        scheduler.advance(StudioEditorPlayback::loadDelay);
        player.report(RecordingPlayer::Status::ready);
    }

    PagePlayer player;
    PageStills stills;
    // Triggered, it lets the render finish.
    QAction renderGate;
    // Kept from the running render so that the test can report progress while the render is
    // waiting.
    std::function<void(double)> renderProgress;
    int renders = 0;
    // Starts as true, so a check that the player was paused cannot pass without a render having
    // run.
    bool playingWhenRendered = true;
    QWidget window;
    RecordingStudioEditor* page = nullptr;
};

// Walks through the triggers one by one. After each step `rose` settles the page, compares the
// revision with the last one and takes the new value as the base for the next step, so every step
// is judged alone.
TEST_F(RecordingStudioEditorTest, TheRevisionRisesOncePerTriggerAndATabChangeAloneNeverReloads)
{
    // Added before the first revision is read, so that this edit is not counted.
    const QUuid zoom = addZoom(4, 7);
    settle();
    quint64 revision = page->revision();
    const auto rose = [&](const char* what, quint64 by) {
        SCOPED_TRACE(what);
        settle();
        EXPECT_EQ(page->revision(), revision + by);
        revision = page->revision();
    };

    edit([](RecordingStudioProject& p) { p.style.motionBlur = !p.style.motionBlur; });
    rose("an edit", 1);
    page->setTab(RecordingStudioEditor::appearanceTab);
    rose("a tab change without picking", 0);
    page->setZoomID(zoom);
    rose("a selection without picking", 0);
    page->setPicking(QStringLiteral("zoom"));
    rose("picking starts", 1);
    // With nothing selected there is no zoom to show, so the picture being picked from stays as it
    // is.
    page->setZoomID(std::nullopt);
    rose("nothing selected while picking", 0);
    page->setZoomID(zoom);
    rose("an existing zoom selected while picking", 1);
    // An identifier that matches no zoom of the draft counts like no selection.
    page->setZoomID(QUuid::createUuid());
    rose("a zoom the draft does not hold", 0);
    page->timeline()->playhead()->slider()->setValue(300);
    rose("the playhead moved while picking", 1);
    page->setTab(RecordingStudioEditor::zoomTab);
    rose("a tab change ends picking", 1);
    EXPECT_EQ(page->picking(), std::nullopt);
    // Differs from the 300 set before, because a slider announces a value only when it changes;
    // repeating the number would prove nothing.
    page->timeline()->playhead()->slider()->setValue(500);
    rose("the playhead moved without picking", 0);
    page->retryPreview();
    rose("Retry preview", 1);
    // The controller's own replacement of the draft.
    RecordingStudioSessionTestPeer::setDraft(
        controller->studio(), controller->studio().editingID(),
        static_cast<const RecordingStudioProjectDraft&>(*controller->studio().draft()).withProject(draft()));
    // The replacement holds the same project as before, and still the revision rises: what counts
    // is that the draft was replaced, not that its content differs.
    rose("the controller's replacement", 1);
}

// Follows revisions to the loads they cause: several within the delay end in a single load, which
// uses the state the page has when the delay runs out.
TEST_F(RecordingStudioEditorTest, OneLoadPerRevisionWithThePickingAndPlayheadOfThatMoment)
{
    previewReady();
    const int opened = player.opened;
    // A burst of edits in separate turns: one item, once the edits pause.
    for (int i = 0; i < 3; ++i) {
        // Each edit is settled on its own and so raises the revision by itself, yet only 0.1 s
        // pass between them, so the wait for the load starts again each time.
        edit([](RecordingStudioProject& p) { p.style.frame = !p.style.frame; });
        settle();
        scheduler.advance(0.1);
    }
    scheduler.advance(StudioEditorPlayback::loadDelay);
    EXPECT_EQ(player.opened, opened + 1);
    player.report(RecordingPlayer::Status::ready);

    // Picking shows the still of the frame at the playhead the page has when it loads.
    const QUuid zoom = addZoom(20, 23);
    settle();
    page->setPicking(QStringLiteral("zoom"));
    page->setZoomID(zoom);
    settle();
    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.requests.size(), 1u);
    // Selecting the zoom put the playhead 0.9 s into it: 20 + 0.9 = 20.9. Both the start of
    // picking and the selection raised the revision, but one still was asked for, at the later
    // position.
    EXPECT_DOUBLE_EQ(stills.requests[0], 20.9);
    // The load due for the added zoom gave way to the still, so the player was not opened a second
    // time.
    EXPECT_EQ(player.opened, opened + 1);
}

// Takes one session through a cancelled save and then a complete one. The cancelled save has to
// leave everything ready for the second attempt, which then ends the session.
TEST_F(RecordingStudioEditorTest, SaveWaitsForChangesPausesFirstShowsItsProgressAndCancelStopsOnlyTheRender)
{
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->subtitleLabel()->text(), QStringLiteral("Preview your edits, then save and share."));
    addZoom(4, 7);
    settle();
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->subtitleLabel()->text(), QStringLiteral("Unsaved edits \u00b7 only on this computer"));

    // Set playing directly, so that the save has something to pause.
    player.play();
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // Checked without settling: the render starts within the click.
    ASSERT_EQ(renders, 1);
    EXPECT_FALSE(playingWhenRendered) << "the preview is paused before the render starts";
    settle();
    EXPECT_TRUE(page->saveButton()->isHidden());
    EXPECT_FALSE(page->progressRow()->isHidden());
    EXPECT_EQ(page->progressLabel()->text(), QStringLiteral("Saving 0%"));
    EXPECT_FALSE(page->backButton()->isEnabled());
    EXPECT_FALSE(page->controlsPanel()->isEnabled());
    EXPECT_FALSE(page->timeline()->isEnabled());
    renderProgress(0.456);
    settle();
    // The percentage is cut, not rounded, so 45.6 shows as 45. The bar counts in thousandths and
    // shows 456.
    EXPECT_EQ(page->progressLabel()->text(), QStringLiteral("Saving 45%"));
    EXPECT_EQ(page->progressBar()->value(), 456);

    // A copy, since it has to be compared with the draft after the cancel.
    const RecordingStudioProject edited = draft();
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    // The test's render goes on only when the gate is triggered, so without this line the
    // cancelled save would never finish.
    renderGate.trigger();
    // Runs the event loop until the controller has dealt with the end of the render; the limit is
    // 5 s of real time, not of the fake clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->studio().rendering(); }, 5000));
    settle();
    // The session, its draft and the page stay; the sentence says what happened.
    EXPECT_EQ(controller->studio().editingID(), entry.id);
    EXPECT_EQ(draft(), edited);
    EXPECT_EQ(controller->studio().error(), RecordingStudioText::cancelled());
    EXPECT_FALSE(page->errorLabel()->isHidden());
    EXPECT_EQ(page->errorLabel()->text(), RecordingStudioText::cancelled());
    EXPECT_TRUE(page->progressRow()->isHidden());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->backButton()->isEnabled());

    // Saved to the end, the session ends and the review of the take is shown. The sentence of
    // an upload refused before the edit gives way to what to do with the new version.
    controller->status().setError(QStringLiteral("Upload unfinished."));
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    renderGate.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->studio().rendering(); }, 5000));
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), entry.id);
    EXPECT_EQ(controller->status().message(), RecordingStudioText::saved());
    EXPECT_EQ(controller->status().error(), std::nullopt);
}

// Goes through the three ways back: asked and cancelled, asked and discarded, and without a
// question when nothing has changed.
TEST_F(RecordingStudioEditorTest, BackClosesAtOnceWithoutChangesAndAsksBeforeDiscardingEdits)
{
    // With an edit written to draft.json: Cancel keeps everything.
    addZoom(4, 7);
    // Runs out the delay of the draft's write, so that there is a file which Cancel must keep and
    // discarding must remove.
    scheduler.advance(RecordingStudioSession::draftSaveDelay);
    ASSERT_TRUE(QFile::exists(draftPath()));
    settle();
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // The click has already returned while the question is still open, so it does not block and
    // the test can press its buttons directly.
    QMessageBox* question = page->discardQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Discard unsaved edits?"));
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("The last saved video and original recording stay unchanged."));
    // Found by its text, because it is the page's own button and not one of the standard ones that
    // button() can look up.
    QAbstractButton* discard = nullptr;
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("Discard edits"))
            discard = button;
    ASSERT_NE(discard, nullptr);
    EXPECT_EQ(question->buttonRole(discard), QMessageBox::DestructiveRole);
    question->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_EQ(controller->studio().editingID(), entry.id);
    EXPECT_EQ(draft().zooms.size(), 1u);
    EXPECT_TRUE(QFile::exists(draftPath()));

    // "Discard edits": the draft file goes and the review shows.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_NE(page->discardQuestion(), nullptr);
    for (QAbstractButton* button : page->discardQuestion()->buttons())
        if (button->text() == QStringLiteral("Discard edits"))
            button->click();
    settle();
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);
    EXPECT_FALSE(QFile::exists(draftPath()));
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), entry.id);

    // Opened again without changes, back closes at once.
    controller->studio().edit(entry.id);
    settle();
    ASSERT_FALSE(controller->studio().hasChanges());
    // Emptied so that the pause found at the end can only come from this way back.
    player.calls.clear();
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_EQ(page->discardQuestion(), nullptr);
    EXPECT_EQ(controller->studio().editingID(), std::nullopt);
    EXPECT_EQ(controller->cloudRecordings().localPreviewID(), entry.id);
    EXPECT_TRUE(player.calls.contains(QStringLiteral("pause"))) << "the preview lets the player go";
}

TEST_F(RecordingStudioEditorTest, ThePictureSetsTheSelectedZoomsFocusOrAreaAndEndsPicking)
{
    const QUuid zoom = addZoom(4, 7);
    const QUuid area = addHighlight(4, 7);
    // Makes the zoom look like one planned from a click, so that the checks below can show that
    // choosing a point turns it into a manual one.
    edit([](RecordingStudioProject& p) {
        p.zooms[0].automatic = true;
        p.zooms[0].clickTime = 4.2;
    });
    settle();
    StudioPreviewFrame* preview = page->previewSection();

    page->setZoomID(zoom);
    page->setPicking(QStringLiteral("zoom"));
    settle();
    // Read after settling, so the edits and the start of picking above are not counted.
    quint64 revision = page->revision();
    // Stands for a click in the preview; the point is given in fractions of the picture, as the
    // draft stores it.
    Q_EMIT preview->zoomFocusChosen(QPointF(0.25, 0.75));
    settle();
    EXPECT_EQ(draft().zooms[0].x, 0.25);
    EXPECT_EQ(draft().zooms[0].y, 0.75);
    EXPECT_FALSE(draft().zooms[0].automatic);
    EXPECT_EQ(draft().zooms[0].clickTime, std::nullopt);
    EXPECT_EQ(page->picking(), std::nullopt);
    EXPECT_EQ(preview->picking(), std::nullopt);
    EXPECT_EQ(page->revision(), revision + 2) << "the edit and the end of picking";

    page->setHighlightID(area);
    page->setPicking(QStringLiteral("highlight"));
    Q_EMIT preview->areaChosen(QRectF(0.1, 0.2, 0.3, 0.4));
    // Read without settling: the draft has changed by the time the signal returns.
    EXPECT_EQ(draft().highlights[0].x, 0.1);
    EXPECT_EQ(draft().highlights[0].y, 0.2);
    EXPECT_EQ(draft().highlights[0].width, 0.3);
    EXPECT_EQ(draft().highlights[0].height, 0.4);
    EXPECT_EQ(page->picking(), std::nullopt);

    // "Cancel selection" ends picking and changes nothing; "Retry preview" reloads.
    const RecordingStudioProject before = draft();
    page->setPicking(QStringLiteral("highlight"));
    Q_EMIT preview->cancelSelectionRequested();
    EXPECT_EQ(page->picking(), std::nullopt);
    EXPECT_EQ(draft(), before);
    // Ending picking raises the revision too; it is let through here so that only the retry is
    // counted below.
    settle();
    revision = page->revision();
    Q_EMIT preview->retryRequested();
    EXPECT_EQ(page->revision(), revision + 1);
}

// The whole path of a new zoom: the panel's button adds it and starts picking, the still arrives,
// and a real mouse click on the overlay sets its focus.
TEST_F(RecordingStudioEditorTest, AClickAtTheMiddleOfTheStillFocusesTheNewZoomThere)
{
    window.resize(1400, 1000);
    settle();
    QTest::mouseClick(page->zoomPanel()->addButton(), Qt::LeftButton);
    ASSERT_EQ(page->picking(), QStringLiteral("zoom"));
    settle();
    scheduler.advance(StudioEditorPlayback::loadDelay);
    // The still is asked for only once the load delay has run out; back() on an empty list would
    // be undefined.
    ASSERT_FALSE(stills.answers.empty());
    // Has the take's own size of 1920 × 1080, so its shape matches the project's frame.
    QImage still(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    still.fill(Qt::darkGray);
    stills.answers.back()(MediaOutcome<QImage>::success(still));
    settle();
    QWidget* overlay = page->previewSection()->overlay();
    ASSERT_TRUE(overlay->isVisible());
    // The middle of the overlay is also the middle of the picture, wherever the picture lies
    // within the window; the tolerance of 0.01 allows for whole pixels.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->rect().center());
    ASSERT_EQ(draft().zooms.size(), 1u);
    EXPECT_NEAR(draft().zooms[0].x, 0.5, 0.01);
    EXPECT_NEAR(draft().zooms[0].y, 0.5, 0.01);
    EXPECT_EQ(page->picking(), std::nullopt);
}

TEST_F(RecordingStudioEditorTest, ChoosingABlockSelectsItShowsItsTabEndsPickingAndSeeksInside)
{
    struct Case {
        const char* name;
        StudioTimelineLanes::Lane lane;
        double start;
        double end;
        double seek;
    };
    // The playhead goes 0.9 s into a zoom or 0.3 s into a highlight, but no further than the
    // block's middle. The 1 s zoom at 10 gives 10 + 0.5, and the 0.4 s highlight at 4 gives 4 +
    // 0.2.
    const Case cases[] = {
        {"a 3 s zoom", StudioTimelineLanes::Lane::zoom, 4, 7, 4.9},
        {"a 1 s zoom", StudioTimelineLanes::Lane::zoom, 10, 11, 10.5},
        {"a 3 s highlight", StudioTimelineLanes::Lane::highlights, 4, 7, 4.3},
        {"a 0.4 s highlight", StudioTimelineLanes::Lane::highlights, 4, 4.4, 4.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool zoom = c.lane == StudioTimelineLanes::Lane::zoom;
        // The blocks of earlier cases stay in the draft, so the identifier, not the position, has
        // to pick out the right one.
        const QUuid id = zoom ? addZoom(c.start, c.end) : addHighlight(c.start, c.end);
        settle();
        page->setTab(zoom ? RecordingStudioEditor::highlightsTab : RecordingStudioEditor::zoomTab);
        // Set after the tab, because changing the tab ends picking.
        page->setPicking(QStringLiteral("highlight"));
        // Lies outside every block of the table, so the playhead has to move for the case to pass.
        playback().seek(30);
        player.calls.clear();
        // As a screen reader's Press on the block does.
        page->timeline()->lanes()->choose(c.lane, id);
        EXPECT_EQ(page->tab(), zoom ? RecordingStudioEditor::zoomTab : RecordingStudioEditor::highlightsTab);
        EXPECT_EQ(zoom ? page->zoomID() : page->highlightID(), id);
        EXPECT_EQ(page->picking(), std::nullopt);
        EXPECT_DOUBLE_EQ(playback().time(), c.seek);
        EXPECT_EQ(player.calls.last(), QStringLiteral("seek %1").arg(c.seek));
        // Choosing the block already selected still moves the playhead into it.
        playback().seek(30);
        page->timeline()->lanes()->choose(c.lane, id);
        EXPECT_DOUBLE_EQ(playback().time(), c.seek);
    }
}

// Play is offered only while the preview can play. The test leads the page through loading, ready,
// picking, loading again and failure, and ends with the way back through a retry.
TEST_F(RecordingStudioEditorTest, PlayRewindsFromTheLastTenthAndWaitsWhilePickingLoadingOrFailed)
{
    QToolButton* play = page->timeline()->playButton();
    // The length comes from the project, so it shows while the preview is still loading.
    EXPECT_EQ(page->timeline()->durationClock()->text(), QStringLiteral("1:00"));
    EXPECT_FALSE(play->isEnabled()) << "the preview is loading";
    previewReady();
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Play Studio preview"));

    struct Case {
        double at;
        QStringList calls;
    };
    const Case cases[] = {
        {59.95, {QStringLiteral("seek 0"), QStringLiteral("play")}},
        {59.85, {QStringLiteral("play")}},
    };
    // With 0.05 s left Play starts again from 0; with 0.15 s left it goes on from where it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        playback().seek(c.at);
        // Emptied after the seek, which the player notes as well.
        player.calls.clear();
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_EQ(player.calls, c.calls);
        EXPECT_EQ(play->text(), QStringLiteral("Pause"));
        EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause Studio preview"));
        // Pauses again, so that the next case also starts with a press on Play.
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_FALSE(player.isPlaying());
    }
    playback().seek(65);
    EXPECT_EQ(page->timeline()->playheadClock()->text(), QStringLiteral("1:05"));
    EXPECT_DOUBLE_EQ(page->timeline()->playhead()->value(), 60) << "the slider shows at most the duration";

    page->setPicking(QStringLiteral("zoom"));
    EXPECT_FALSE(play->isEnabled());
    page->setPicking(std::nullopt);
    settle();
    // The end of picking asks for a new load, which reaches the player only after the delay; the
    // failure is then reported for that item.
    scheduler.advance(StudioEditorPlayback::loadDelay);
    EXPECT_FALSE(play->isEnabled()) << "loading";
    player.report(RecordingPlayer::Status::failed);
    ASSERT_TRUE(playback().error());
    EXPECT_FALSE(play->isEnabled()) << "failed";
    // The playhead stays usable after a failure, though Play does not.
    EXPECT_TRUE(page->timeline()->playhead()->isEnabled());

    // "Retry preview" by click: once the preview plays again, the keyboard is on Play.
    window.activateWindow();
    // Qt gives the keyboard focus to a widget only in the active window, so focusWidget() would be
    // null without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPushButton* retry = page->previewSection()->retryButton();
    ASSERT_TRUE(retry->isVisible());
    retry->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(retry, Qt::LeftButton);
    previewReady();
    ASSERT_TRUE(play->isEnabled());
    // The focus may move in a later turn of the event loop, so the test waits for it; the message
    // names the widget that has it instead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == play; }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
}

TEST_F(RecordingStudioEditorTest, ACameraOnlyTakeHasNoTabsOnlyTheAppearanceAndTheNote)
{
    // The screen take first, so that the checks after the edit show a change and not just the
    // page's usual state.
    EXPECT_FALSE(page->tabPicker()->isHidden());
    EXPECT_TRUE(page->cameraOnlyNote()->isHidden());
    // Changed on the open draft: the page has to rearrange itself without being built again.
    edit([](RecordingStudioProject& p) { p.cameraOnly = true; });
    settle();
    EXPECT_TRUE(page->tabPicker()->isHidden());
    EXPECT_TRUE(page->zoomPanel()->isHidden());
    EXPECT_FALSE(page->appearancePanel()->isHidden());
    EXPECT_FALSE(page->cameraOnlyNote()->isHidden());
    EXPECT_EQ(page->cameraOnlyNote()->text(), QStringLiteral("Zooms and highlights apply to screen recordings."));
}

TEST_F(RecordingStudioEditorTest, WideStandsTheControlsBesideThePreviewNarrowUnderItWithoutNewWidgets)
{
    QWidget* preview = page->previewSection();
    QWidget* controls = page->controlsPanel();
    // Positions are taken in the page's coordinates, because the widgets may have different
    // parents and their own x() and y() could not be compared.
    const auto at = [&](QWidget* widget) { return widget->mapTo(page, QPoint(0, 0)); };

    window.resize(1000, 900);
    settle();
    EXPECT_TRUE(page->isWide());
    EXPECT_EQ(controls->width(), 300);
    // The controls start to the right of the preview's last column of pixels.
    EXPECT_GT(at(controls).x(), at(preview).x() + preview->width() - 1);
    EXPECT_GE(preview->width(), 440);
    EXPECT_LT(at(controls).y(), at(page->timeline()).y());

    window.resize(600, 1400);
    settle();
    EXPECT_FALSE(page->isWide());
    EXPECT_GT(at(page->timeline()).y(), at(preview).y());
    EXPECT_GT(at(controls).y(), at(page->timeline()).y());
    EXPECT_LE(preview->width(), 560);
    // The middle of a window 600 wide is 300; the 2 pixels allow for halves being cut.
    EXPECT_NEAR(at(preview).x() + preview->width() / 2, 300, 2) << "centred";
    // The same objects as before: they are moved, not made again, and so keep their state and
    // their connections.
    EXPECT_EQ(page->previewSection(), preview);
    EXPECT_EQ(page->controlsPanel(), controls);

    window.resize(300, 1600);
    settle();
    EXPECT_TRUE(page->headerIsColumn());
    // Back to the first size, to show that both changes of arrangement can be undone.
    window.resize(1000, 900);
    settle();
    EXPECT_TRUE(page->isWide());
    EXPECT_FALSE(page->headerIsColumn());
}

// First every control the keyboard can reach is asked for its name, then tabs, Play, Save and Back
// are used through their accessible actions alone.
TEST_F(RecordingStudioEditorTest, EveryControlIsNamedAndAScreenReadersActionDoesWhatAClickDoes)
{
    previewReady();
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        // Controls of panels hidden at this moment are passed over, so only the tab now showing is
        // covered.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(page))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
    }

    // The tabs are checkable buttons: a screen reader toggles them, as a click checks them.
    for (const QString& tab : {RecordingStudioEditor::highlightsTab, RecordingStudioEditor::appearanceTab}) {
        SCOPED_TRACE(tab.toStdString());
        // Each round starts from the zoom tab while picking, so that the toggle has a tab to leave
        // and a mode to end.
        page->setTab(RecordingStudioEditor::zoomTab);
        page->setPicking(QStringLiteral("zoom"));
        ASSERT_TRUE(doAccessibleAction(page->tabButton(tab), QAccessibleActionInterface::toggleAction()));
        EXPECT_EQ(page->tab(), tab);
        EXPECT_TRUE(page->tabButton(tab)->isChecked());
        EXPECT_FALSE(page->tabButton(RecordingStudioEditor::zoomTab)->isChecked());
        EXPECT_EQ(page->picking(), std::nullopt);
        // The two panels are of different classes; the cast gives both sides of the choice the
        // common type QWidget*.
        EXPECT_FALSE((tab == RecordingStudioEditor::highlightsTab ? static_cast<QWidget*>(page->highlightPanel())
                                                                  : page->appearancePanel())
                         ->isHidden());
    }
    QTest::mouseClick(page->tabButton(RecordingStudioEditor::zoomTab), Qt::LeftButton);
    EXPECT_EQ(page->tab(), RecordingStudioEditor::zoomTab);
    EXPECT_FALSE(page->zoomPanel()->isHidden());

    // Play, by Press.
    ASSERT_TRUE(doAccessibleAction(page->timeline()->playButton(), QAccessibleActionInterface::pressAction()));
    // An accessible press need not have done its work when the call returns, so its effect is
    // waited for. Playback is left running for the save below to pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying(); }, 5000));

    // Save, by Press: paused first, then the render.
    addZoom(4, 7);
    settle();
    ASSERT_TRUE(doAccessibleAction(page->saveButton(), QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders == 1; }, 5000));
    EXPECT_FALSE(playingWhenRendered);
    renderGate.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->studio().rendering(); }, 5000));
    ASSERT_EQ(controller->studio().editingID(), std::nullopt);

    // Back, by Press.
    controller->studio().edit(entry.id);
    // Saving ended the session, so Back needs a new one. It has no edits, and Back can therefore
    // close it without a question.
    settle();
    ASSERT_EQ(controller->studio().editingID(), entry.id);
    ASSERT_TRUE(doAccessibleAction(page->backButton(), QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->studio().editingID() == std::nullopt; }, 5000));
}

// ---- "Edit Studio" in "Needs attention" and in the review, and the controller's answer

class EditStudioTest : public StudioSessionFixture {
protected:
    // Stores the take and its project but opens no session and builds no page. `project` is kept
    // so that a test can change it and save it again.
    void SetUp() override
    {
        RecordingController::Services services;
        services.studioProjects = std::make_shared<RecordingStudioProjectModel>(files);
        controller = makeController(std::move(services));
        VelmoRecording take = VelmoRecording::make(QStringLiteral("Take"), 60, QString(), clock.now());
        take.filename = uuidText(take.id) + QStringLiteral(".capture.mov");
        project = addTake(take);
        controller->library().persist();
    }
    // Finds the button by the name a screen reader hears, and only if it would show along with
    // `root`; null when there is none.
    static QAbstractButton* editButton(QWidget& root)
    {
        for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
            if (button->accessibleName() == QStringLiteral("Edit Studio") && button->isVisibleTo(&root))
                return button;
        return nullptr;
    }

    RecordingStudioProject project;
};

TEST_F(EditStudioTest, TheControllerAnswersForACompleteProjectNotInTheCloudAndSeesItChange)
{
    EXPECT_TRUE(controller->studio().hasProject(entry));
    // A changed copy, while the library's own entry stays unconfirmed: the answer follows the
    // recording that is passed in.
    VelmoRecording confirmed = entry;
    confirmed.cloudPublicationConfirmed = true;
    EXPECT_FALSE(controller->studio().hasProject(confirmed));

    // Rewritten incomplete, then removed.
    project.isComplete = false;
    project.save(files);
    // The same controller gives a new answer after the file is rewritten, so an earlier answer is
    // not held on to.
    EXPECT_FALSE(controller->studio().hasProject(entry));
    QFile::remove(QDir(studioFolder).filePath(QStringLiteral("project.json")));
    EXPECT_FALSE(controller->studio().hasProject(entry));

    // A controller without the Studio's model has no project to offer.
    auto bare = makeController();
    EXPECT_FALSE(bare->studio().hasProject(entry));
}

TEST_F(EditStudioTest, TheRowAndTheReviewOfferEditStudioAndOpenTheStudio)
{
    {
        // Lives in its own block, so the list is gone before the session is closed and the review
        // is built.
        RecordingLocalLibrary rows(*controller, {});
        rows.resize(900, 400);
        rows.show();
        settle();
        QAbstractButton* edit = editButton(rows);
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        EXPECT_EQ(controller->studio().editingID(), entry.id);
    }
    controller->studio().closeEditor();
    settle();

    RecordingLocalReview review(*controller);
    review.resize(900, 700);
    // The review shows the take chosen in the controller, so one has to be chosen before its
    // button can be looked for.
    controller->review().previewLocal(entry.id);
    review.show();
    settle();
    QAbstractButton* edit = editButton(review);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isEnabled());
    ASSERT_TRUE(doAccessibleAction(edit, QAccessibleActionInterface::pressAction()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller->studio().editingID() == std::optional<QUuid>(entry.id); }, 5000));
}

TEST_F(EditStudioTest, ATakeWithoutAProjectOffersNoEditStudio)
{
    // Removed before the list is built, so its row never sees a project; the take itself stays in
    // the library.
    QFile::remove(QDir(studioFolder).filePath(QStringLiteral("project.json")));
    RecordingLocalLibrary rows(*controller, {});
    rows.resize(900, 400);
    rows.show();
    settle();
    EXPECT_EQ(editButton(rows), nullptr);
}

} // namespace recording_studio_editor_test
