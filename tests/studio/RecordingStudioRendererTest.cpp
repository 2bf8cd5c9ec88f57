/*
 * Renders small synthetic pictures through RecordingStudioRenderer and probes single pixels whose
 * colours can be worked out by hand. Rectangles, points and poses go in as fractions of the frame
 * with y upward, while the probes use image columns and rows with y downward, so a rectangle at y
 * = 0 shows up in the bottom rows. Whole images are compared where two settings must give the same
 * picture. The last test needs an ffmpeg executable and is skipped without one.
 */
#include "studio/RecordingStudioRenderer.h"
#include "StudioPixels.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

using namespace velmo;
using namespace velmo::test;

namespace {

using Pose = RecordingStudioMotion::Pose;
using Highlight = RecordingStudioEffects::Highlight;
using HighlightKind = Highlight::Kind;

// The base colour makes dimming easy to read: 200 becomes 100 at half opacity and 30 at 85
// percent.
const QColor grey(200, 200, 200);
const QColor blueSelection = rgbF(0.12, 0.28, 0.70);
const QColor yellowSelection = rgbF(1.0, 0.84, 0.30);

// Effects that draw nothing at all: no cursor, no smear.
RecordingStudioEffects none()
{
    // Value-initialised effects keep the defaults of the struct. The default motion blur is not
    // zero, as the smear test relies on it; nothing smears here because there is no previous pose.
    return {};
}

// The rectangle is an origin and a size, not two corners: {{0.25, 0.25}, {0.5, 0.5}} runs from
// 0.25 to 0.75 on both axes.
Highlight highlight(HighlightKind kind, StudioRect rect, double opacity, std::optional<double> luminance = std::nullopt)
{
    return {.rect = rect, .opacity = opacity, .kind = kind, .backgroundLuminance = luminance};
}

// Passes no camera, no camera-only take and no Studio frame, so the screen picture fills the
// output and probe positions need no inset. The corner name has no bubble to place.
QImage plain(RecordingStudioRenderer& renderer, const QImage& screen, const RecordingStudioEffects& effects,
             Pose pose = Pose::full())
{
    return renderer.image(screen, std::nullopt, false, false, QStringLiteral("bottom-right"), pose, effects);
}

// The tolerance goes to near() for each pixel, and the default of 0 asks for equal colours. Sizes
// are compared first, because the loop takes its bounds from a and reads b at the same positions.
bool sameImage(const QImage& a, const QImage& b, int tolerance = 0)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(pixel(a, x, y), pixel(b, x, y), tolerance))
                return false;
    return true;
}

} // namespace

TEST(RecordingStudioRendererTest, DefaultEffectsGiveTheSourceScaledToTheOutput)
{
    RecordingStudioRenderer renderer(QSize(192, 108));
    // The split at 0.25 falls on source column 96, which the halving to 192 columns moves to
    // column 48. Columns 10 and 60 therefore lie on either side of it.
    const QImage source = splitImage(QSize(384, 216), Qt::red, Qt::blue, 0.25);
    const QImage out = plain(renderer, source, none());
    ASSERT_EQ(out.size(), QSize(192, 108));
    EXPECT_TRUE(near(pixel(out, 10, 10), Qt::red));
    EXPECT_TRUE(near(pixel(out, 60, 100), Qt::blue));
    EXPECT_TRUE(near(pixel(out, 191, 0), Qt::blue));
}

TEST(RecordingStudioRendererTest, OutputSpaceIsYUpAndBecomesImageRowsAtTheOutput)
{
    // A spotlight on the bottom quarter of the frame (y from 0 to 0.25, y upward) leaves the
    // bottom rows bright and darkens the top ones.
    RecordingStudioRenderer renderer(QSize(192, 108));
    RecordingStudioEffects effects;
    // A quarter of 108 rows is 27, so the spotlight covers rows 81 to 107. Row 100 keeps its 200
    // and row 10 drops to 100. Without the flip from y upward the two would swap.
    effects.highlights = {highlight(HighlightKind::spotlight, {{0, 0}, {1, 0.25}}, 0.5)};
    const QImage out = plain(renderer, solidImage(QSize(192, 108), grey), effects);
    EXPECT_TRUE(near(pixel(out, 96, 100), grey));
    EXPECT_TRUE(near(pixel(out, 96, 10), QColor(100, 100, 100)));
    // The flip measures from the rectangle's far edge: 108 − (0 + 8) = 100. Size and x are
    // unchanged.
    EXPECT_EQ(RecordingStudioRenderer::OutputSpace{108}.rows(QRectF(10, 0, 20, 8)), QRectF(10, 100, 20, 8));
}

