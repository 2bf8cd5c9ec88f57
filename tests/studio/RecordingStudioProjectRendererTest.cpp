/*
 * Checks what a renderer built from a Studio project gives for a time in seconds: the camera's
 * pose, the effects to draw, the cursor's picture and the finished frame. Each test fills a small
 * project from the fixture, builds a renderer from it and asks about times on both sides of a
 * change. When a setting changes, a new renderer is built from the changed project and the earlier
 * one is not expected to follow. Cursor pictures go through real files in the fixture's temporary
 * folder, so they must be written before a renderer looks for them.
 */
#include "studio/RecordingStudioProjectRenderer.h"
#include "StudioPixels.h"
#include "StudioSamples.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace velmo;
using namespace velmo::test;

namespace {

using Pose = RecordingStudioMotion::Pose;
using HighlightKind = RecordingStudioHighlight::Kind;

// Gives an automatic zoom whose hold ends at the click itself, so the way out starts there. With
// 10.0, 11.5 and 12.65 the camera moves in for 1.5 s and out for 1.15 s.
RecordingStudioZoom plannedClickZoom(double start, double click, double end, double x = 0.3, double y = 0.6)
{
    RecordingStudioZoom z = zoomRegion(start, end, x, y, 1.55);
    z.automatic = true;
    z.clickTime = click;
    z.holdUntil = click;
    return z;
}

// An event without an asset still places the pointer but names no picture, which is how the tests
// below ask for the drawn arrow.
RecordingStudioEvent cursorAt(double time, std::optional<StudioPoint> point, std::optional<QString> asset = {})
{
    RecordingStudioEvent e = studioEvent(RecordingStudioEvent::Kind::cursor, time, point);
    e.cursorAssetID = asset;
    return e;
}

class RecordingStudioProjectRendererTest : public ::testing::Test {
protected:
    QString folder() const { return dir.filePath(QStringLiteral("take.studio")); }

    RecordingStudioProject project(double duration = 60)
    {
        // The folder has to exist before addCursor opens a file in it, because QFile creates the
        // file but not its parent folders.
        QDir().mkpath(folder());
        RecordingStudioProject p = studioProject(folder(), duration);
        // This small size is also the size of the rendered frame: a 320 by 240 picture comes out
        // as 192 by 108 further down.
        p.width = 192;
        p.height = 108;
        p.effectsAppliedAfterRecording = false;
        return p;
    }

    // A cursor image file in the project folder, and its asset.
    void addCursor(RecordingStudioProject& p, const QString& key, const QByteArray& bytes)
    {
        const QString name = QStringLiteral("cursor-%1.png").arg(key);
        QFile file(QDir(folder()).filePath(name));
        // A failed ASSERT returns from this helper alone and the calling test runs on, so later
        // failures in that test may stem from here.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The asset map is optional and absent until the first cursor is added; dereferencing it
        // before then would be undefined.
        if (!p.cursorAssets)
            p.cursorAssets.emplace();
        (*p.cursorAssets)[key] = RecordingStudioCursorAsset{name, {16, 16}, {0, 0}};
    }

    static QByteArray png(QSize size)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        solidImage(size, Qt::red).save(&buffer, "PNG");
        return bytes;
    }

    // GoogleTest builds a new fixture for each test, so every test has its own folder, which is
    // deleted with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(RecordingStudioProjectRendererTest, APlannedClickZoomMovesInToTheClickAndOutOver115Seconds)
{
    RecordingStudioProject p = project();
    p.zooms = {plannedClickZoom(10.0, 11.5, 12.65)};
    RecordingStudioProjectRenderer renderer(p);
    const auto& plan = renderer.transitions();
    // The size is asserted first because the lines below index both entries; a shorter plan would
    // otherwise be read past its end.
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].first, 10.0);
    EXPECT_NEAR(plan[0].second.duration, 1.5, 1e-9);
    EXPECT_NEAR(plan[0].second.target.zoom, 1.55, 1e-9);
    EXPECT_EQ(plan[1].first, 11.5);
    // The way out lasts from the end of the hold to the end of the zoom: 12.65 - 11.5 = 1.15 s. By
    // 12.7 the full view is back.
    EXPECT_NEAR(plan[1].second.duration, 1.15, 1e-9);
    EXPECT_EQ(plan[1].second.target, Pose::full());
    EXPECT_EQ(renderer.pose(9.99), Pose::full());
    EXPECT_NEAR(renderer.pose(11.5).zoom, 1.55, 1e-9);
    EXPECT_EQ(renderer.pose(12.7), Pose::full());

    // A click shortly after its zoom begins still gets 0.15 s to arrive; autoZoom off plans nothing.
    p.zooms = {plannedClickZoom(20.0, 20.05, 21.2)};
    EXPECT_NEAR(RecordingStudioProjectRenderer(p).transitions().front().second.duration, 0.15, 1e-9);
    p.style.autoZoom = false;
    RecordingStudioProjectRenderer off(p);
    EXPECT_TRUE(off.transitions().empty());
    EXPECT_EQ(off.pose(20.5), Pose::full());
}

