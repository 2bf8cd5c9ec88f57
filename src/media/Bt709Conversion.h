#pragma once

#include <cstdint>

namespace velmo {

// Between YUV 4:2:0 pictures and BGRA ones (Qt's ARGB32 in memory), a pair of conversions
// that undo each other: a picture read and written again without a change keeps its colour.
// - To BGRA: each chroma sample is repeated over the 2 × 2 pixels it covers, in the picture's
//   own matrix (BT.709 or BT.601) and range, rounded once.
// - From BGRA (alpha ignored: a premultiplied pixel counts as drawn over black) to BT.709
//   limited range, the colour every movie we write leaves in: each chroma sample is the mean
//   of the colours of its 2 × 2 pixels, so the chroma a picture came with comes back as it
//   was, not blurred by a wider filter.
struct Bt709Conversion {
    struct Planes {
        std::uint8_t* y = nullptr;
        std::uint8_t* u = nullptr;
        std::uint8_t* v = nullptr;
        int yStride = 0;
        int uStride = 0;
        int vStride = 0;
    };

    // Converts rows [firstRow, endRow) of a width × height picture; both bounds even (or
    // endRow = height), so that pieces of one picture can be converted on several threads.
    static void bgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, const Planes& out,
                             int firstRow, int endRow);
    static void bgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, const Planes& out)
    {
        bgraToYuv420(bgra, stride, width, height, out, 0, height);
    }

    enum class Matrix { bt709, bt601 };
    struct ConstPlanes {
        const std::uint8_t* y = nullptr;
        const std::uint8_t* u = nullptr;
        const std::uint8_t* v = nullptr;
        int yStride = 0;
        int uStride = 0;
        int vStride = 0;
    };
    // As bgraToYuv420 for a picture drawn over `original`, a BGRA picture of the same size
    // converted from the BT.709 limited-range picture `source`: each 2 × 2 block whose pixels
    // the drawing left as they were takes its values from `source` unchanged, so that colours
    // BGRA cannot hold (a 4:2:0 edge's chroma over bright pixels) come through as they were.
    static void bgraToYuv420Over(const std::uint8_t* bgra, int stride, int width, int height, const Planes& out,
                                 const std::uint8_t* original, int originalStride, const ConstPlanes& source);
    // Writes into `out` only the 2 × 2 blocks in which `bgra` differs from `original` (the
    // same picture before something was drawn on it), converted as bgraToYuv420 does: what
    // the drawing left alone keeps the values `out` holds. Even width and height.
    static void bgraToYuv420Changed(const std::uint8_t* bgra, int stride, const std::uint8_t* original,
                                    int originalStride, int width, int height, const Planes& out);
    // Opaque BGRA from a YUV 4:2:0 picture in `matrix`, limited or full range.
    static void yuv420ToBgra(const ConstPlanes& in, int width, int height, Matrix matrix, bool fullRange,
                             std::uint8_t* bgra, int stride);
};

} // namespace velmo