TEST(RecordingStudioRendererTest, TheStudioFrameSitsOnTheBackdropAndIsBuiltOncePerFrameRectangle)
{
    RecordingStudioRenderer renderer(QSize(192, 108));
    const QImage screen = solidImage(QSize(384, 216), grey);
    // Both calls with the same source size must go through one renderer, since the build counter
    // belongs to it.
    const auto frame = [&](const QImage& s) {
        return renderer.image(s, std::nullopt, false, true, QStringLiteral("bottom-right"), Pose::full(), none());
    };
    const QImage out = frame(screen);
    // Above the frame: the backdrop, between its deep blue top-left and violet bottom-right.
    const QColor backdrop = pixel(out, 96, 2);
    // The gradient position is the pixel projected on the diagonal from top-left to bottom-right,
    // 0 at one end and 1 at the other. For (96, 2) it is 18648 ÷ 48528, about 0.38, which gives
    // roughly (51, 48, 111).
    const double t = (96.0 * 192 + 2.0 * 108) / (192.0 * 192 + 108.0 * 108);
    EXPECT_TRUE(near(backdrop, rgbF(0.12 + 0.21 * t, 0.18 + 0.02 * t, 0.38 + 0.14 * t), 4))
        << backdrop.name().toStdString();
    EXPECT_TRUE(near(pixel(out, 96, 54), grey));
    // The frame is inset by 8 %: the source fits 161.28 × 90.72 at (15.36, 8.64).
    EXPECT_EQ(renderer.screenFrame(QSizeF(384, 216), true), QRectF(15.36, 8.64, 161.28, 90.72));
    // Columns 17 and 13 lie on either side of the frame's left edge at 15.36. The second check
    // uses a wide tolerance so that a slightly darkened grey would not pass as backdrop.
    EXPECT_TRUE(near(pixel(out, 17, 54), grey));
    EXPECT_FALSE(near(pixel(out, 13, 54), grey, 40));
    // The same source size gives the same frame rectangle, so this second picture must reuse the
    // frame already built. The square source below fits differently and forces a second build.
    frame(screen);
    EXPECT_EQ(renderer.frameBuilds(), 1);
    frame(solidImage(QSize(200, 200), grey)); // another shape of source, another frame
    EXPECT_EQ(renderer.frameBuilds(), 2);
}

