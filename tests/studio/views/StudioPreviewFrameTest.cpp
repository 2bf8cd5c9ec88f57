// The Studio editor's preview section on a scripted player and virtual time: real pointer
// gestures on the selection overlay becoming a zoom focus or an area in the frame's own
// coordinates, the faces the section shows while picking, loading, failing and rendering, the
// frame's proportions, and what a screen reader hears and can do.
#include "studio/views/StudioPreviewFrame.h"

#include "recording/RecordingPlayer.h"
#include "recording/views/RecordingPlayerView.h"
#include "studio/views/StudioEditorPlayback.h"

#include "AccessibleAction.h"
#include "AccessibleTree.h"
#include "FakeClock.h"
#include "FakeScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace velmo;
using namespace velmo::test;

// Named, so that the unity build's neighbours in this program never meet its helpers.
namespace studio_preview_frame_test {

// A player that opens nothing and reports what the test tells it.
class QuietPlayer final : public RecordingPlayer {
public:
    void openStudio(const RecordingStudioProjectText&, double) override { setStatus(Status::unknown, {}, 0); }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(double seconds) override { setTime(seconds); }
    void fail(const QString& sentence) { setStatus(Status::failed, sentence, 0); }
};

// Stills the test answers.
struct ScriptedStills {
    struct Handle final : StudioEditorPlayback::StillRequest {};
    StudioEditorPlayback::StillMaker maker()
    {
        return [this](const RecordingStudioProject&, double, std::function<void(MediaOutcome<QImage>)> done) {
            pending.push_back(std::move(done));
            return std::make_unique<Handle>();
        };
    }
    std::vector<std::function<void(MediaOutcome<QImage>)>> pending;
};

RecordingStudioProject project()
{
    RecordingStudioProject p;
    p.directoryURL = QUrl::fromLocalFile(QStringLiteral("/recordings/take.studio/"));
    p.duration = 12;
    p.width = 1920;
    p.height = 1080;
    return p;
}

QImage picture(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class StudioPreviewFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preview.resize(400, 600);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    }

    // The page asks for the still, and it arrives.
    void showStill(QImage still)
    {
        playback.update(project(), true);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        ASSERT_FALSE(stills.pending.empty());
        stills.pending.back()(MediaOutcome<QImage>::success(std::move(still)));
    }
    // Picking with the still of a frame of `size` shown at exactly that size.
    void pickOn(const QString& picking, QSize size)
    {
        preview.setFrameSize(size.width(), size.height());
        preview.resize(size.width(), size.height() * 3);
        preview.setPicking(picking);
        showStill(picture(size));
        QCoreApplication::processEvents();
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    QuietPlayer player;
    ScriptedStills stills;
    StudioEditorPlayback playback{player, stills.maker(), scheduler};
    StudioPreviewFrame preview{playback};
    QSignalSpy zooms{&preview, &StudioPreviewFrame::zoomFocusChosen};
    QSignalSpy areas{&preview, &StudioPreviewFrame::areaChosen};
    QSignalSpy retries{&preview, &StudioPreviewFrame::retryRequested};
    QSignalSpy cancels{&preview, &StudioPreviewFrame::cancelSelectionRequested};
};

// A mouse event at `point` of `widget`, as the window delivers it (QTest would take the point
// (0, 0) for the widget's centre).
void mouse(QWidget* widget, QEvent::Type type, QPoint point)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, held, {});
    QApplication::sendEvent(widget, &event);
}

// A press, moves and a release as a mouse makes them, in overlay points.
struct Gesture {
    const char* name;
    QString picking;
    QSize overlay;
    std::vector<QPoint> path; // the press, any moves, the release
    std::optional<QPointF> focus;
    std::optional<QRectF> area;
};

