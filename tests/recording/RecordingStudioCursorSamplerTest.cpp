/*
 * Checks how a system cursor becomes a snapshot with an identifier and a PNG, and when it is
 * refused or answered from the cache. The cursors are made of evenly filled bitmaps, so size, hot
 * spot and pixel count can be varied one at a time. A sampler remembers its last snapshot and
 * counts its encodes, so the order of sample() calls matters within a test. Where the encoded
 * picture matters, the PNG is decoded again and its size shows which bitmap was used.
 */
#include "recording/capture/RecordingStudioCursorSampler.h"

#include "common/Sha256.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

using namespace velmo;

namespace {

// The default colour is fully opaque, so its premultiplied form has the same channel values.
QImage cursorBitmap(int width, int height, QRgb colour = 0xff102030)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

SystemCursorImage systemCursor(QSizeF size, QPointF hotspot, QList<QImage> bitmaps)
{
    return {size, hotspot, std::move(bitmaps)};
}

} // namespace

TEST(RecordingStudioCursorSamplerTest, TheIdentifierDigestsThePixelsAndTheGeometry)
{
    // Point values always carry a decimal, "24.0" and not "24", while the pixel counts are whole
    // numbers. This text is part of the digest, so changing its format changes the identifiers.
    EXPECT_EQ(RecordingStudioCursorSampler::geometryText(QSizeF(24, 24), QPointF(4, 4), 48, 48),
              QStringLiteral("24.0,24.0,4.0,4.0,48,48"));
    EXPECT_EQ(RecordingStudioCursorSampler::geometryText(QSizeF(17.5, 0.1), QPointF(0, 3.25), 35, 1),
              QStringLiteral("17.5,0.1,0.0,3.25,35,1"));

    const QImage pixels = cursorBitmap(48, 48);
    RecordingStudioCursorSampler sampler;
    const auto snapshot = sampler.sample(systemCursor(QSizeF(24, 24), QPointF(4, 4), {pixels}));
    ASSERT_TRUE(snapshot);
    // Rebuilds the digest by hand: the raw pixels first, 48 × 48 × 4 = 9216 bytes, then the
    // geometry text. Rows of 32-bit pixels have no padding, so no stray bytes are hashed.
    QByteArray hashed(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    hashed += "24.0,24.0,4.0,4.0,48,48";
    EXPECT_EQ(snapshot->id, sha256Hex(hashed));
    EXPECT_EQ(snapshot->size, QSizeF(24, 24));
    EXPECT_EQ(snapshot->hotspot, QPointF(4, 4));
    // QBuffer wants a non-const pointer, but the reader only reads from it.
    QBuffer png(const_cast<QByteArray*>(&snapshot->png));
    EXPECT_EQ(QImageReader(&png, "png").read().size(), QSize(48, 48));

    // The same pixels with another hot spot are another shape.
    const auto moved = sampler.sample(systemCursor(QSizeF(24, 24), QPointF(5, 4), {pixels}));
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->id, snapshot->id);
}

TEST(RecordingStudioCursorSamplerTest, EncodesAShapeOnlyWhenItDiffersFromTheLastOne)
{
    RecordingStudioCursorSampler sampler;
    const auto arrow = systemCursor(QSizeF(16, 16), QPointF(0, 0), {cursorBitmap(16, 16)});
    const auto beam = systemCursor(QSizeF(16, 16), QPointF(8, 8), {cursorBitmap(16, 16, 0xff000000)});
    const auto first = sampler.sample(arrow);
    // The whole snapshot is compared, so a repeated shape yields the same PNG as well.
    EXPECT_EQ(sampler.sample(arrow), first);
    EXPECT_EQ(sampler.encodes(), 1);
    const auto second = sampler.sample(beam);
    ASSERT_TRUE(second);
    EXPECT_EQ(sampler.sample(arrow)->id, first->id) << "the same shape keeps its identifier";
    // The beam pushed the arrow out, so arrow, beam, arrow takes three encodes. The identifier
    // still matches because it is derived from the content alone.
    EXPECT_EQ(sampler.encodes(), 3) << "one snapshot is cached";
}