TEST(RecordingStudioRendererTest, SpotlightsDimTheRestByTheStrongestOpacityUpTo85Percent)
{
    // On the 192 × 108 output this covers columns 48 to 144 and rows 27 to 81, so the probe at
    // (96, 54) is inside and the one at (5, 5) is outside.
    const StudioRect middle{{0.25, 0.25}, {0.5, 0.5}};
    const StudioRect cornerOutOfView{{0.8, 0.8}, {0.15, 0.15}};
    struct Case {
        std::vector<Highlight> highlights;
        Pose pose;
        QColor outside;
        QColor inside;
    };
    // Opacities neither add up nor multiply: 0.3 with 0.9 counts as 0.9, is capped at 0.85 and
    // leaves 200 × 0.15 = 30. A NaN opacity or a rectangle of zero width must not dim anything,
    // even though the latter has a valid opacity of 0.5.
    const Case cases[] = {
        {{highlight(HighlightKind::spotlight, middle, 0.3), highlight(HighlightKind::spotlight, middle, 0.9)},
         Pose::full(),
         QColor(30, 30, 30),
         grey},
        {{highlight(HighlightKind::spotlight, middle, 0.5)}, Pose::full(), QColor(100, 100, 100), grey},
        // Out of the zoomed view: no hole, but the whole view is dimmed by its opacity.
        {{highlight(HighlightKind::spotlight, cornerOutOfView, 0.5)},
         Pose{{0.25, 0.25}, 2},
         QColor(100, 100, 100),
         QColor(100, 100, 100)},
        // Unusable highlights are left out altogether.
        {{highlight(HighlightKind::spotlight, middle, std::nan("")), highlight(HighlightKind::spotlight, {{0.2, 0.2}, {0, 0.3}}, 0.5)},
         Pose::full(),
         grey,
         grey},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        RecordingStudioRenderer renderer(QSize(192, 108));
        RecordingStudioEffects effects;
        effects.highlights = cases[i].highlights;
        const QImage out = plain(renderer, solidImage(QSize(192, 108), grey), effects, cases[i].pose);
        EXPECT_TRUE(near(pixel(out, 5, 5), cases[i].outside)) << i;
        EXPECT_TRUE(near(pixel(out, 96, 54), cases[i].inside)) << i;
    }
}

TEST(RecordingStudioRendererTest, SelectionsAreBlueOnLightBackgroundsAndYellowOnDarkOnes)
{
    // The values 0.44 and 0.45 pin the switch between the colours, with 0.45 itself still counting
    // as light. An unknown luminance is treated as light.
    const std::pair<std::optional<double>, QColor> cases[] = {{std::nullopt, blueSelection},
                                                              {0.45, blueSelection},
                                                              {0.9, blueSelection},
                                                              {0.44, yellowSelection}};
    for (const auto& [luminance, colour] : cases) {
        RecordingStudioRenderer renderer(QSize(192, 108));
        RecordingStudioEffects effects;
        effects.highlights = {highlight(HighlightKind::selection, {{0.25, 0.25}, {0.5, 0.5}}, 1, luminance)};
        const QImage out = plain(renderer, solidImage(QSize(192, 108), grey), effects);
        // The outline, 1.5 pixels outside the rectangle (48, 27)–(144, 81), and a faint fill.
        EXPECT_TRUE(near(pixel(out, 47, 54), colour, 4)) << luminance.value_or(-1);
        const QColor fill = pixel(out, 96, 54);
        // The two tolerances bracket the fill: it must differ from plain grey by more than 2, yet
        // stay within 40 of it so that the content remains readable.
        EXPECT_FALSE(near(fill, grey, 2));
        EXPECT_TRUE(near(fill, grey, 40));
        EXPECT_TRUE(near(pixel(out, 20, 54), grey));
    }
}

TEST(RecordingStudioRendererTest, ABlurSoftensOnlyInsideItsRectangle)
{
    RecordingStudioRenderer renderer(QSize(192, 108));
    RecordingStudioEffects effects;
    // The blur covers columns 48 to 144 of the lower half. The colour edge at column 96 crosses
    // its top side, so one picture shows the edge both blurred and sharp.
    effects.highlights = {highlight(HighlightKind::blur, {{0.25, 0}, {0.5, 0.5}}, 1)};
    const QImage source = splitImage(QSize(192, 108), Qt::black, Qt::white);
    const QImage out = plain(renderer, source, effects);
    // The black and white edge runs down the middle; below y = 0.5 (rows 54 on) it is blurred.
    EXPECT_NEAR(pixel(out, 96, 90).red(), 128, 30);
    // Column 92 is four pixels into the black half. A value between 20 and 120 shows white
    // bleeding across the edge in a gradual slope, not a shifted hard edge.
    EXPECT_LT(pixel(out, 92, 90).red(), 120);
    EXPECT_GT(pixel(out, 92, 90).red(), 20);
    // Row 20 is above the blur, so black and white must still meet between columns 95 and 96 with
    // no blending. The last probe, at column 20, is to the left of the blur.
    EXPECT_TRUE(near(pixel(out, 95, 20), Qt::black));
    EXPECT_TRUE(near(pixel(out, 96, 20), Qt::white));
    EXPECT_TRUE(near(pixel(out, 20, 90), Qt::black));
}

