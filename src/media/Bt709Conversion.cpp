/*
 * Converts between packed BGRA rows and separate Y, U and V planes in integer arithmetic, holding
 * no state between calls. On the way to YUV, lumaRow and chromaRow work on two picture rows at a
 * time, because those share one row of chroma. The three functions in that direction differ in how
 * they treat pixels that drawing left alone: convert them anyway, take them from a source picture,
 * or leave the output as it is. On the way back, inverse builds one set of weights per picture and
 * pictureRow applies it row by row, with pixel finishing what the vector loop leaves.
 */
#include "Bt709Conversion.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo {

namespace {
namespace bt709 {

// BT.709 from full-range R'G'B' to limited-range Y'CbCr, in 1/65536: Y' over 219 steps,
// Cb and Cr over 224.
constexpr int yR = 11966; // 0.2126 × 219/255
constexpr int yG = 40254; // 0.7152 × 219/255
constexpr int yB = 4064; // 0.0722 × 219/255
// The three weights of each chroma sum to zero (−6596 − 22189 + 28785, and 28785 − 26146 − 2639),
// so a grey pixel gives exactly 128. Changing one weight alone would tint greys.
constexpr int uR = -6596; // −0.2126/1.8556 × 224/255
constexpr int uG = -22189;
constexpr int uB = 28785; // 0.5 × 224/255
constexpr int vR = 28785;
constexpr int vG = -26146; // −0.7152/1.5748 × 224/255
constexpr int vB = -2639;

// The bytes lie in the order B, G, R, A, hence p[2] for red. The 32768 rounds to nearest. The
// weights sum to 56284, so white gives 16 + 219 = 235 and black gives 16.
inline std::uint8_t luma(const std::uint8_t* p)
{
    return std::uint8_t(16 + ((yR * p[2] + yG * p[1] + yB * p[0] + 32768) >> 16));
}

// One row of luma: a loop the compiler turns into vector code.
void lumaRow(const std::uint8_t* __restrict bgra, std::uint8_t* __restrict y, int width)
{
    for (int x = 0; x < width; ++x)
        y[x] = luma(bgra + 4 * x);
}

// One row of chroma from two rows of pixels (the same row twice at an odd last row).
void chromaRow(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom, std::uint8_t* __restrict u,
               std::uint8_t* __restrict v, int width)
{
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const std::uint8_t* a = top + 8 * x;
        const std::uint8_t* b = bottom + 8 * x;
        // Sums of four pixels, 0…1020: the coefficients then carry two more bits.
        const int r = a[2] + a[6] + b[2] + b[6];
        const int g = a[1] + a[5] + b[1] + b[5];
        const int bl = a[0] + a[4] + b[0] + b[4];
        // The shift by 18 is 16 bits of weight plus 2 for the division by four pixels; 1 << 17 is
        // the rounding half. The 128 offset is added before the shift, which keeps the sum
        // positive. Four pure blue pixels (bl = 1020) give 240, the top of the limited range.
        u[x] = std::uint8_t((uR * r + uG * g + uB * bl + (128 << 18) + (1 << 17)) >> 18);
        v[x] = std::uint8_t((vR * r + vG * g + vB * bl + (128 << 18) + (1 << 17)) >> 18);
    }
    // At an odd width the last column has no right-hand neighbour, so it counts twice. The sum
    // still weighs four pixels and the same shift fits.
    if (width % 2) {
        const std::uint8_t* a = top + 8 * pairs;
        const std::uint8_t* b = bottom + 8 * pairs;
        const int r = 2 * (a[2] + b[2]);
        const int g = 2 * (a[1] + b[1]);
        const int bl = 2 * (a[0] + b[0]);
        u[pairs] = std::uint8_t((uR * r + uG * g + uB * bl + (128 << 18) + (1 << 17)) >> 18);
        v[pairs] = std::uint8_t((vR * r + vG * g + vB * bl + (128 << 18) + (1 << 17)) >> 18);
    }
}

// From Y'CbCr to R'G'B', in 1/8192 (so that each weight fits the 16 bits the vector code
// multiplies in): the luma's scale and each chroma's weight per colour.
constexpr int inverseBits = 13;
// The green weights are stored as positive numbers and subtracted where they are used.
struct Inverse {
    std::int16_t y;
    std::int16_t rV;
    std::int16_t gU;
    std::int16_t gV;
    std::int16_t bU;
    std::int16_t yOffset;
};

// kr and kb are the matrix's red and blue luma weights, and green is what remains to 1. The
// largest result, bU for limited-range BT.709, is 2.1124 × 8192 ≈ 17305; one more fractional bit
// would push it past the 32767 an int16 holds.
constexpr Inverse inverse(double kr, double kb, bool fullRange)
{
    const double kg = 1 - kr - kb;
    const double ys = fullRange ? 1.0 : 255.0 / 219.0;
    const double cs = fullRange ? 1.0 : 255.0 / 224.0;
    const auto fixed = [](double v) { return std::int16_t(v * (1 << inverseBits) + 0.5); };
    return {fixed(ys),
            fixed(2 * (1 - kr) * cs),
            fixed(2 * kb * (1 - kb) / kg * cs),
            fixed(2 * kr * (1 - kr) / kg * cs),
            fixed(2 * (1 - kb) * cs),
            std::int16_t(fullRange ? 0 : 16)};
}

// Needed because many Y'CbCr triples lie outside the RGB cube and give values below 0 or above
// 255.
inline std::uint8_t clamped(int v)
{
    return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Expects cu and cv with 128 already taken off, but luma as stored, since the offset to subtract
// depends on the range.
inline void pixel(int luma, int cu, int cv, const Inverse& k, std::uint8_t* out)
{
    // The rounding half is added once here and so reaches all three colours. Limited-range white,
    // 235, gives (9539 × 219 + 4096) >> 13 = 255.
    const int l = k.y * (luma - k.yOffset) + (1 << (inverseBits - 1));
    out[0] = clamped((l + k.bU * cu) >> inverseBits);
    out[1] = clamped((l - k.gU * cu - k.gV * cv) >> inverseBits);
    out[2] = clamped((l + k.rV * cv) >> inverseBits);
    out[3] = 255;
}

// One row of pixels from its luma and chroma rows, eight pixels at a time in SSE2 (which every
// x86-64 processor has), the same arithmetic as `pixel`.
void pictureRow(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* out, int width,
                const Inverse& k)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i yOffset = _mm_set1_epi16(k.yOffset);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i round = _mm_set1_epi32(1 << (inverseBits - 1));
    // Puts two weights into each 32-bit lane, a in the low half, to match the interleaved words
    // _mm_madd_epi16 multiplies and adds. The casts through uint16 keep the sign bits of a
    // negative a out of b's half.
    const auto pairs = [](std::int16_t a, std::int16_t b) {
        return _mm_set1_epi32(int(std::uint32_t(std::uint16_t(a)) | (std::uint32_t(std::uint16_t(b)) << 16)));
    };
    const __m128i red = pairs(k.y, k.rV);
    const __m128i blue = pairs(k.y, k.bU);
    const __m128i greenYU = pairs(k.y, std::int16_t(-k.gU));
    // Green has three terms but a madd takes two, so the V term gets a madd of its own, paired
    // with zero.
    const __m128i greenV = pairs(std::int16_t(-k.gV), 0);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    // Each turn reads eight luma bytes and four bytes of each chroma, and writes 32 bytes. The
    // bound keeps all of these inside the row.
    for (; x + 8 <= width; x += 8) {
        const __m128i l = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero), yOffset);
        std::int32_t u4 = 0;
        std::int32_t v4 = 0;
        std::memcpy(&u4, u + x / 2, 4);
        std::memcpy(&v4, v + x / 2, 4);
        __m128i cu = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero);
        __m128i cv = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero);
        // Doubling each word before subtracting 128 repeats every chroma sample over its two
        // pixels: c0 c0 c1 c1 and so on.
        cu = _mm_sub_epi16(_mm_unpacklo_epi16(cu, cu), half);
        cv = _mm_sub_epi16(_mm_unpacklo_epi16(cv, cv), half);
        // Rounds and shifts as pixel does. The two saturating packs then take the place of
        // clamped, ending in bytes from 0 to 255.
        const auto channel = [&](__m128i lo, __m128i hi) {
            lo = _mm_srai_epi32(_mm_add_epi32(lo, round), inverseBits);
            hi = _mm_srai_epi32(_mm_add_epi32(hi, round), inverseBits);
            const __m128i words = _mm_packs_epi32(lo, hi);
            return _mm_packus_epi16(words, words);
        };
        const __m128i r = channel(_mm_madd_epi16(_mm_unpacklo_epi16(l, cv), red),
                                  _mm_madd_epi16(_mm_unpackhi_epi16(l, cv), red));
        const __m128i b = channel(_mm_madd_epi16(_mm_unpacklo_epi16(l, cu), blue),
                                  _mm_madd_epi16(_mm_unpackhi_epi16(l, cu), blue));
        const __m128i g = channel(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(l, cu), greenYU),
                                                _mm_madd_epi16(_mm_unpacklo_epi16(cv, zero), greenV)),
                                  _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(l, cu), greenYU),
                                                _mm_madd_epi16(_mm_unpackhi_epi16(cv, zero), greenV)));
        // Interleaving bytes and then 16-bit pairs gives B, G, R, 255 for each pixel: the first
        // four pixels in the low half, the next four in the high half.
        const __m128i bg = _mm_unpacklo_epi8(b, g);
        const __m128i ra = _mm_unpacklo_epi8(r, opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi16(bg, ra));
    }