TEST(RecordingStudioCursorSamplerTest, RefusesShapesOutsideTheLimits)
{
    struct Case {
        const char* name;
        std::optional<SystemCursorImage> cursor;
        std::optional<QSize> chosen; // the bitmap the PNG is made of
    };
    const double nan = std::nan("");
    // Limits are inclusive: 256 points pass and 257 do not, and a hot spot at 16 on a 16-point
    // cursor passes while 16.5 does not. A bitmap with a side of 513 is skipped, not fatal, as
    // long as another fits. Among those that fit the area decides: 64 × 64 = 4096 beats 60 × 60 =
    // 3600, and 64 × 16 ties with 16 × 64, so the first one wins.
    const Case cases[] = {
        {"no cursor", std::nullopt, std::nullopt},
        {"257 points wide", systemCursor(QSizeF(257, 16), QPointF(0, 0), {cursorBitmap(16, 16)}), std::nullopt},
        {"256 points wide", systemCursor(QSizeF(256, 16), QPointF(0, 0), {cursorBitmap(16, 16)}), QSize(16, 16)},
        {"no height", systemCursor(QSizeF(16, 0), QPointF(0, 0), {cursorBitmap(16, 16)}), std::nullopt},
        {"hot spot outside", systemCursor(QSizeF(16, 16), QPointF(16.5, 0), {cursorBitmap(16, 16)}), std::nullopt},
        {"hot spot on the edge", systemCursor(QSizeF(16, 16), QPointF(16, 16), {cursorBitmap(16, 16)}), QSize(16, 16)},
        {"negative hot spot", systemCursor(QSizeF(16, 16), QPointF(0, -1), {cursorBitmap(16, 16)}), std::nullopt},
        {"not finite", systemCursor(QSizeF(nan, 16), QPointF(0, 0), {cursorBitmap(16, 16)}), std::nullopt},
        {"no bitmap", systemCursor(QSizeF(16, 16), QPointF(0, 0), {}), std::nullopt},
        {"513 pixels passed over for a smaller one",
         systemCursor(QSizeF(32, 32), QPointF(0, 0), {cursorBitmap(513, 16), cursorBitmap(32, 32)}), QSize(32, 32)},
        {"only 513 pixels", systemCursor(QSizeF(32, 32), QPointF(0, 0), {cursorBitmap(16, 513)}), std::nullopt},
        {"the most pixels",
         systemCursor(QSizeF(32, 32), QPointF(0, 0),
                      {cursorBitmap(32, 32), cursorBitmap(64, 64), cursorBitmap(60, 60)}),
         QSize(64, 64)},
        {"the earlier of equals",
         systemCursor(QSizeF(32, 32), QPointF(0, 0), {cursorBitmap(64, 16), cursorBitmap(16, 64)}), QSize(64, 16)},
    };
    for (const auto& c : cases) {
        // A new sampler for each row, so no snapshot from an earlier row can answer.
        RecordingStudioCursorSampler sampler;
        const auto snapshot = sampler.sample(c.cursor);
        ASSERT_EQ(snapshot.has_value(), c.chosen.has_value()) << c.name;
        if (snapshot) {
            QBuffer png(const_cast<QByteArray*>(&snapshot->png));
            EXPECT_EQ(QImageReader(&png, "png").read().size(), *c.chosen) << c.name;
        }
    }
}

TEST(RecordingStudioCursorSamplerTest, APngOverTheLimitIsRefusedAndTheCacheKept)
{
    RecordingStudioCursorSampler sampler;
    const auto small = sampler.sample(systemCursor(QSizeF(16, 16), QPointF(0, 0), {cursorBitmap(16, 16)}));
    ASSERT_TRUE(small);
    // Noise compresses badly: 512 × 512 pixels of it make a PNG of about a megabyte.
    QImage noise(512, 512, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed gives the same noise, and so the same PNG size, in each run. The multiplication
    // wraps around, which is well defined for unsigned numbers.
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // Takes the upper 24 bits as colour, since the low bits of such a generator repeat
            // after short periods and would compress better. Full alpha keeps the pixel valid as
            // premultiplied, where no channel may exceed alpha.
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    // 256 points and 512 pixels are both still allowed, so only the size of the PNG can be the
    // reason for this refusal.
    EXPECT_FALSE(sampler.sample(systemCursor(QSizeF(256, 256), QPointF(0, 0), {noise})));
    EXPECT_EQ(sampler.cached(), small);
    // The refused picture does not count as an encode, and the earlier snapshot stays cached.
    EXPECT_EQ(sampler.encodes(), 1);
}