TEST(RecordingStudioRendererTest, ClickRipplesGrowAndFadeWithADotAtFirst)
{
    // 960 × 540: a ripple of age a has radius 540 × ((1 − (1 − a ÷ 0.8)³) × 0.032 + 0.009).
    struct Case {
        double age;
        bool centre;
        bool anything;
    };
    // The ripple lives for 0.8: at 0.08 the dot is still in the centre, at 0.4 just the ring is
    // left, and at 0.8 it has ended. A negative or NaN age must leave the picture identical to one
    // without clicks.
    const Case cases[] = {
        {0.08, true, true}, {0.4, false, true}, {0.8, false, false}, {-0.1, false, false}, {std::nan(""), false, false},
    };
    const QImage source = solidImage(QSize(960, 540), Qt::black);
    RecordingStudioRenderer renderer(QSize(960, 540));
    const QImage bare = plain(renderer, source, none());
    for (const Case& c : cases) {
        RecordingStudioEffects effects;
        effects.clicks = {{{0.5, 0.5}, c.age}};
        const QImage out = plain(renderer, source, effects);
        EXPECT_EQ(!near(pixel(out, 480, 270), Qt::black), c.centre) << c.age;
        EXPECT_EQ(!sameImage(out, bare), c.anything) << c.age;
        // The exact comparison of doubles holds because c.age comes from the same literal.
        if (c.age == 0.4) {
            const double t = 0.5;
            // With t = 0.5 the growth is 1 − 0.125 = 0.875, so the radius is 540 × (0.028 + 0.009)
            // = 19.98. The ring is probed at column 499, just inside that radius, and column 502
            // must still be black.
            const double radius = 540 * ((1 - std::pow(1 - t, 3)) * 0.032 + 0.009);
            const QColor ring = pixel(out, 480 + int(radius - 0.75), 270);
            EXPECT_GT(ring.red(), 60);
            EXPECT_GT(ring.red(), ring.blue());
            EXPECT_TRUE(near(pixel(out, 480 + int(radius + 3), 270), Qt::black));
        }
    }
    // Only the last eight of many clicks ripple.
    RecordingStudioEffects many;
    // The clicks stand 0.09 apart, about 86 pixels, so their ripples do not overlap. Being the
    // last eight of ten, indices 2 to 9 are drawn; index 2 sits at 0.23 and the two before it must
    // leave no trace.
    for (int i = 0; i < 10; ++i)
        many.clicks.push_back({{0.05 + 0.09 * i, 0.5}, 0.1});
    const QImage out = plain(renderer, source, many);
    EXPECT_TRUE(near(pixel(out, int(960 * 0.05), 270), Qt::black));
    EXPECT_TRUE(near(pixel(out, int(960 * 0.14), 270), Qt::black));
    EXPECT_FALSE(near(pixel(out, int(960 * 0.23), 270), Qt::black));
}

