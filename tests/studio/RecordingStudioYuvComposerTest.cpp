/*
 * Composes frames straight in 4:2:0 planes and holds them against two references: the project
 * renderer's BGRA drawing, compared by signal-to-noise ratio, and a fresh composer's output,
 * compared sample for sample. `screenPicture` makes the source planes, and `bgra` turns planes
 * back into an image for the renderer and the ratio. A composer works on a renderer made from the
 * fixture's six-second project. One that is called again may reuse earlier work, so the later
 * tests make their reference with a new renderer and composer.
 */
#include "studio/RecordingStudioYuvComposer.h"
#include "StudioSamples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace velmo;
using namespace velmo::test;

namespace {

using Picture = RecordingStudioYuvComposer::Picture;

// `screenPicture` has parameters of the same names, so its defaults must say `::width` and
// `::height`; a plain `width` there would name the parameter itself.
constexpr int width = 320;
constexpr int height = 180;

// A screen-like picture with sharp edges, text-like strokes and colour, as 4:2:0 planes.
Picture screenPicture(int width = ::width, int height = ::height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xf3, 0xf4, 0xf6));
    {
        // The block ends the painter before the pixels are read for conversion.
        QPainter painter(&image);
        painter.fillRect(0, 0, width, 20, QColor(0x2b, 0x4c, 0x7e));
        painter.fillRect(0, 20, 60, height - 20, QColor(0xe1, 0xe6, 0xef));
        painter.fillRect(200, 120, 90, 40, QColor(0xd9, 0x53, 0x4f));
        // Lines of "letters": thin dark strokes of varied widths, one or two pixels apart.
        for (int line = 0; line < 6; ++line)
            for (int x = 70, k = line; x < 190; x += 2 + k % 3, ++k)
                painter.fillRect(x, 32 + 20 * line, 1 + k % 2, 6 + k % 5, QColor(0x20, 0x21, 0x24));
    }
    Picture picture(width, height);
    Bt709Conversion::bgraToYuv420(image.constBits(), int(image.bytesPerLine()), width, height, picture.planes());
    return picture;
}

QImage bgra(const Picture& picture)
{
    QImage image(picture.width(), picture.height(), QImage::Format_ARGB32_Premultiplied);
    Bt709Conversion::yuv420ToBgra(picture.constPlanes(), picture.width(), picture.height(),
                                  Bt709Conversion::Matrix::bt709, false, image.bits(), int(image.bytesPerLine()));
    return image;
}

double psnr(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            if (x % 4 != 3)
                sum += (p[x] - q[x]) * (p[x] - q[x]);
    }
    const double mse = sum / (double(a.width()) * a.height() * 3);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Where two pictures differ: each plane's differing samples, the first of them and the
// largest difference; empty when they are the same.
std::string differences(const Picture& a, const Picture& b)
{
    const Bt709Conversion::ConstPlanes p = a.constPlanes();
    const Bt709Conversion::ConstPlanes q = b.constPlanes();
    struct Plane {
        const char* name;
        const std::uint8_t* a;
        const std::uint8_t* b;
        // One stride, taken from the first picture, steps through both, so they must have the same
        // size and layout.
        int stride;
        int width;
        int height;
    };
    const Plane planes[] = {{"Y", p.y, q.y, p.yStride, a.width(), a.height()},
                            {"U", p.u, q.u, p.uStride, a.width() / 2, a.height() / 2},
                            {"V", p.v, q.v, p.vStride, a.width() / 2, a.height() / 2}};
    std::string all;
    for (const Plane& plane : planes) {
        int count = 0;
        int largest = 0;
        std::string first;
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x) {
                const int d = std::abs(plane.a[y * plane.stride + x] - plane.b[y * plane.stride + x]);
                if (d == 0)
                    continue;
                if (count++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
                largest = std::max(largest, d);
            }
        // A plane's entry reads like "Y: 12 samples from 90,40, up to 5; ", where the position is
        // the first difference in row order, in the plane's own coordinates.
        if (count)
            all += std::string(plane.name) + ": " + std::to_string(count) + " samples from " + first + ", up to "
                   + std::to_string(largest) + "; ";
    }
    return all;
}

