// TIFF headers that size the decode are read before the decoder sees them: crafted headers
// that ask for absurd buffers are refused without decoding (under AddressSanitizer an
// attempted allocation of that size aborts), while ordinary TIFFs still become PNGs.
#include "QtPrinters.h"

#include "clipboard/ClipboardImages.h"
#include "clipboard/ClipboardService.h"

#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace velmo::test {
namespace {

// Tag numbers from the TIFF specification. The enum is unscoped so that a name converts to the
// quint16 of a TiffEntry without a cast.
enum : quint16 {
    imageWidth = 256,
    imageLength = 257,
    bitsPerSample = 258,
    compression = 259,
    photometric = 262,
    stripOffsets = 273,
    samplesPerPixel = 277,
    rowsPerStrip = 278,
    stripByteCounts = 279,
    tileWidth = 322,
    tileLength = 323,
    tileOffsets = 324,
    tileByteCounts = 325,
};
// TIFF field types: a short takes two bytes, a long four. craftedTiff writes any type other than
// shortType as four bytes.
constexpr quint16 shortType = 3;
constexpr quint16 longType = 4;

// One directory entry before encoding. The count written to the file is the size of values, so a
// test lies through the values themselves and not through the count.
struct TiffEntry {
    quint16 tag;
    quint16 type;
    std::vector<quint32> values;
};

// An uncompressed TIFF: header, the pixels, then one directory with these entries (sorted),
// and values that do not fit an entry after it.
QByteArray craftedTiff(std::vector<TiffEntry> entries, const QByteArray& pixels, bool bigEndian)
{
    // TIFF wants directory entries in ascending tag order. Sorting here lets callers append
    // entries in any order.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // The length is given because the literal contains a zero byte, where a plain C string would
    // end. After the byte order mark comes 42, the code of '*', as a 16-bit number in that same
    // order.
    QByteArray out = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    // Appends value in the file's byte order. size must be 2 or 4; with 2 only the low 16 bits are
    // kept.
    const auto put = [&](QByteArray& into, quint32 value, int size) {
        char bytes[4];
        if (size == 2)
            bigEndian ? qToBigEndian(quint16(value), bytes) : qToLittleEndian(quint16(value), bytes);
        else
            bigEndian ? qToBigEndian(value, bytes) : qToLittleEndian(value, bytes);
        into.append(bytes, size);
    };
    // The header takes 8 bytes, so the pixels start at offset 8, which is what rgbEntries gives as
    // the strip offset. Twelve pixel bytes put the directory at 20.
    const quint32 directory = 8 + quint32(pixels.size());
    put(out, directory, 4);
    out += pixels;
    QByteArray table;
    QByteArray extra;
    // The directory is a 2-byte count, 12 bytes an entry and a 4-byte link to the next one. With
    // nine entries and twelve pixel bytes the overflow area starts at 20 + 2 + 108 + 4 = 134.
    const quint32 extraAt = directory + 2 + quint32(entries.size()) * 12 + 4;
    put(table, quint32(entries.size()), 2);
    for (const TiffEntry& entry : entries) {
        const int size = entry.type == shortType ? 2 : 4;
        put(table, entry.tag, 2);
        put(table, entry.type, 2);
        put(table, quint32(entry.values.size()), 4);
        QByteArray values;
        for (const quint32 value : entry.values)
            put(values, value, size);
        // Values of up to four bytes sit in the entry itself, at its left end in either byte
        // order. Longer ones, such as three shorts, go to extra and the entry holds their offset
        // in the file.
        if (values.size() <= 4) {
            table += values.leftJustified(4, '\0');
        } else {
            put(table, extraAt + quint32(extra.size()), 4);
            extra += values;
        }
    }
    put(table, 0, 4); // no next directory
    return out + table + extra;
}

// A width × height RGB picture of 8 bits a sample in one strip.
std::vector<TiffEntry> rgbEntries(quint32 width, quint32 height, quint32 pixelBytes)
{
    // pixelBytes is only what the header claims; nothing ties it to the pixels handed to
    // craftedTiff.
    return {{imageWidth, longType, {width}},
            {imageLength, longType, {height}},
            {bitsPerSample, shortType, {8, 8, 8}},
            {compression, shortType, {1}},
            {photometric, shortType, {2}},
            {stripOffsets, longType, {8}},
            {samplesPerPixel, shortType, {3}},
            {rowsPerStrip, longType, {height}},
            {stripByteCounts, longType, {pixelBytes}}};
}

// Red, green, blue and white, row by row, three bytes each. The length is needed because of the
// zero bytes.
const QByteArray twoByTwo("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);

// Replaces the entry of the same tag, or adds it when there is none, so a tag never appears twice.
// The new entry goes last, which craftedTiff's sorting makes up for.
void setEntry(std::vector<TiffEntry>& entries, const TiffEntry& changed)
{
    std::erase_if(entries, [&](const TiffEntry& e) { return e.tag == changed.tag; });
    entries.push_back(changed);
}

// Applies the clipboard service's own limits, so the cases meet the bounds the service declares.
// An empty result means the picture was refused.
std::optional<QByteArray> asPng(const QByteArray& tiff)
{
    return ClipboardImages::tiffAsPng(tiff, ClipboardService::maximumImageBytes, ClipboardService::maximumPixels);
}

TEST(ClipboardImages, OrdinaryTiffsOfEitherByteOrderBecomePng)
{
    for (const bool bigEndian : {false, true}) {
        const std::optional<QByteArray> png = asPng(craftedTiff(rgbEntries(2, 2, 12), twoByTwo, bigEndian));
        ASSERT_TRUE(png.has_value()) << (bigEndian ? "big-endian" : "little-endian");
        const QImage image = QImage::fromData(*png, "png");
        ASSERT_EQ(image.size(), QSize(2, 2));
        // Red in the first pixel would show swapped colour channels, which the white one below
        // cannot.
        EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The bytes come from a function so that each case can be built in both byte orders,
// while its test runs.
struct HostileHeader {
    const char* name;
    std::function<QByteArray(bool bigEndian)> tiff;
};

class ClipboardImagesHostileTiff : public ::testing::TestWithParam<HostileHeader> {};

TEST_P(ClipboardImagesHostileTiff, IsRefusedBeforeDecoding)
{
    // A failure in one byte order does not stop the other from being checked.
    for (const bool bigEndian : {false, true})
        EXPECT_EQ(asPng(GetParam().tiff(bigEndian)), std::nullopt) << (bigEndian ? "big-endian" : "little-endian");
}

// The ordinary picture with one entry changed.
std::function<QByteArray(bool)> withEntry(TiffEntry changed, quint32 width = 2, quint32 height = 2)
{
    // Captures by value: the returned function runs long after the arguments of withEntry are
    // gone.
    return [=](bool bigEndian) {
        std::vector<TiffEntry> entries = rgbEntries(width, height, 12);
        setEntry(entries, changed);
        return craftedTiff(entries, twoByTwo, bigEndian);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardImagesHostileTiff,
    ::testing::Values(
        // 136 bytes asking for 4096 × 2048 pixels of 65,532 samples: about 550 GB.
        HostileHeader{"thousandsOfSamplesAPixel",
                      [](bool bigEndian) {
                          std::vector<TiffEntry> entries = rgbEntries(4096, 2048, 14);
                          setEntry(entries, {bitsPerSample, shortType, {8}});
                          setEntry(entries, {samplesPerPixel, shortType, {65532}});
                          // With a single bits-per-sample value nothing overflows the directory,
                          // which gives 8 + 14 + 2 + 108 + 4 = 136 bytes.
                          const QByteArray tiff = craftedTiff(entries, QByteArray(14, '\0'), bigEndian);
                          EXPECT_EQ(tiff.size(), 136);
                          return tiff;
                      }},
        HostileHeader{"moreSamplesThanAPictureHas",
                      [](bool bigEndian) {
                          std::vector<TiffEntry> entries = rgbEntries(2, 2, 12);
                          setEntry(entries, {bitsPerSample, shortType, {8}});
                          // This asks for only 2 × 2 × 17 = 68 bytes, so a limit on huge buffers
                          // alone would not catch it.
                          setEntry(entries, {samplesPerPixel, shortType, {17}});
                          return craftedTiff(entries, twoByTwo, bigEndian);
                      }},
        HostileHeader{"noSamples", withEntry({samplesPerPixel, shortType, {0}})},
        HostileHeader{"noBitsPerSample", withEntry({bitsPerSample, shortType, {0, 0, 0}})},
        HostileHeader{"moreBitsThanAnySample", withEntry({bitsPerSample, shortType, {8, 8, 65535}})},
        HostileHeader{"moreThanThePixelLimit", withEntry({imageWidth, longType, {8001}}, 8001, 5000)},
        HostileHeader{"widthBeyondAnyScreen", withEntry({imageWidth, longType, {0xFFFFFFFFu}})},
        HostileHeader{"noWidth",
                      [](bool bigEndian) {
                          std::vector<TiffEntry> entries = rgbEntries(2, 2, 12);
                          // The tag is left out altogether, which is a different case from a width
                          // of zero.
                          std::erase_if(entries, [](const TiffEntry& e) { return e.tag == imageWidth; });
                          return craftedTiff(entries, twoByTwo, bigEndian);
                      }},
        HostileHeader{"stripLongerThanTheData", withEntry({stripByteCounts, longType, {0x40000000}})},
        HostileHeader{"tileFarLargerThanThePicture",
                      [](bool bigEndian) {
                          std::vector<TiffEntry> entries = rgbEntries(2, 2, 12);
                          // Without the strip tags the picture is described by tiles alone.
                          std::erase_if(entries, [](const TiffEntry& e) {
                              return e.tag == stripOffsets || e.tag == stripByteCounts || e.tag == rowsPerStrip;
                          });
                          // A tile of 65536 × 65536 pixels at three bytes each is about 12.9 GB
                          // for a 2 × 2 picture. The pixel count is exactly 2^32, which wraps to
                          // zero in 32-bit arithmetic.
                          entries.push_back({tileWidth, longType, {65536}});
                          entries.push_back({tileLength, longType, {65536}});
                          entries.push_back({tileOffsets, longType, {8}});
                          entries.push_back({tileByteCounts, longType, {12}});
                          return craftedTiff(entries, twoByTwo, bigEndian);
                      }},
        HostileHeader{"millionsOfStripsInAFewBytes",
                      [](bool bigEndian) {
                          std::vector<TiffEntry> entries = rgbEntries(1, 5'000'000, 12);
                          // One row a strip means five million strips, while the offset and byte
                          // count entries still list one each.
                          setEntry(entries, {rowsPerStrip, longType, {1}});
                          return craftedTiff(entries, twoByTwo, bigEndian);
                      }},
        HostileHeader{"valuesPastTheEnd",
                      [](bool bigEndian) {
                          // The whole file is 140 bytes, and the three bits-per-sample shorts fill
                          // the last six, from 134. After the cut only the first of them is left.
                          QByteArray tiff = craftedTiff(rgbEntries(2, 2, 12), twoByTwo, bigEndian);
                          tiff.chop(4); // the last of the bits per sample, kept after the directory
                          return tiff;
                      }},
        HostileHeader{"directoryPastTheEnd",
                      [](bool bigEndian) {
                          QByteArray tiff = craftedTiff(rgbEntries(2, 2, 12), twoByTwo, bigEndian);
                          // Bytes 4 to 7 hold the directory's offset. This one lies so close to
                          // 2^31 that adding the directory's length overflows a signed 32-bit
                          // number.
                          bigEndian ? qToBigEndian(quint32(0x7FFFFFF0), tiff.data() + 4)
                                    : qToLittleEndian(quint32(0x7FFFFFF0), tiff.data() + 4);
                          return tiff;
                      }},
        HostileHeader{"bigTiff",
                      [](bool bigEndian) {
                          QByteArray tiff = craftedTiff(rgbEntries(2, 2, 12), twoByTwo, bigEndian);
                          // Changes the low byte of the version from 42 to 43, the mark of
                          // BigTIFF; its place depends on the byte order.
                          tiff[bigEndian ? 3 : 2] = 43;
                          return tiff;
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardImages, ThumbnailsAndDecodingCheckTiffHeadersToo)
{
    // The same header as thousandsOfSamplesAPixel, now given to the other two ways into the
    // decoder. A small thumbnail side must not let it through, and decode takes no limit from its
    // caller.
    std::vector<TiffEntry> entries = rgbEntries(4096, 2048, 14);
    setEntry(entries, {bitsPerSample, shortType, {8}});
    setEntry(entries, {samplesPerPixel, shortType, {65532}});
    const QByteArray hostile = craftedTiff(entries, QByteArray(14, '\0'), false);
    EXPECT_EQ(ClipboardImages::thumbnail(hostile, 64, ClipboardService::maximumPixels), std::nullopt);
    EXPECT_EQ(ClipboardImages::decode(hostile), std::nullopt);
    // An ordinary picture must still decode, so refusing every TIFF would not pass.
    const QByteArray ordinary = craftedTiff(rgbEntries(2, 2, 12), twoByTwo, false);
    ASSERT_TRUE(ClipboardImages::decode(ordinary).has_value());
    EXPECT_EQ(ClipboardImages::decode(ordinary)->size(), QSize(2, 2));
}

} // namespace
} // namespace velmo::test