TEST(RecordingStudioRendererTest, TheCursorIsDrawnAtItsHotSpotWithItsSizeAndOpacityClamped)
{
    const QImage source = solidImage(QSize(960, 540), Qt::black);
    RecordingStudioRenderer renderer(QSize(960, 540));
    const auto draw = [&](RecordingStudioEffects effects) { return plain(renderer, source, effects); };
    RecordingStudioEffects arrow;
    arrow.cursor = StudioPoint{0.5, 0.5};
    // Motion blur is off so that no ghosts of the pointer disturb the comparisons below.
    arrow.motionBlur = 0;
    const QImage drawn = draw(arrow);
    // The arrow's tip is on the point; its white body lies to the right of and below it.
    EXPECT_GT(pixel(drawn, 482, 278).red(), 200);
    EXPECT_TRUE(near(pixel(drawn, 470, 260), Qt::black));
    struct Same {
        double size;
        double opacity;
        double sameAsSize;
        double sameAsOpacity;
    };
    // Each row pairs an out-of-range setting with the limit it must be clamped to: size 0.1 draws
    // as 0.5, size 10 as 3, and opacity 1.5 as 1. Comparing whole pictures checks the clamp
    // without access to the renderer's internals.
    for (const Same& c : {Same{0.1, 1, 0.5, 1}, Same{10, 1, 3, 1}, Same{1.5, 1.5, 1.5, 1}}) {
        RecordingStudioEffects a = arrow;
        a.cursorSize = c.size;
        a.cursorOpacity = c.opacity;
        RecordingStudioEffects b = arrow;
        b.cursorSize = c.sameAsSize;
        b.cursorOpacity = c.sameAsOpacity;
        EXPECT_TRUE(sameImage(draw(a), draw(b))) << c.size << " " << c.opacity;
    }
    // Nothing that is not a number is drawn.
    RecordingStudioEffects broken = arrow;
    broken.cursor = StudioPoint{std::nan(""), 0.5};
    EXPECT_TRUE(sameImage(draw(broken), draw(none())));
    broken = arrow;
    // An infinite opacity is not clamped to 1 as 1.5 is; it removes the cursor altogether.
    broken.cursorOpacity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(sameImage(draw(broken), draw(none())));

    // Captured artwork: its hot spot is measured from its top-left corner.
    RecordingStudioEffects artwork = arrow;
    // The 32-pixel image is declared as 16 × 16 points, so its drawn size follows from the points
    // and not from its pixel count. A hot spot of {0, 0} puts its top-left corner on the cursor
    // position.
    artwork.cursorArtwork = RecordingStudioEffects::CursorArtwork{solidImage(QSize(32, 32), Qt::red), {16, 16}, {0, 0}};
    const QImage red = draw(artwork);
    // 16 points at cursor size 1.5 on a 540-pixel output: 12 pixels, right of and below the point.
    EXPECT_TRUE(near(pixel(red, 486, 276), Qt::red));
    EXPECT_TRUE(near(pixel(red, 474, 264), Qt::black));
    EXPECT_TRUE(near(pixel(red, 494, 276), Qt::black));

    // The trail: two faint ghosts towards where the pointer was a frame ago.
    RecordingStudioEffects moving = artwork;
    moving.motionBlur = 1;
    moving.cursorTrail = StudioPoint{0.4, 0.5};
    const QImage trail = draw(moving);
    // The pointer moved 0.1 of 960, or 96 pixels, and 64 is two thirds of the way back. Column 422
    // is the middle of the 12-pixel ghost there, and the limits of 15 and 60 keep it visible but
    // far weaker than the cursor.
    const QColor ghost = pixel(trail, 486 - 64, 276);
    EXPECT_GT(ghost.red(), 15);
    EXPECT_LT(ghost.red(), 60);
    // The trail point is still set, so an equal picture shows that a motion blur of 0 is enough to
    // suppress the ghosts.
    moving.motionBlur = 0;
    EXPECT_TRUE(sameImage(draw(moving), red));
}