TEST_F(RecordingStudioProjectRendererTest, AManualZoomTakesTheCameraAndPausesThePan)
{
    RecordingStudioProject p = project();
    RecordingStudioZoom manual = zoomRegion(10.5, 11.0, 0.7, 0.3, 2.0);
    RecordingStudioZoom later = zoomRegion(10.6, 11.0, 0.6, 0.4, 1.8);
    p.zooms = {plannedClickZoom(10.0, 11.5, 12.65), manual, later};
    // The pointer rests far from the points of all three zooms, so a pan that was still running
    // would shift the pose away from the plan.
    p.events = {cursorAt(0, StudioPoint{0.9, 0.9})};
    for (int i = 1; i < 600; ++i)
        p.events.push_back(cursorAt(i / 30.0, StudioPoint{0.9, 0.9}));
    // The transitions are in order of time, which the binary search below relies on.
    RecordingStudioProjectRenderer renderer(p);
    // Two manual zooms: the later one in start order is the target.
    EXPECT_EQ(renderer.transitions()[2].second.target.center, (StudioPoint{0.6, 0.4}));
    // During the manual zoom and for 1.1 s after it, no pan: the pose is the plan's.
    for (double t : {10.8, 11.9}) {
        // upper_bound finds the first transition that starts after t, and the one before it is the
        // one in force. This needs a transition at or before t, since stepping back from the
        // beginning is undefined; the click zoom at 10.0 provides it.
        const auto it = std::prev(std::upper_bound(renderer.transitions().begin(), renderer.transitions().end(), t,
                                                   [](double v, const auto& e) { return v < e.first; }));
        // The manual zooms end at 11.0, so 10.8 lies inside them and 11.9 inside the pause that
        // lasts until 12.1. The comparison is exact, so even a tiny lean would fail.
        EXPECT_EQ(renderer.pose(t), it->second.pose(t)) << t;
    }
}

TEST_F(RecordingStudioProjectRendererTest, InsideAClickZoomTheCameraLeansTowardsThePointer)
{
    // The pointer sits far to the upper right of the zoom's point; each of the nine taps adds
    // its largest step, 0.025, weighted by how far the camera has zoomed.
    RecordingStudioProject p = project();
    p.zooms = {plannedClickZoom(10.0, 11.5, 12.65, 0.5, 0.5)};
    for (int i = 0; i < 600; ++i)
        p.events.push_back(cursorAt(i / 30.0, StudioPoint{0.95, 0.95}));
    RecordingStudioProjectRenderer renderer(p);
    // The first transition is the move in, which covers 10.0 to 11.5, so its own pose is the
    // camera without any lean for each time sampled below.
    const auto planned = [&](double t) { return renderer.transitions()[0].second.pose(t); };
    for (double t : {10.6, 11.0, 11.5}) {
        const Pose base = planned(t);
        // The zoom goes from 1 to 1.55, so dividing by 0.55 gives 0 in the full view and 1 at the
        // click. There the centre should be 0.5 + 0.025 = 0.525, well inside the limit of about
        // 0.677.
        const double weight = std::min((base.zoom - 1) / 0.55, 1.0);
        const Pose pose = renderer.pose(t);
        EXPECT_NEAR(pose.center.x, std::min(base.center.x + weight * 0.025, 1 - 0.5 / base.zoom), 1e-9) << t;
        // The lean moves the centre and leaves the zoom factor as planned.
        EXPECT_NEAR(pose.zoom, base.zoom, 1e-12);
    }
    // Not before the zoom begins, and never past the frame's edge.
    EXPECT_EQ(renderer.pose(9.0), Pose::full());
    // At 1.55 the view is 1 / 1.55 of the frame wide, so its centre can go no further right than 1
    // - 0.5 / 1.55, about 0.677. The point at 0.68 is already past that before any lean is added.
    p.zooms = {plannedClickZoom(10.0, 11.5, 12.65, 0.68, 0.68)};
    RecordingStudioProjectRenderer edge(p);
    EXPECT_LE(edge.pose(11.5).center.x, 1 - 0.5 / 1.55 + 1e-12);
}

