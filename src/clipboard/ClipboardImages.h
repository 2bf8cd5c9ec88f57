#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace velmo {

// Images on the clipboard come from other applications: their size and pixel count are
// checked from the header before anything is decoded.
class ClipboardImages {
public:
    // Lets a 40-megapixel image (16 bits a channel included) be decoded, which Qt's default
    // allocation limit refuses.
    static void allowLargeImages();

    // PNG data within the byte limit whose header names a size within the pixel limit.
    static bool acceptsPng(const QByteArray& png, qint64 maximumBytes, double maximumPixels);
    // The PNG encoding of TIFF data, when the data, its pixel count and the PNG are within
    // the limits; the pixel count is checked before decoding.
    static std::optional<QByteArray> tiffAsPng(const QByteArray& tiff, qint64 maximumBytes, double maximumPixels);

    // The image the data holds, in any format Qt reads.
    static std::optional<QImage> decode(const QByteArray& bytes);
    static std::optional<QByteArray> tiffRepresentation(const QImage& image);
    // A picture of the image that fits `side` × `side` pixels, aspect kept; none when the data
    // is no image or its header names more than `maximumPixels`, which is checked before
    // anything is decoded. Safe to run on a worker thread.
    static std::optional<QImage> thumbnail(const QByteArray& bytes, int side, double maximumPixels);

    // Hands back to the system the memory freed after a large picture was read or decoded. The
    // allocator keeps freed blocks of that size for reuse (in each thread's arena, and once a
    // large block is freed it serves the next ones from its heap), so a few captures would leave
    // tens of megabytes resident that no clip uses.
    static void releaseFreedMemory(qsizetype bytesHandled);
    // Pictures from this size on are worth releasing the memory after.
    static constexpr qsizetype largePictureBytes = 1024 * 1024;
};

} // namespace velmo