TEST(RecordingStudioRendererTest, TheCameraBubbleSitsInItsCornerAndMirrorsTheCamera)
{
    // 960 × 540 with the Studio frame: D = 108 pixels, 23.22 from the edges.
    const QImage screen = solidImage(QSize(960, 540), grey);
    const QImage camera = splitImage(QSize(320, 240), Qt::red, Qt::blue);
    const double d = 108;
    // The margin is 0.043 of the output height, 23.22 pixels. Adding the radius of 54 puts the
    // top-left centre at (77.22, 77.22).
    const double margin = 0.043 * 540;
    struct Case {
        const char* corner;
        QPointF centre; // rows
    };
    // The centres are in image rows, so top corners have the small y. The unknown name "middle"
    // has the same centre as "bottom-left", which is the fallback.
    const Case cases[] = {
        {"top-left", {margin + d / 2, margin + d / 2}},
        {"top-right", {960 - margin - d / 2, margin + d / 2}},
        {"bottom-right", {960 - margin - d / 2, 540 - margin - d / 2}},
        {"bottom-left", {margin + d / 2, 540 - margin - d / 2}},
        {"middle", {margin + d / 2, 540 - margin - d / 2}},
    };
    for (const Case& c : cases) {
        RecordingStudioRenderer renderer(QSize(960, 540));
        const QImage out =
            renderer.image(screen, camera, false, true, QString::fromLatin1(c.corner), Pose::full(), none());
        const int x = int(c.centre.x());
        const int y = int(c.centre.y());
        // Mirrored: the camera's red left shows on the bubble's right.
        EXPECT_TRUE(near(pixel(out, x - 40, y), Qt::blue, 6)) << c.corner;
        EXPECT_TRUE(near(pixel(out, x + 40, y), Qt::red, 6)) << c.corner;
        // The radius is 54, so 51 pixels out is still camera, with a looser tolerance near the
        // rim, and 58 pixels out is not.
        EXPECT_TRUE(near(pixel(out, x - 51, y), Qt::blue, 30)) << c.corner;
        EXPECT_FALSE(near(pixel(out, x - 58, y), Qt::blue, 60)) << c.corner;
        EXPECT_FALSE(near(pixel(out, x, y - 58), Qt::blue, 60)) << c.corner;
    }
    // Without the Studio frame: D = 0.23 × 540 = 124.2, 24 pixels from the edges.
    RecordingStudioRenderer renderer(QSize(960, 540));
    // The centre is at 24 + 62.1 = 86.1 on both axes. Column 31 is about 55 pixels to its left,
    // inside this larger radius, while (20, 20) lies before the margin and shows the screen.
    const QImage out = renderer.image(screen, camera, false, false, QStringLiteral("top-left"), Pose::full(), none());
    EXPECT_TRUE(near(pixel(out, int(24 + 124.2 / 2 - 55), int(24 + 124.2 / 2)), Qt::blue, 30));
    EXPECT_TRUE(near(pixel(out, 20, 20), grey));
}

TEST(RecordingStudioRendererTest, CameraOnlyTakesFillTheOutputOrTheFrameAndDrawNoEffects)
{
    const QImage camera = splitImage(QSize(400, 300), Qt::red, Qt::blue);
    RecordingStudioEffects effects;
    effects.cursor = StudioPoint{0.5, 0.5};
    effects.highlights = {highlight(HighlightKind::spotlight, {{0.1, 0.1}, {0.2, 0.2}}, 0.8)};
    RecordingStudioRenderer renderer(QSize(192, 108));
    // 400 × 300 fills 192 × 108 at 0.48: 12 pixels of each side are cut away.
    const QImage filled =
        renderer.image(camera, camera, true, false, QStringLiteral("top-left"), Pose{{0.2, 0.2}, 2}, effects);
    // The colours are not mirrored here, unlike in the bubble: red stays on the left. The seam
    // between columns 94 and 98 also shows that the zoomed pose is ignored, and the undimmed
    // colours that the spotlight is.
    EXPECT_TRUE(near(pixel(filled, 0, 54), Qt::red));
    EXPECT_TRUE(near(pixel(filled, 191, 54), Qt::blue));
    EXPECT_TRUE(near(pixel(filled, 94, 54), Qt::red));
    EXPECT_TRUE(near(pixel(filled, 98, 54), Qt::blue));
    const QImage framed =
        renderer.image(camera, camera, true, true, QStringLiteral("top-left"), Pose{{0.2, 0.2}, 2}, effects);
    // Fitted whole into a frame 90.72 high, a 4:3 picture would be 120.96 wide and end near
    // columns 35 and 156. Camera colours at 20 and 170 show that it fills the frame instead.
    EXPECT_TRUE(near(pixel(framed, 20, 54), Qt::red));
    EXPECT_TRUE(near(pixel(framed, 94, 54), Qt::red));
    EXPECT_TRUE(near(pixel(framed, 98, 54), Qt::blue));
    EXPECT_TRUE(near(pixel(framed, 170, 54), Qt::blue));
    EXPECT_FALSE(near(pixel(framed, 96, 3), Qt::red, 60)); // the backdrop, no bubble
    EXPECT_FALSE(near(pixel(framed, 96, 3), Qt::blue, 60));
}