#endif
    // Takes up to seven remaining pixels after the vector loop, or the whole row without SSE2. At
    // width 13 it does pixels 8 to 12.
    for (; x < width; ++x)
        pixel(y[x], u[x / 2] - 128, v[x / 2] - 128, k, out + 4 * x);
}

} // namespace bt709
} // namespace

void Bt709Conversion::bgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, const Planes& out,
                                   int firstRow, int endRow)
{
    using namespace bt709;
    // Rounds an odd start down, so that a row pair is never split: 5 becomes 4. An odd endRow
    // inside the picture still converts its whole pair, so 0 to 3 writes rows 0 to 3, and a piece
    // starting at 3 would write rows 2 and 3 again.
    firstRow = std::max(firstRow & ~1, 0);
    endRow = std::min(endRow, height);
    for (int row = firstRow; row < endRow; row += 2) {
        const std::uint8_t* top = bgra + std::ptrdiff_t(row) * stride;
        const bool pair = row + 1 < height;
        const std::uint8_t* bottom = pair ? top + stride : top;
        lumaRow(top, out.y + std::ptrdiff_t(row) * out.yStride, width);
        if (pair)
            lumaRow(bottom, out.y + std::ptrdiff_t(row + 1) * out.yStride, width);
        chromaRow(top, bottom, out.u + std::ptrdiff_t(row / 2) * out.uStride, out.v + std::ptrdiff_t(row / 2) * out.vStride,
                  width);
    }
}