class RecordingStudioYuvComposerTest : public ::testing::Test {
protected:
    // A 6 s take: the pointer wandering, a click at 2 s under a zoom from 1 s to 3 s, and a
    // spotlight from 4.5 s to 5.5 s.
    RecordingStudioProject project(bool motionBlur)
    {
        const QString folder = dir.filePath(QStringLiteral("take.studio"));
        QDir().mkpath(folder);
        RecordingStudioProject p = studioProject(folder, 6);
        p.width = width;
        p.height = height;
        p.effectsAppliedAfterRecording = false; // the default arrow
        p.style.frame = false;
        p.style.autoZoom = false;
        p.style.smoothCursor = false;
        p.style.motionBlur = motionBlur;
        // 181 positions, one every thirtieth of a second from 0 to 6 s. Both coordinates stay
        // between 0.2 and 0.8; at 0.5 s, i = 15 gives about (0.70, 0.75).
        for (int i = 0; i <= 180; ++i)
            p.events.push_back(
                studioEvent(RecordingStudioEvent::Kind::cursor, i / 30.0,
                            StudioPoint{0.5 + 0.3 * std::sin(i / 20.0), 0.5 + 0.3 * std::cos(i / 27.0)}));
        p.events.push_back(click(2.0, {0.6, 0.4}));
        p.zooms.push_back(zoomRegion(1.0, 3.0, 0.6, 0.4, 2.0));
        p.highlights.push_back(highlightRegion(4.5, 5.5, 0.3, 0.3, 0.3, 0.3));
        return p;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RecordingStudioYuvComposerTest, FramesComposedInYuvAreTheRenderersOwn)
{
    const Picture source = screenPicture();
    // The renderer starts from the converted planes and not from the picture as painted, so what
    // halving the chroma loses is the same on both sides and isn't counted against the composer.
    const QImage sourceImage = bgra(source);
    struct Case {
        const char* what;
        double time;
        bool motionBlur;
        bool studioFrame;
        bool camera;
        // Against the renderer's frame, in dB: scaling in YUV differs from scaling in BGRA by
        // rounding alone, and a picture without its pointer would be at about 43 dB.
        double leastPsnr;
    };
    // The times follow the fixture's timeline: 0.5 s is before the zoom, 1.3 s early in it, 2.2 s
    // just after the click and 5.0 s in the spotlight. Cases that scale the picture get a lower
    // bound than the first two.
    const Case cases[] = {
        {"the whole picture with the pointer", 0.5, false, false, false, 60},
        {"the pointer and its trail", 0.5, true, false, false, 60},
        {"easing into the zoom", 1.3, false, false, false, 40},
        {"easing into the zoom with the smear", 1.3, true, false, false, 40},
        {"inside the zoom with a ripple", 2.2, false, false, false, 40},
        {"under a spotlight", 5.0, false, false, false, 45},
        {"the whole picture in the Studio frame", 0.5, true, true, false, 39},
        {"easing into the zoom with the smear in the Studio frame", 1.3, true, true, false, 38},
        {"the camera's bubble over the picture", 0.5, false, false, true, 45},
        {"the camera's bubble over the Studio frame", 1.3, true, true, true, 38},
    };
    // A face-like camera picture, wider than high, with an edge the mirroring shows.
    QImage face(160, 120, QImage::Format_RGB32);
    face.fill(QColor(0x8a, 0x6f, 0x5c));
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xe8, 0xc4, 0xa8));
        painter.drawEllipse(QRectF(45, 15, 70, 90));
        painter.fillRect(0, 0, 50, 120, QColor(0x30, 0x5a, 0x8c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStudioProject p = project(c.motionBlur);
        p.style.frame = c.studioFrame;
        RecordingStudioProjectRenderer renderer(p);
        RecordingStudioYuvComposer composer(renderer);
        Picture out(width, height);
        const std::optional<QImage> camera = c.camera ? std::optional(face) : std::nullopt;
        ASSERT_TRUE(composer.compose(source.constPlanes(), out, c.time, camera));
        // A second renderer, so that nothing the composer left behind in its own can reach the
        // expected frame.
        RecordingStudioProjectRenderer drawn(p);
        const QImage expected = drawn.image(sourceImage, camera, c.time);
        EXPECT_GT(psnr(bgra(out), expected), c.leastPsnr);
        if (c.camera) {
            // The bubble is there: without it the frame would be far from the renderer's.
            const QImage without = drawn.image(sourceImage, std::nullopt, c.time);
            // The bound has to tell the two apart: where a case needs more than 45 dB, the frame
            // without its bubble must stay under 35.
            EXPECT_LT(psnr(without, expected), c.leastPsnr - 10);
        }
    }
}