TEST_F(StudioPreviewFrameTest, PointerGesturesOnTheOverlayBecomeFramePoints)
{
    const QString zoom = QStringLiteral("zoom");
    const QString highlight = QStringLiteral("highlight");
    const Gesture gestures[] = {
        {"a click at the centre", zoom, {400, 200}, {{200, 100}, {200, 100}}, QPointF(0.5, 0.5), {}},
        {"a click at the top-left corner", zoom, {400, 200}, {{0, 0}, {0, 0}}, QPointF(0, 1), {}},
        {"the focus is where the pointer is let go",
         zoom,
         {400, 200},
         {{40, 20}, {120, 60}, {300, 150}},
         QPointF(0.75, 0.25),
         {}},
        {"a zoom let go outside the picture", zoom, {400, 200}, {{100, 100}, {-30, 500}}, QPointF(0, 0), {}},
        {"a drag over the middle",
         highlight,
         {400, 200},
         {{100, 50}, {200, 90}, {300, 150}},
         {},
         QRectF(0.25, 0.25, 0.5, 0.5)},
        {"a drag upwards and to the left",
         highlight,
         {400, 200},
         {{300, 150}, {100, 50}},
         {},
         QRectF(0.25, 0.25, 0.5, 0.5)},
        {"a drag that leaves the picture is held at its edges",
         highlight,
         {400, 200},
         {{200, 100}, {500, 0}, {600, -50}},
         {},
         QRectF(0.5, 0.5, 0.5, 0.5)},
        {"a drag of 3 by 3 is no area", highlight, {400, 400}, {{100, 100}, {103, 103}}, {}, {}},
        {"a click is no area", highlight, {400, 400}, {{100, 100}, {100, 100}}, {}, {}},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        preview.setPicking(std::nullopt);
        zooms.clear();
        areas.clear();
        pickOn(g.picking, g.overlay);
        QWidget* overlay = preview.overlay();
        ASSERT_TRUE(overlay->isVisible());
        ASSERT_EQ(overlay->size(), g.overlay);

        mouse(overlay, QEvent::MouseButtonPress, g.path.front());
        for (size_t i = 1; i + 1 < g.path.size(); ++i)
            mouse(overlay, QEvent::MouseMove, g.path[i]);
        mouse(overlay, QEvent::MouseButtonRelease, g.path.back());

        ASSERT_EQ(zooms.size(), g.focus ? 1 : 0);
        ASSERT_EQ(areas.size(), g.area ? 1 : 0);
        if (g.focus) {
            const QPointF focus = zooms[0][0].toPointF();
            EXPECT_DOUBLE_EQ(focus.x(), g.focus->x());
            EXPECT_DOUBLE_EQ(focus.y(), g.focus->y());
        }
        if (g.area) {
            const QRectF area = areas[0][0].toRectF();
            EXPECT_DOUBLE_EQ(area.x(), g.area->x());
            EXPECT_DOUBLE_EQ(area.y(), g.area->y());
            EXPECT_DOUBLE_EQ(area.width(), g.area->width());
            EXPECT_DOUBLE_EQ(area.height(), g.area->height());
        }
        if (!g.focus && !g.area) {
            // Nothing chosen: picking goes on, with the drag's band left where it was.
            EXPECT_EQ(preview.picking(), g.picking);
            EXPECT_TRUE(overlay->isVisible());
            EXPECT_EQ(preview.dragStart(), QPointF(g.path.front()));
            EXPECT_EQ(preview.dragEnd(), QPointF(g.path.back()));
        }
    }
}

TEST_F(StudioPreviewFrameTest, TheBandFollowsAnAreaDragAndAChangeOfPickingClearsIt)
{
    pickOn(QStringLiteral("highlight"), {400, 200});
    QWidget* overlay = preview.overlay();
    const QColor accent = overlay->palette().color(QPalette::Highlight);
    const auto shade = [&](QPoint p) {
        const QImage shot = preview.frame()->grab().toImage();
        return shot.pixelColor(p * shot.devicePixelRatio());
    };
    const QColor still = shade(QPoint(200, 100));

    QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(overlay, QPoint(300, 150));
    ASSERT_EQ(preview.dragStart(), QPointF(100, 50));
    ASSERT_EQ(preview.dragEnd(), QPointF(300, 150));
    // Inside the band the still is tinted towards the accent; its outline is the accent.
    EXPECT_NE(shade(QPoint(200, 100)), still);
    EXPECT_EQ(shade(QPoint(100, 100)), accent);
    EXPECT_EQ(shade(QPoint(350, 100)), still);

    preview.setPicking(QStringLiteral("zoom"));
    EXPECT_FALSE(preview.dragStart());
    EXPECT_FALSE(preview.dragEnd());
    // The press of the drag that was going on is forgotten: its release chooses nothing.
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(zooms.size(), 0);
    EXPECT_EQ(areas.size(), 0);
}