void Bt709Conversion::yuv420ToBgra(const ConstPlanes& in, int width, int height, Matrix matrix, bool fullRange,
                                   std::uint8_t* bgra, int stride)
{
    using namespace bt709;
    // A matrix other than bt709 gets the BT.601 weights.
    const Inverse k = matrix == Matrix::bt709 ? inverse(0.2126, 0.0722, fullRange) : inverse(0.299, 0.114, fullRange);
    for (int row = 0; row < height; ++row)
        pictureRow(in.y + std::ptrdiff_t(row) * in.yStride, in.u + std::ptrdiff_t(row / 2) * in.uStride,
                   in.v + std::ptrdiff_t(row / 2) * in.vStride, bgra + std::ptrdiff_t(row) * stride, width, k);
}

// Works in three grades: an untouched row pair is copied from source, a touched one is converted
// whole, and then its untouched blocks are put back. `out` must not share memory with source,
// since the conversion overwrites blocks before their source values are read. The comparisons
// include alpha, so a change in alpha alone counts as drawn on.
void Bt709Conversion::bgraToYuv420Over(const std::uint8_t* bgra, int stride, int width, int height, const Planes& out,
                                       const std::uint8_t* original, int originalStride, const ConstPlanes& source)
{
    using namespace bt709;
    const std::size_t rowBytes = std::size_t(width) * 4;
    const int chromaWidth = (width + 1) / 2;
    for (int row = 0; row < height; row += 2) {
        const bool pair = row + 1 < height;
        const std::uint8_t* top = bgra + std::ptrdiff_t(row) * stride;
        const std::uint8_t* bottom = pair ? top + stride : top;
        const std::uint8_t* originalTop = original + std::ptrdiff_t(row) * originalStride;
        const std::uint8_t* originalBottom = pair ? originalTop + originalStride : originalTop;
        std::uint8_t* y0 = out.y + std::ptrdiff_t(row) * out.yStride;
        std::uint8_t* y1 = pair ? y0 + out.yStride : nullptr;
        std::uint8_t* u = out.u + std::ptrdiff_t(row / 2) * out.uStride;
        std::uint8_t* v = out.v + std::ptrdiff_t(row / 2) * out.vStride;
        const std::uint8_t* sy0 = source.y + std::ptrdiff_t(row) * source.yStride;
        const std::uint8_t* sy1 = pair ? sy0 + source.yStride : nullptr;
        const std::uint8_t* su = source.u + std::ptrdiff_t(row / 2) * source.uStride;
        const std::uint8_t* sv = source.v + std::ptrdiff_t(row / 2) * source.vStride;
        // Most rows of most frames are not drawn on at all: copied whole.
        if (std::memcmp(top, originalTop, rowBytes) == 0 && std::memcmp(bottom, originalBottom, rowBytes) == 0) {
            std::memcpy(y0, sy0, std::size_t(width));
            if (pair)
                std::memcpy(y1, sy1, std::size_t(width));
            std::memcpy(u, su, std::size_t(chromaWidth));
            std::memcpy(v, sv, std::size_t(chromaWidth));
            continue;
        }
        lumaRow(top, y0, width);
        if (pair)
            lumaRow(bottom, y1, width);
        chromaRow(top, bottom, u, v, width);
        for (int block = 0; block < chromaWidth; ++block) {
            const std::size_t at = std::size_t(block) * 8;
            // The last block of an odd width is one pixel wide. At width 5, rowBytes is 20 and
            // block 2 starts at byte 16, which leaves 4 bytes to compare and one luma sample to
            // copy.
            const std::size_t bytes = std::min<std::size_t>(8, rowBytes - at);
            if (std::memcmp(top + at, originalTop + at, bytes) != 0
                || std::memcmp(bottom + at, originalBottom + at, bytes) != 0)
                continue;
            const int x = block * 2;
            const int pixels = std::min(2, width - x);
            std::memcpy(y0 + x, sy0 + x, std::size_t(pixels));
            if (pair)
                std::memcpy(y1 + x, sy1 + x, std::size_t(pixels));
            u[block] = su[block];
            v[block] = sv[block];
        }
    }
}