TEST(RecordingStudioRendererTest, TheMotionSmearKeepsAStillPictureAndOnlyShowsWhenThePoseMoved)
{
    RecordingStudioRenderer renderer(QSize(192, 108));
    const Pose pose{{0.5, 0.5}, 1.5};
    QImage stripes = solidImage(QSize(192, 108), Qt::black);
    {
        QPainter painter(&stripes);
        // Stripes 8 pixels wide give many vertical edges, so that a sideways smear changes the
        // picture clearly.
        for (int x = 0; x < 192; x += 16)
            painter.fillRect(x, 0, 8, 108, Qt::white);
    }
    RecordingStudioEffects still;
    const QImage sharp = plain(renderer, stripes, still, pose);
    // A previous pose equal to the current one must take the same path as none at all, down to
    // identical pixels.
    still.previousPose = pose;
    EXPECT_TRUE(sameImage(plain(renderer, stripes, still, pose), sharp));
    RecordingStudioEffects moving;
    // The step of 0.1 is 0.1 × 192 × 1.5 = 28.8 output pixels, more than a whole stripe period.
    // Motion blur is left at its default here.
    moving.previousPose = Pose{{0.4, 0.5}, 1.5};
    EXPECT_FALSE(sameImage(plain(renderer, stripes, moving, pose), sharp, 10));
    // A camera that moved less than a pixel over the frame (a slow pan's step) leaves the
    // picture sharp; a pixel's move smears it.
    RecordingStudioEffects creeping;
    // Dividing by the output width and the zoom turns output pixels into a fraction of the frame:
    // this step is 0.9 pixels and the next one 4.
    creeping.previousPose = Pose{{0.5 + 0.9 / 192 / 1.5, 0.5}, 1.5};
    EXPECT_TRUE(sameImage(plain(renderer, stripes, creeping, pose), sharp));
    creeping.previousPose = Pose{{0.5 + 4.0 / 192 / 1.5, 0.5}, 1.5};
    EXPECT_FALSE(sameImage(plain(renderer, stripes, creeping, pose), sharp));
    moving.motionBlur = 0;
    EXPECT_TRUE(sameImage(plain(renderer, stripes, moving, pose), sharp));
    // A flat picture smeared keeps its brightness: the weights sum to one.
    moving.motionBlur = 5;
    // Smearing a uniform picture can change its level just through wrong weights or samples that
    // miss the picture. The probe near the corner looks for the latter, and its message includes
    // alpha to tell transparent from dark.
    const QImage flat = plain(renderer, solidImage(QSize(192, 108), grey), moving, pose);
    EXPECT_TRUE(near(pixel(flat, 96, 54), grey, 3)) << pixel(flat, 96, 54).name().toStdString();
    EXPECT_TRUE(near(pixel(flat, 2, 2), grey, 3)) << pixel(flat, 2, 2).name(QColor::HexArgb).toStdString();
}