TEST_F(StudioPreviewFrameTest, TheFacesOfThePreview)
{
    RecordingPlayerView* view = preview.playerView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->player(), &player);

    // The live composition, with the hint below; the timeline is its one transport, so the
    // picture has none of its own over it.
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->playButton()->isVisible());
    EXPECT_FALSE(view->playhead()->isVisible());
    EXPECT_FALSE(preview.overlay()->isVisible());
    EXPECT_TRUE(preview.hint()->isVisible());
    EXPECT_EQ(preview.hint()->text(), StudioPreviewFrame::hintText());
    EXPECT_FALSE(preview.cancelButton()->isVisible());
    EXPECT_FALSE(preview.spinner()->isVisible());
    EXPECT_FALSE(preview.retryButton()->isVisible());

    // Picking: no player view at all; black with the spinner until the still arrives.
    preview.setPicking(QStringLiteral("zoom"));
    playback.update(project(), true);
    EXPECT_FALSE(view->isVisible());
    EXPECT_FALSE(preview.overlay()->isVisible());
    EXPECT_TRUE(preview.spinner()->isVisible());
    EXPECT_FALSE(preview.hint()->isVisible());
    EXPECT_TRUE(preview.cancelButton()->isVisible());
    EXPECT_EQ(preview.instruction()->text(), StudioPreviewFrame::zoomInstruction());
    const auto centre = [&] {
        const QImage shot = preview.frame()->grab().toImage();
        return shot.pixelColor(QPoint(shot.width() / 2, shot.height() / 4));
    };
    EXPECT_EQ(centre(), QColor(Qt::black));
    scheduler.advance(StudioEditorPlayback::loadDelay);
    ASSERT_EQ(stills.pending.size(), 1u);
    stills.pending[0](MediaOutcome<QImage>::success(picture({16, 9}, Qt::green)));
    EXPECT_FALSE(preview.spinner()->isVisible());
    EXPECT_TRUE(preview.overlay()->isVisible());
    EXPECT_EQ(centre(), QColor(Qt::green));

    preview.setPicking(QStringLiteral("highlight"));
    EXPECT_EQ(preview.instruction()->text(), StudioPreviewFrame::areaInstruction());

    // "Cancel selection" only asks the page; by click and by a screen reader's Press.
    QTest::mouseClick(preview.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels.size(), 1);
    ASSERT_TRUE(doAccessibleAction(preview.cancelButton(), QAccessibleActionInterface::pressAction()));
    QTRY_COMPARE(cancels.size(), 2);

    // Back to the live composition: the same player view, loading, then failing.
    preview.setPicking(std::nullopt);
    EXPECT_EQ(preview.playerView(), view);
    EXPECT_TRUE(view->isVisible());
    playback.update(project(), false);
    EXPECT_TRUE(preview.spinner()->isVisible());
    scheduler.advance(StudioEditorPlayback::loadDelay);
    const QString sentence = QStringLiteral("The Studio preview needs a complete screen recording.");
    player.fail(sentence);
    EXPECT_FALSE(preview.spinner()->isVisible());
    EXPECT_TRUE(preview.errorText()->isVisible());
    EXPECT_EQ(preview.errorText()->text(), sentence);
    ASSERT_TRUE(preview.retryButton()->isVisible());
    QTest::mouseClick(preview.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries.size(), 1);
    ASSERT_TRUE(doAccessibleAction(preview.retryButton(), QAccessibleActionInterface::pressAction()));
    QTRY_COMPARE(retries.size(), 2);

    // The next load clears the error.
    playback.update(project(), false);
    EXPECT_FALSE(preview.retryButton()->isVisible());
    EXPECT_TRUE(preview.spinner()->isVisible());
}

TEST_F(StudioPreviewFrameTest, WhileASaveRendersOnlyCancelSelectionWorks)
{
    pickOn(QStringLiteral("zoom"), {400, 200});
    preview.setRendering(true);
    EXPECT_FALSE(preview.overlay()->isEnabled());
    EXPECT_FALSE(preview.frame()->isEnabled());
    EXPECT_TRUE(preview.cancelButton()->isEnabled());
    QTest::mouseClick(preview.overlay(), Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(zooms.size(), 0);
    QTest::mouseClick(preview.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels.size(), 1);

    // A failure while rendering: "Retry preview" waits for the render to end.
    playback.update(project(), true);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    stills.pending.back()(MediaOutcome<QImage>::failure(QStringLiteral("Couldn’t draw the Studio preview.")));
    ASSERT_TRUE(preview.retryButton()->isVisible());
    EXPECT_FALSE(preview.retryButton()->isEnabled());
    QTest::mouseClick(preview.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries.size(), 0);

    preview.setRendering(false);
    EXPECT_TRUE(preview.retryButton()->isEnabled());
    QTest::mouseClick(preview.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries.size(), 1);
}

// "Retry preview" held the keyboard when its panel went (the preview loading again): the
// keyboard goes on to Play once Play can take it, and meanwhile stays on the picture, never on
// nothing or on the hidden button; a user who went elsewhere meanwhile keeps their place.
TEST_F(StudioPreviewFrameTest, TheKeyboardGoesOnFromRetryPreviewWhenItsPanelGoes)
{
    // Stands for the timeline's Play, enabled once the preview plays.
    QPushButton play(QStringLiteral("Play"), &preview);
    play.setAccessibleName(QStringLiteral("Play Studio preview"));
    play.setGeometry(0, 0, 60, 24);
    play.show();
    QPushButton elsewhere(QStringLiteral("Elsewhere"), &preview);
    elsewhere.setGeometry(70, 0, 60, 24);
    elsewhere.show();
    preview.setNextControl(&play);
    QApplication::setActiveWindow(&preview);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));

    struct Case {
        const char* name;
        bool playEnabledWhenThePanelGoes;
        bool userMovesOn;
        QWidget* expected;
    };
    QWidget* picture = nullptr;
    const Case cases[] = {
        {"Play waits for the load", false, false, &play},
        {"Play already enabled", true, false, &play},
        {"the user went elsewhere meanwhile", false, true, &elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play.setEnabled(false);
        playback.update(project(), false);
        scheduler.advance(StudioEditorPlayback::loadDelay);
        player.fail(QStringLiteral("The Studio preview needs a complete screen recording."));
        ASSERT_TRUE(preview.retryButton()->isVisible());
        preview.retryButton()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), preview.retryButton());

        play.setEnabled(c.playEnabledWhenThePanelGoes);
        playback.update(project(), false); // Retry: the preview loads again
        ASSERT_FALSE(preview.retryButton()->isVisible());
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->isVisible());
        if (!c.playEnabledWhenThePanelGoes) {
            EXPECT_EQ(focused->accessibleName(), QStringLiteral("Studio preview"));
            picture = focused;
        }
        if (c.userMovesOn)
            elsewhere.setFocus(Qt::MouseFocusReason);
        play.setEnabled(true); // loaded
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.expected; }, 2000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
    }
    ASSERT_NE(picture, nullptr);

    // A panel that goes while the keyboard is elsewhere moves nothing.
    play.setEnabled(false);
    scheduler.advance(StudioEditorPlayback::loadDelay);
    player.fail(QStringLiteral("Couldn’t draw the Studio preview."));
    ASSERT_TRUE(preview.retryButton()->isVisible());
    elsewhere.setFocus(Qt::MouseFocusReason);
    playback.update(project(), false);
    play.setEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &elsewhere);
}