TEST_F(RecordingStudioProjectRendererTest, RipplesHighlightsAndTheirFadesFollowTheClock)
{
    RecordingStudioProject p = project();
    // The second click is given no point and must add no ripple: at 3.69 both clicks are recent,
    // yet one is expected.
    p.events = {click(3.0, {0.5, 0.5}), studioEvent(RecordingStudioEvent::Kind::click, 3.2)};
    RecordingStudioHighlight selection = highlightRegion(2.0, 4.0, 0.1, 0.1, 0.3, 0.1);
    selection.kind = HighlightKind::selection;
    selection.opacity = 0.8;
    RecordingStudioHighlight spotlight = highlightRegion(2.0, 4.0, 0.5, 0.5, 0.2, 0.2);
    RecordingStudioHighlight automatic = selection;
    automatic.automatic = true;
    p.highlights = {selection, spotlight, automatic};
    RecordingStudioProjectRenderer renderer(p);

    struct Case {
        double t;
        size_t clicks;
        double selectionOpacity;
    };
    // A ripple lasts 0.7 s, so the click at 3.0 still shows at 3.69 and is gone at 3.7. The
    // selection has half its 0.8 opacity 0.08 s after its start, and again 0.14 s before its end
    // at 4.0.
    for (const Case& c :
         {Case{2.08, 0, 0.4}, Case{3.0, 1, 0.8}, Case{3.69, 1, 0.8}, Case{3.7, 0, 0.8}, Case{3.86, 0, 0.4}}) {
        const RecordingStudioEffects e = renderer.effects(c.t);
        EXPECT_EQ(e.clicks.size(), c.clicks) << c.t;
        ASSERT_EQ(e.highlights.size(), 3u) << c.t;
        EXPECT_NEAR(e.highlights[0].opacity, c.selectionOpacity, 1e-9) << c.t;
        // The spotlight keeps 0.58 even at 2.08 and 3.86, where the selection is half faded, so
        // the fade belongs to the selection kind.
        EXPECT_NEAR(e.highlights[1].opacity, 0.58, 1e-12) << c.t;
        EXPECT_EQ(e.motionBlur, 0.7);
    }
    // The end of a highlight is exclusive: at exactly 4.0 nothing is left to draw.
    EXPECT_TRUE(renderer.effects(4.0).highlights.empty());

    // Automatic selection highlights follow the style's choice; manual ones are always drawn.
    p.style.selectionHighlights = false;
    p.style.clickHighlights = false;
    p.style.motionBlur = false;
    RecordingStudioProjectRenderer quiet(p);
    const RecordingStudioEffects e = quiet.effects(3.0);
    // Of the three highlights the automatic selection drops out, while the manual selection and
    // the spotlight stay.
    EXPECT_EQ(e.highlights.size(), 2u);
    EXPECT_TRUE(e.clicks.empty());
    EXPECT_EQ(e.motionBlur, 0);
}

TEST_F(RecordingStudioProjectRendererTest, CursorImagesAreReadOnceAndUnusableOnesAreNeverDrawn)
{
    RecordingStudioProject p = project();
    const QString good = cursorKey('a');
    const QString large = cursorKey('b');
    const QString wide = cursorKey('c');
    const QString broken = cursorKey('d');
    addCursor(p, good, png(QSize(32, 32)));
    // The picture in front is a proper PNG of the accepted size, so it is the 600,000 bytes after
    // it that make this file unusable.
    addCursor(p, large, png(QSize(32, 32)) + QByteArray(600000, '\0'));
    addCursor(p, wide, png(QSize(640, 480)));
    addCursor(p, broken, QByteArrayLiteral("not a picture"));
    // Each event takes over the cursor from its own time on, so the half seconds asked for below
    // meet one asset after the other, and 4.5 meets an event that names none.
    p.events = {cursorAt(0, StudioPoint{0.5, 0.5}, good), cursorAt(1, StudioPoint{0.5, 0.5}, large),
                cursorAt(2, StudioPoint{0.5, 0.5}, wide), cursorAt(3, StudioPoint{0.5, 0.5}, broken),
                cursorAt(4.4, StudioPoint{0.5, 0.5})};
    RecordingStudioProjectRenderer renderer(p);
    const auto artwork = renderer.cursorArtwork(0.5);
    ASSERT_TRUE(artwork.has_value());
    EXPECT_EQ(artwork->image.size(), QSize(32, 32));
    // The drawn size comes from the asset's record, 16 by 16, and not from the 32 by 32 pixels of
    // the file.
    EXPECT_EQ(artwork->size, (StudioSize{16, 16}));
    for (double t : {1.5, 2.5, 3.5, 4.5, std::nan("")})
        EXPECT_FALSE(renderer.cursorArtwork(t).has_value()) << t;
    // Mended on disk meanwhile: still missing for this renderer, which never reads it again.
    QFile::remove(QDir(folder()).filePath(QStringLiteral("cursor-%1.png").arg(large)));
    QFile mended(QDir(folder()).filePath(QStringLiteral("cursor-%1.png").arg(large)));
    ASSERT_TRUE(mended.open(QIODevice::WriteOnly));
    mended.write(png(QSize(16, 16)));
    // Closing writes out what QFile still holds in its buffer; without it the new renderer below
    // could find an incomplete picture.
    mended.close();
    EXPECT_FALSE(renderer.cursorArtwork(1.5).has_value());
    EXPECT_TRUE(RecordingStudioProjectRenderer(p).cursorArtwork(1.5).has_value());

    // Without artwork: an arrow for a take recorded with its effects, nothing for one whose
    // effects are applied afterwards.
    EXPECT_TRUE(renderer.effects(4.5).cursor.has_value());
    EXPECT_FALSE(renderer.effects(4.5).cursorArtwork.has_value());
    p.effectsAppliedAfterRecording = true;
    RecordingStudioProjectRenderer after(p);
    EXPECT_FALSE(after.effects(4.5).cursor.has_value());
    EXPECT_FALSE(after.effects(4.5).cursorTrail.has_value());
    EXPECT_TRUE(after.effects(0.1).cursor.has_value());
}