TEST(RecordingStudioRendererTest, BadSizesAndValuesDrawNothingAndNeverCrash)
{
    // An output without pixels gives a null image, while a null source, checked at the end of this
    // test, still gives a picture of the full output size.
    RecordingStudioRenderer empty(QSize(0, 0));
    EXPECT_TRUE(
        empty.image(solidImage(QSize(8, 8), grey), std::nullopt, false, true, {}, Pose::full(), none()).isNull());
    RecordingStudioRenderer renderer(QSize(64, 36));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    RecordingStudioEffects effects;
    // These coordinates are finite, so a check for NaN and infinity alone lets them through,
    // although they are far beyond what an int pixel position can hold.
    effects.cursor = StudioPoint{1e300, -1e300};
    effects.cursorTrail = StudioPoint{inf, 0};
    effects.cursorArtwork = RecordingStudioEffects::CursorArtwork{QImage(), {0, 0}, {nan, nan}};
    effects.clicks = {{{nan, 0.5}, 0.1}, {{1e300, 1e300}, 0.1}};
    effects.highlights = {highlight(HighlightKind::blur, {{0, 0}, {-1, 1}}, 1),
                          highlight(HighlightKind::selection, {{0.5, 0.5}, {inf, 1}}, 1),
                          highlight(HighlightKind::spotlight, {{0, 0}, {1e300, 1e300}}, 1e300)};
    effects.previousPose = Pose{{nan, 0.5}, inf};
    // Every pose meets all the bad effects at once, along with a 1 × 1 camera and a very wide
    // screen. The size is the one thing asserted; otherwise the loop just has to finish.
    for (const Pose& pose : {Pose::full(), Pose{{nan, nan}, nan}, Pose{{0.5, 0.5}, -3}}) {
        const QImage out = renderer.image(solidImage(QSize(100, 30), grey), solidImage(QSize(1, 1), Qt::red), false,
                                          true, QStringLiteral("top-right"), pose, effects);
        EXPECT_EQ(out.size(), QSize(64, 36));
    }
    EXPECT_EQ(renderer.image(QImage(), std::nullopt, false, false, {}, Pose::full(), none()).size(), QSize(64, 36));
}

TEST(RecordingStudioRendererTest, ThePlainPictureMatchesAnAreaScaleOfTheSameFrame)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    const QString frame = dir.filePath(QStringLiteral("frame.bgra"));
    const QString scaled = dir.filePath(QStringLiteral("scaled.bgra"));
    // Returns false if ffmpeg does not start, exceeds 60 seconds or exits with an error code, so
    // the ASSERT around each call stops the test before it reads incomplete files.
    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        process.start(ffmpeg,
                      QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(run({"-f", "lavfi", "-i", "testsrc2=size=2494x1620:rate=1", "-frames:v", "1", "-f", "rawvideo",
                     "-pix_fmt", "bgra", frame}));
    // Raw video has no header, so the pixel format and size of the first command must be repeated
    // here exactly.
    ASSERT_TRUE(run({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "2494x1620", "-i", frame, "-vf",
                     "scale=1662:1080:flags=area", "-f", "rawvideo", "-pix_fmt", "bgra", scaled}));
    QFile in(frame);
    QFile reference(scaled);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && reference.open(QIODevice::ReadOnly));
    const QByteArray source = in.readAll();
    const QByteArray expected = reference.readAll();
    // The comparison below indexes these bytes directly, four per pixel and without row padding,
    // so a short file has to stop the test here.
    ASSERT_EQ(expected.size(), 1662 * 1080 * 4);
    // QImage wraps this buffer without copying it, so source must outlive screen. Format_RGB32
    // matches the BGRA byte order on little-endian machines.
    const QImage screen(reinterpret_cast<const uchar*>(source.constData()), 2494, 1620, 2494 * 4, QImage::Format_RGB32);

    RecordingStudioRenderer renderer(QSize(1662, 1080));
    const QImage out = plain(renderer, screen, none());
    double squares = 0;
    for (int y = 0; y < 1080; ++y) {
        // The output row comes from constScanLine, which respects the image's own stride, while
        // the reference row is computed from its packed width. Alpha is not compared.
        const auto* row = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        const auto* want = reinterpret_cast<const uchar*>(expected.constData()) + qsizetype(y) * 1662 * 4;
        for (int x = 0; x < 1662; ++x) {
            const int db = qBlue(row[x]) - want[x * 4];
            const int dg = qGreen(row[x]) - want[x * 4 + 1];
            const int dr = qRed(row[x]) - want[x * 4 + 2];
            squares += db * db + dg * dg + dr * dr;
        }
    }
    const double mse = squares / (1662.0 * 1080 * 3);
    // The floor on the error avoids a division by zero for identical pictures, which then score
    // about 138 dB. The 40 dB limit allows a mean squared error of about 6.5, or roughly 2.5
    // levels per channel.
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    EXPECT_GT(psnr, 40) << psnr;
}