TEST_F(RecordingStudioYuvComposerTest, WhatNothingIsDrawnOnKeepsEverySourceValue)
{
    const Picture source = screenPicture();
    RecordingStudioProjectRenderer renderer(project(false));
    RecordingStudioYuvComposer composer(renderer);
    Picture out(width, height);
    ASSERT_TRUE(composer.compose(source.constPlanes(), out, 0.5));
    // Only the pointer's pixels changed, and they did.
    const RecordingStudioRenderer& frames = renderer.frameRenderer();
    const QSizeF extent(width, height);
    // The rectangle that effects can touch at this time. At 0.5 s the zoom, the click and the
    // spotlight are still to come, which leaves the pointer.
    const auto reach =
        frames.effectsReach(extent, frames.shot(extent, false, renderer.pose(0.5)), renderer.effects(0.5));
    ASSERT_TRUE(reach);
    const auto in = source.constPlanes();
    const auto got = out.constPlanes();
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (in.y[y * in.yStride + x] == got.y[y * got.yStride + x])
                continue;
            ++changed;
            EXPECT_TRUE(reach->adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
        }
    // A composer that drew nothing at all would pass the loop above.
    EXPECT_GT(changed, 0);
    // One chroma sample covers 2 × 2 pixels, so sample (10, 5) is looked up as pixel (20, 10), and
    // the margin is two pixels instead of one. ASSERT ends the test at the first wrong sample,
    // where 14,400 a plane could otherwise be reported.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x)
            if (!reach->adjusted(-2, -2, 2, 2).contains(2 * x, 2 * y)) {
                ASSERT_EQ(in.u[y * in.uStride + x], got.u[y * got.uStride + x]);
                ASSERT_EQ(in.v[y * in.vStride + x], got.v[y * got.vStride + x]);
            }
}

TEST_F(RecordingStudioYuvComposerTest, OnlyScreenTakesAtTheirOwnSizeAreComposedInYuv)
{
    RecordingStudioProject p = project(false);
    const QSize size(width, height);
    // The two sizes must be equal: half the size is refused, and so are two extra columns. Equal
    // sizes in turn don't help once `cameraOnly` is set.
    EXPECT_TRUE(RecordingStudioYuvComposer::suits(p, size, size));
    EXPECT_FALSE(RecordingStudioYuvComposer::suits(p, size, size / 2));
    EXPECT_FALSE(RecordingStudioYuvComposer::suits(p, QSize(width + 2, height), size));
    p.cameraOnly = true;
    EXPECT_FALSE(RecordingStudioYuvComposer::suits(p, size, size));
}