TEST_F(StudioPreviewFrameTest, TheFrameKeepsTheCapturedProportions)
{
    struct Case {
        int width, height;
        int shownWidth, expectedHeight;
    };
    const Case cases[] = {
        {1920, 1080, 480, 270}, // 16:9
        {1080, 1920, 270, 480}, // portrait
        {300, 1, 600, 2}, // a height of 1 counts as 1
        {300, 0, 600, 2}, // and so does no height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        preview.setFrameSize(c.width, c.height);
        EXPECT_TRUE(preview.frame()->hasHeightForWidth());
        EXPECT_EQ(preview.frame()->heightForWidth(c.shownWidth), c.expectedHeight);
    }

    // In the page's width the frame stands at those proportions, the line below after it.
    preview.setFrameSize(1920, 1080);
    preview.resize(480, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.frame()->geometry(), QRect(0, 0, 480, 270));
    EXPECT_EQ(preview.hint()->y(), 270 + 8);

    // A still of other proportions is fitted inside, the overlay exactly over it.
    preview.setPicking(QStringLiteral("highlight"));
    showStill(picture({100, 100}));
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.overlay()->geometry(), QRect(105, 0, 270, 270));

    // Lower than its width asks for, the page's limit wins and the picture is fitted in it.
    showStill(picture({1920, 1080}));
    preview.frame()->setMaximumHeight(180);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.frame()->height(), 180);
    EXPECT_EQ(QRect(preview.overlay()->mapTo(preview.frame(), QPoint(0, 0)), preview.overlay()->size()),
              QRect(80, 0, 320, 180));
}

TEST_F(StudioPreviewFrameTest, EveryControlHasANameAndTheOverlaySaysWhatItPicks)
{
    EXPECT_TRUE(unnamedAccessibles(&preview).isEmpty()) << unnamedAccessibles(&preview).join('\n').toStdString();

    pickOn(QStringLiteral("zoom"), {400, 200});
    EXPECT_EQ(preview.overlay()->accessibleName(), StudioPreviewFrame::zoomOverlayName());
    EXPECT_EQ(preview.overlay()->accessibleName(),
              QStringLiteral("Choose focus on original frame. Position sliders are also available below."));
    EXPECT_EQ(preview.cancelButton()->accessibleName().isEmpty() ? preview.cancelButton()->text()
                                                                 : preview.cancelButton()->accessibleName(),
              QStringLiteral("Cancel selection"));
    EXPECT_TRUE(unnamedAccessibles(&preview).isEmpty()) << unnamedAccessibles(&preview).join('\n').toStdString();

    preview.setPicking(QStringLiteral("highlight"));
    EXPECT_EQ(preview.overlay()->accessibleName(),
              QStringLiteral("Select highlight area. Position and size sliders are also available below."));
    EXPECT_EQ(preview.instruction()->text(), QStringLiteral("Drag over the original frame to select an area."));

    playback.update(project(), true);
    EXPECT_TRUE(unnamedAccessibles(&preview).isEmpty()) << unnamedAccessibles(&preview).join('\n').toStdString();
}

} // namespace studio_preview_frame_test