TEST_F(RecordingStudioProjectRendererTest, CameraOnlyProjectsAndTimesThatAreNotNumbersDrawThePlainPicture)
{
    RecordingStudioProject p = project();
    p.events = {click(1.0), cursorAt(0, StudioPoint{0.5, 0.5})};
    p.zooms = {zoomRegion(0.5, 2, 0.3, 0.3, 2)};
    p.highlights = {highlightRegion(0, 5, 0.1, 0.1, 0.5, 0.5)};
    RecordingStudioProjectRenderer screen(p);
    const RecordingStudioEffects weird = screen.effects(std::nan(""));
    EXPECT_FALSE(weird.cursor.has_value());
    EXPECT_TRUE(weird.clicks.empty());
    // A time that is not a number gives the pose at 0. The effects above differ: they leave out
    // cursor and clicks instead of showing those at 0.
    EXPECT_EQ(screen.pose(std::nan("")), screen.pose(0));

    p.cameraOnly = true;
    RecordingStudioProjectRenderer camera(p);
    // At 1.2 the click's ripple, the zoom and the highlight would all be active, so their absence
    // comes from cameraOnly alone.
    const RecordingStudioEffects e = camera.effects(1.2);
    EXPECT_FALSE(e.cursor.has_value());
    EXPECT_TRUE(e.clicks.empty());
    EXPECT_TRUE(e.highlights.empty());
    EXPECT_EQ(camera.pose(1.2), Pose::full());
    const QImage frame = camera.image(solidImage(QSize(320, 240), Qt::red), std::nullopt, 1.2);
    EXPECT_EQ(frame.size(), QSize(192, 108));
    EXPECT_TRUE(near(pixel(frame, 96, 54), Qt::red));
}

// The Studio editor's still for picking leaves the interactions out of a project whose cursor,
// clicks, zooms and highlights are off: with those off, they must not change a pixel.
TEST_F(RecordingStudioProjectRendererTest, WithoutCursorClicksAndZoomsTheInteractionsChangeNoPixel)
{
    // Both projects share these settings, and the busy one is copied from this one, so the
    // interactions and the cursor asset are all that can set them apart.
    RecordingStudioProject bare = project();
    bare.style.frame = false;
    bare.style.autoZoom = false;
    bare.style.cursorEnabled = false;
    bare.style.clickHighlights = false;
    bare.style.motionBlur = false;
    RecordingStudioProject busy = bare;
    const QString arrow = cursorKey('a');
    addCursor(busy, arrow, png(QSize(32, 32)));
    busy.events = {cursorAt(0, StudioPoint{0.2, 0.2}, arrow), cursorAt(1, StudioPoint{0.6, 0.4}, arrow),
                   click(1.0, {0.6, 0.4}), focus(1.1, StudioPoint{0.6, 0.4}, 2, false),
                   selection(1.2, {{{0.1, 0.4}, {0.5, 0.03}}})};
    busy.generateZooms();
    // The planned zooms and highlights are emptied again, so the events themselves are what is
    // tested; a highlight left here could be drawn on its own account.
    busy.zooms.clear();
    busy.highlights.clear();
    RecordingStudioProjectRenderer withEvents(busy);
    RecordingStudioProjectRenderer without(bare);
    // Two colours with an edge between them make a shifted or enlarged picture visible, which a
    // plain colour would hide.
    const QImage screen = splitImage(QSize(192, 108), Qt::darkBlue, Qt::yellow, 0.3);
    // The times follow the first cursor event, the click, the focus and the selection, and end
    // after all of them.
    for (double t : {0.0, 1.0, 1.15, 1.3, 2.0})
        EXPECT_EQ(withEvents.image(screen, std::nullopt, t), without.image(screen, std::nullopt, t)) << t;
}
