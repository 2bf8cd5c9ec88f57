/*
 * Checks the conversion between planar YUV 4:2:0 and BGRA on pictures small enough to compare
 * pixel by pixel. Flat colours of known value go to BGRA, a random picture goes to BGRA and back,
 * and a drawn-on picture is converted back over its source. Picture owns the three planes and
 * hands out pointers into them, so it has to outlive the calls that use them.
 */
#include "media/Bt709Conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace velmo;

namespace {

// A YUV 4:2:0 picture in three planes of their own.
struct Picture {
    // Width and height stand before the planes because members are initialised in the order they
    // are declared, and the sizes of u and v are computed from these two.
    int width;
    int height;
    std::vector<std::uint8_t> y;
    std::vector<std::uint8_t> u;
    std::vector<std::uint8_t> v;

    Picture(int w, int h)
        : width(w), height(h), y(size_t(w * h)), u(size_t(chromaWidth() * chromaHeight())),
          v(size_t(chromaWidth() * chromaHeight()))
    {
    }
    // Rounds up, so that an odd last column still gets a chroma sample: a width of 11 gives 6,
    // where plain halving would give 5.
    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    Bt709Conversion::Planes planes() { return {y.data(), u.data(), v.data(), width, chromaWidth(), chromaWidth()}; }
    Bt709Conversion::ConstPlanes constPlanes() const
    {
        return {y.data(), u.data(), v.data(), width, chromaWidth(), chromaWidth()};
    }
};

} // namespace