TEST_F(RecordingStudioYuvComposerTest, AFrameMadeAgainWhereItsSourceChangedIsTheFrameMadeWhole)
{
    // The next picture of the screen: a window moved over a band of rows.
    const Picture before = screenPicture();
    Picture after = screenPicture();
    const Bt709Conversion::Planes changed = after.planes();
    // `memset` takes the value before the count, so 80 columns from 100 on get luma 40. The chroma
    // loop covers the same area at half scale: 40 columns from 50 on, in rows 30 to 44.
    for (int y = 60; y < 90; ++y)
        std::memset(changed.y + y * changed.yStride + 100, 40, 80);
    for (int y = 30; y < 45; ++y) {
        std::memset(changed.u + y * changed.uStride + 50, 90, 40);
        std::memset(changed.v + y * changed.vStride + 50, 170, 40);
    }
    // Copies the rows without the padding a stride may add, since those bytes aren't part of the
    // picture. At 320 × 180 that makes 320 × 180 × 3 / 2 = 86,400 bytes.
    const auto bytes = [](const Picture& picture) {
        const Bt709Conversion::ConstPlanes p = picture.constPlanes();
        std::vector<std::uint8_t> all;
        for (int y = 0; y < picture.height(); ++y)
            all.insert(all.end(), p.y + y * p.yStride, p.y + y * p.yStride + picture.width());
        for (int y = 0; y < picture.height() / 2; ++y) {
            all.insert(all.end(), p.u + y * p.uStride, p.u + y * p.uStride + picture.width() / 2);
            all.insert(all.end(), p.v + y * p.vStride, p.v + y * p.vStride + picture.width() / 2);
        }
        return all;
    };
    struct Case {
        const char* what;
        double time;
        bool studioFrame;
    };
    const Case cases[] = {
        {"inside the zoom", 2.2, false},
        {"the whole picture in the Studio frame", 0.5, true},
        {"inside the zoom in the Studio frame", 2.2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStudioProject p = project(false);
        p.style.frame = c.studioFrame;
        RecordingStudioProjectRenderer renderer(p);
        RecordingStudioYuvComposer composer(renderer);
        Picture first(width, height);
        ASSERT_TRUE(composer.compose(before.constPlanes(), first, c.time));
        Picture next(width, height);
        // The same composer gets the changed source for the same moment, so whatever it kept from
        // `first` must not show where the source is now different.
        ASSERT_TRUE(composer.compose(after.constPlanes(), next, c.time));
        RecordingStudioProjectRenderer fresh(p);
        RecordingStudioYuvComposer whole(fresh);
        Picture expected(width, height);
        ASSERT_TRUE(whole.compose(after.constPlanes(), expected, c.time));
        EXPECT_EQ(bytes(next), bytes(expected));
        // Guards against a change that never reaches the frame, with which the comparison above
        // would prove little.
        EXPECT_NE(bytes(next), bytes(first));
    }
}

TEST_F(RecordingStudioYuvComposerTest, PicturesComposedInARowAreEachTheFrameMadeWhole)
{
    // A screen that changes in a band from picture to picture, as a take's do, while the
    // zoom eases in and out: each picture in a row reuses what the last one placed, and must
    // be the picture a composer that never saw the ones before makes of it. At 4:3 the Studio
    // frame's screen area starts and ends between chroma samples.
    constexpr int tall = 240;
    const auto screenAt = [](int k) {
        Picture picture = screenPicture(width, tall);
        const Bt709Conversion::Planes p = picture.planes();
        // The band moves down 7 rows a picture and wraps: it starts at row 47 for k = 1, 138 for
        // 14 and 45 for 15, and never goes past row 150 of 240. For an odd start the halving below
        // rounds down, so the chroma begins one row above the luma.
        const int top = 40 + (k * 7) % 100;
        for (int y = top; y < top + 12; ++y)
            std::memset(p.y + y * p.yStride + 90, std::uint8_t(30 + 5 * (k % 20)), 100);
        for (int y = top / 2; y < top / 2 + 6; ++y) {
            std::memset(p.u + y * p.uStride + 45, std::uint8_t(100 + k % 30), 50);
            std::memset(p.v + y * p.vStride + 45, std::uint8_t(150 - k % 30), 50);
        }
        return picture;
    };
    QImage face(160, 120, QImage::Format_RGB32);
    face.fill(QColor(0x8a, 0x6f, 0x5c));
    struct Case {
        const char* what;
        double from;
        double to;
        bool motionBlur;
        bool studioFrame;
        bool camera;
        bool stillScreen;
    };
    // The zoom lasts from 1 to 3 s, so 0.8 to 3.4 s takes in both its ends, in about 39 pictures a
    // fifteenth of a second apart. The last case starts just before the click at 2 s and runs past
    // the spotlight's end at 5.5 s.
    const Case cases[] = {
        {"a zoom in and out", 0.8, 3.4, false, false, false, false},
        {"a zoom in and out with the smear", 0.8, 3.4, true, false, false, false},
        {"a zoom with the smear over a still screen", 0.8, 3.4, true, false, false, true},
        {"a zoom with the smear in the Studio frame", 0.8, 3.4, true, true, false, false},
        {"a zoom with the smear in the Studio frame over a still screen", 0.8, 3.4, true, true, false, true},
        {"the smear, the frame and the camera's bubble", 0.8, 3.4, true, true, true, false},
        {"a ripple and a spotlight in the Studio frame", 1.9, 5.6, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingStudioProject p = project(c.motionBlur);
        p.height = tall;
        p.style.frame = c.studioFrame;
        const std::optional<QImage> camera = c.camera ? std::optional(face) : std::nullopt;
        // Made once, outside the loop, so that the composer can carry what it kept from one
        // picture to the next. The pair made inside the loop is new for each picture and has
        // nothing to carry.
        RecordingStudioProjectRenderer renderer(p);
        RecordingStudioYuvComposer inRow(renderer);
        int k = 0;
        for (double time = c.from; time < c.to; time += 1 / 15.0, ++k) {
            SCOPED_TRACE(time);
            // Picture 0 throughout keeps the screen still, so that what changes between frames
            // comes from the zoom, the pointer and the effects.
            const Picture source = screenAt(c.stillScreen ? 0 : k);
            Picture next(width, tall);
            const bool shown = inRow.compose(source.constPlanes(), next, time, camera);
            RecordingStudioProjectRenderer fresh(p);
            RecordingStudioYuvComposer whole(fresh);
            Picture expected(width, tall);
            // `compose` may decline a picture. Both composers must then decline alike, and the two
            // outputs are left uncompared.
            ASSERT_EQ(whole.compose(source.constPlanes(), expected, time, camera), shown);
            if (shown) {
                ASSERT_EQ(differences(next, expected), "");
            }
        }
    }
}