// Here `out` must already hold the picture's values, because skipped blocks are not written. The
// loops stop at whole 2 × 2 blocks, which is why both sizes have to be even.
void Bt709Conversion::bgraToYuv420Changed(const std::uint8_t* bgra, int stride, const std::uint8_t* original,
                                          int originalStride, int width, int height, const Planes& out)
{
    using namespace bt709;
    for (int row = 0; row + 1 < height; row += 2) {
        const std::uint8_t* top = bgra + std::ptrdiff_t(row) * stride;
        const std::uint8_t* bottom = top + stride;
        const std::uint8_t* originalTop = original + std::ptrdiff_t(row) * originalStride;
        const std::uint8_t* originalBottom = originalTop + originalStride;
        std::uint8_t* y0 = out.y + std::ptrdiff_t(row) * out.yStride;
        std::uint8_t* y1 = y0 + out.yStride;
        std::uint8_t* u = out.u + std::ptrdiff_t(row / 2) * out.uStride;
        std::uint8_t* v = out.v + std::ptrdiff_t(row / 2) * out.vStride;
        for (int x = 0; x + 1 < width; x += 2) {
            const std::size_t at = std::size_t(x) * 4;
            if (std::memcmp(top + at, originalTop + at, 8) == 0
                && std::memcmp(bottom + at, originalBottom + at, 8) == 0)
                continue;
            y0[x] = luma(top + at);
            y0[x + 1] = luma(top + at + 4);
            y1[x] = luma(bottom + at);
            y1[x + 1] = luma(bottom + at + 4);
            // A width of 2 makes chromaRow produce exactly one sample of each chroma.
            chromaRow(top + at, bottom + at, u + x / 2, v + x / 2, 2);
        }
    }
}

} // namespace velmo