TEST(MoviePictureConversion, EachMatrixAndRangeGivesTheColoursItStandsFor)
{
    struct Case {
        const char* name;
        Bt709Conversion::Matrix matrix;
        bool fullRange;
        std::uint8_t y, u, v;
        int r, g, b;
    };
    using M = Bt709Conversion::Matrix;
    // The bytes follow from the matrix weights. For 709 red, Y = 16 + 219 × 0.2126 ≈ 63, Cb = 128
    // − 224 × 0.2126 / (2 × 0.9278) ≈ 102 and Cr = 128 + 112 = 240. In full range the same red has
    // Y = 255 × 0.2126 ≈ 54, and its Cr of 255.5 is held at 255.
    const Case cases[] = {
        {"709 red", M::bt709, false, 63, 102, 240, 255, 0, 0},
        {"709 green", M::bt709, false, 173, 42, 26, 0, 255, 0},
        {"709 blue", M::bt709, false, 32, 240, 118, 0, 0, 255},
        {"709 white", M::bt709, false, 235, 128, 128, 255, 255, 255},
        {"709 black", M::bt709, false, 16, 128, 128, 0, 0, 0},
        {"601 red", M::bt601, false, 81, 90, 240, 255, 0, 0},
        {"601 green", M::bt601, false, 145, 54, 34, 0, 255, 0},
        {"601 blue", M::bt601, false, 41, 240, 110, 0, 0, 255},
        {"709 full-range grey", M::bt709, true, 128, 128, 128, 128, 128, 128},
        {"709 full-range red", M::bt709, true, 54, 99, 255, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An odd size: the last column and row share their chroma with no neighbour.
        Picture picture(11, 5);
        std::fill(picture.y.begin(), picture.y.end(), c.y);
        std::fill(picture.u.begin(), picture.u.end(), c.u);
        std::fill(picture.v.begin(), picture.v.end(), c.v);
        // Rows start 48 bytes apart while their pixels fill 44, so the 7 set below survives in the
        // padding unless a row is written too far.
        const int stride = 11 * 4 + 4;
        std::vector<std::uint8_t> bgra(size_t(stride * 5), 7);
        Bt709Conversion::yuv420ToBgra(picture.constPlanes(), 11, 5, c.matrix, c.fullRange, bgra.data(), stride);
        for (int row = 0; row < 5; ++row) {
            for (int x = 0; x < 11; ++x) {
                const std::uint8_t* p = bgra.data() + row * stride + 4 * x;
                // Bytes lie in the order blue, green, red, alpha. Colours may be off by 2 because
                // the YUV input is already rounded; alpha must be exact.
                EXPECT_NEAR(p[2], c.r, 2) << x << "," << row;
                EXPECT_NEAR(p[1], c.g, 2) << x << "," << row;
                EXPECT_NEAR(p[0], c.b, 2) << x << "," << row;
                EXPECT_EQ(p[3], 255);
            }
            // The padding past the row is left alone.
            EXPECT_EQ(bgra[size_t(row * stride + 44)], 7);
        }
    }
}

TEST(MoviePictureConversion, APictureReadAndWrittenAgainKeepsItsColour)
{
    // Colours within what RGB can show: each 2 × 2 block one hue, its four pixels of
    // different brightness, as a screen's flat areas and edges between them are.
    for (const int width : {64, 63}) {
        SCOPED_TRACE(width);
        Picture source(width, 34);
        std::srand(7);
        for (int cy = 0; cy < source.chromaHeight(); ++cy)
            for (int cx = 0; cx < source.chromaWidth(); ++cx) {
                // With chroma in 112…143 and luma in 60…179 no channel clips: blue, which swings
                // furthest, runs from about 51 − 34 = 17 to about 190 + 32 = 222.
                source.u[size_t(cy * source.chromaWidth() + cx)] = std::uint8_t(112 + std::rand() % 32);
                source.v[size_t(cy * source.chromaWidth() + cx)] = std::uint8_t(112 + std::rand() % 32);
            }
        for (auto& luma : source.y)
            luma = std::uint8_t(60 + std::rand() % 120);

        const int stride = width * 4;
        std::vector<std::uint8_t> bgra(size_t(stride * source.height));
        Bt709Conversion::yuv420ToBgra(source.constPlanes(), width, source.height, Bt709Conversion::Matrix::bt709,
                                      false, bgra.data(), stride);
        Picture again(width, source.height);
        Bt709Conversion::bgraToYuv420(bgra.data(), stride, width, source.height, again.planes());

        // Counts luma samples that differ at all. Of 64 × 34 = 2176 samples, fewer than 108 may.
        int lumaOff = 0;
        for (size_t i = 0; i < source.y.size(); ++i) {
            EXPECT_LE(std::abs(source.y[i] - again.y[i]), 1) << i;
            lumaOff += source.y[i] != again.y[i];
        }
        for (size_t i = 0; i < source.u.size(); ++i) {
            EXPECT_LE(std::abs(source.u[i] - again.u[i]), 1) << i;
            EXPECT_LE(std::abs(source.v[i] - again.v[i]), 1) << i;
        }
        // Rounding may move a value by one now and then, never most of them.
        EXPECT_LT(lumaOff, int(source.y.size()) / 20);
    }
}

TEST(MoviePictureConversion, WhatADrawingLeftAloneKeepsTheSourcesOwnValues)
{
    // A bright picture with strong chroma, which BGRA cannot hold: a round trip would change
    // it, the blocks nobody drew on must not.
    const int width = 18;
    const int height = 9;
    Picture source(width, height);
    // These bytes ask for red at about 1.48 of full scale, which BGRA clips to 255, so converting
    // back from BGRA alone could not give them again.
    std::fill(source.y.begin(), source.y.end(), 230);
    std::fill(source.u.begin(), source.u.end(), 60);
    std::fill(source.v.begin(), source.v.end(), 200);
    const int stride = width * 4;
    std::vector<std::uint8_t> original(size_t(stride * height));
    Bt709Conversion::yuv420ToBgra(source.constPlanes(), width, height, Bt709Conversion::Matrix::bt709, false,
                                  original.data(), stride);
    // Drawn on: pure red over the pixels (4…7, 2…5), the blocks (2…3, 1…2).
    std::vector<std::uint8_t> drawn = original;
    for (int row = 2; row < 6; ++row)
        for (int x = 4; x < 8; ++x) {
            std::uint8_t* p = drawn.data() + row * stride + 4 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    Picture out(width, height);
    // Takes the drawn picture and the one it started from, both as BGRA, plus the source planes.
    // Where the two BGRA pictures agree, the source's bytes are expected; elsewhere, freshly
    // converted ones.
    Bt709Conversion::bgraToYuv420Over(drawn.data(), stride, width, height, out.planes(), original.data(), stride,
                                      source.constPlanes());
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            const bool red = row >= 2 && row < 6 && x >= 4 && x < 8;
            // Compared exactly, which works because the drawing covers whole 2 × 2 blocks and none
            // mixes red with the background.
            EXPECT_EQ(out.y[size_t(row * width + x)], red ? 63 : 230) << x << "," << row;
        }
    for (int row = 0; row < source.chromaHeight(); ++row)
        for (int x = 0; x < source.chromaWidth(); ++x) {
            const bool red = row >= 1 && row < 3 && x >= 2 && x < 4;
            const size_t at = size_t(row * source.chromaWidth() + x);
            EXPECT_EQ(out.u[at], red ? 102 : 60) << x << "," << row;
            EXPECT_EQ(out.v[at], red ? 240 : 200) << x << "," << row;
        }
}
