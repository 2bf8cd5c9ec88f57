#include "ClipboardImages.h"

#include <malloc.h>

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// 40,000,000 pixels at 8 bytes each, in MiB.
constexpr int largeImageAllocationLimit = 320;

bool withinPixels(QSize size, double maximumPixels)
{
    return size.isValid() && size.width() > 0 && size.height() > 0
           && double(size.width()) * double(size.height()) <= maximumPixels;
}

// The fields of a TIFF's first directory that size what a decoder allocates, read from the
// bytes without decoding anything: a hostile header can otherwise ask for any amount (a
// thousand samples a pixel, tiles far larger than the image, strips longer than the file).
class TiffHeader {
public:
    // No picture on a clipboard has more samples a pixel (RGBA and a few extra channels).
    static constexpr quint32 maximumSamples = 16;
    static constexpr quint32 maximumBitsPerSample = 64;

    explicit TiffHeader(const QByteArray& bytes) : m_bytes(bytes) {}

    // Whether decoding stays within the pixel limit and `maximumBytes` for any buffer.
    bool fits(double maximumPixels, double maximumBytes)
    {
        if (m_bytes.startsWith("II*\0"))
            m_bigEndian = false;
        else if (m_bytes.startsWith("MM\0*"))
            m_bigEndian = true;
        else
            return false; // BigTIFF too: never needed for a picture within the limits
        const std::optional<quint32> directory = u32(4);
        const std::optional<quint32> entries = directory ? u16(*directory) : std::nullopt;
        if (!entries)
            return false;
        // The entries that are there; a count beyond the data ends with the data.
        for (quint32 i = 0; i < *entries; ++i) {
            const qint64 entry = qint64(*directory) + 2 + qint64(i) * 12;
            if (entry + 12 > m_bytes.size())
                break;
            if (!readEntry(entry))
                return false;
        }
        return check(maximumPixels, maximumBytes);
    }

private:
    enum Tag : quint16 {
        imageWidth = 256,
        imageLength = 257,
        bitsPerSample = 258,
        stripOffsets = 273,
        samplesPerPixel = 277,
        rowsPerStrip = 278,
        stripByteCounts = 279,
        planarConfiguration = 284,
        tileWidth = 322,
        tileLength = 323,
        tileOffsets = 324,
        tileByteCounts = 325,
    };
    static constexpr quint16 shortType = 3;
    static constexpr quint16 longType = 4;

    struct Field {
        bool present = false;
        quint32 first = 0;
        quint32 largest = 0;
    };

    std::optional<quint32> u16(qint64 at) const
    {
        if (at < 0 || at + 2 > m_bytes.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    std::optional<quint32> u32(qint64 at) const
    {
        if (at < 0 || at + 4 > m_bytes.size())
            return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }

    Field* field(quint16 tag)
    {
        switch (tag) {
        case imageWidth: return &m_width;
        case imageLength: return &m_height;
        case bitsPerSample: return &m_bits;
        case samplesPerPixel: return &m_samples;
        case rowsPerStrip: return &m_rowsPerStrip;
        case stripOffsets: return &m_stripOffsets;
        case stripByteCounts: return &m_pieceBytes;
        case planarConfiguration: return &m_planar;
        case tileWidth: return &m_tileWidth;
        case tileLength: return &m_tileLength;
        case tileOffsets: return &m_tileOffsets;
        case tileByteCounts: return &m_pieceBytes;
        default: return nullptr;
        }
    }

    // Reads one entry's values; false when a field that sizes the decode cannot be read.
    bool readEntry(qint64 entry)
    {
        const quint16 tag = quint16(*u16(entry));
        Field* target = field(tag);
        if (!target || (target->present && tag != stripByteCounts && tag != tileByteCounts))
            return true; // not ours, or a repeat, which decoders ignore
        const quint32 type = *u16(entry + 2);
        const quint32 count = *u32(entry + 4);
        if ((type != shortType && type != longType) || count == 0)
            return false;
        const qint64 size = type == shortType ? 2 : 4;
        // Values that fit in four bytes sit in the entry; others where it points.
        qint64 at = entry + 8;
        if (size * qint64(count) > 4) {
            const std::optional<quint32> offset = u32(entry + 8);
            if (!offset || qint64(*offset) + size * qint64(count) > m_bytes.size())
                return false; // more values than the data holds
            at = *offset;
        }
        target->present = true;
        for (quint32 i = 0; i < count; ++i) {
            const std::optional<quint32> value = type == shortType ? u16(at + i * size) : u32(at + i * size);
            if (!value)
                return false;
            if (i == 0)
                target->first = *value;
            target->largest = std::max(target->largest, *value);
        }
        return true;
    }

    bool check(double maximumPixels, double maximumBytes) const
    {
        const double width = m_width.first;
        const double height = m_height.first;
        if (!m_width.present || !m_height.present || width <= 0 || height <= 0 || width * height > maximumPixels)
            return false;
        const quint32 samples = m_samples.present ? m_samples.first : 1;
        const quint32 bits = m_bits.present ? m_bits.largest : 1;
        if (samples == 0 || samples > maximumSamples || bits == 0 || bits > maximumBitsPerSample
            || (m_bits.present && m_bits.first == 0))
            return false;
        const bool separate = m_planar.present && m_planar.first == 2;
        // The bytes of one row of `columns` pixels, all samples together or one at a time.
        const auto rowBytes = [&](double columns) {
            return std::ceil(columns * (separate ? 1 : samples) * bits / 8.0) * (separate ? samples : 1);
        };
        if (rowBytes(width) * height > maximumBytes)
            return false;
        // A piece (strip or tile) is never longer than the data it comes from.
        if (m_pieceBytes.present && double(m_pieceBytes.largest) > double(m_bytes.size()))
            return false;
        double pieces = 0;
        if (m_tileWidth.present || m_tileLength.present || m_tileOffsets.present) {
            const double tileWidth = m_tileWidth.first;
            const double tileLength = m_tileLength.first;
            if (tileWidth <= 0 || tileLength <= 0 || rowBytes(tileWidth) * tileLength > maximumBytes)
                return false;
            pieces = std::ceil(width / tileWidth) * std::ceil(height / tileLength);
        } else {
            const double rows = m_rowsPerStrip.present && m_rowsPerStrip.first > 0
                                    ? std::min<double>(m_rowsPerStrip.first, height)
                                    : height;
            pieces = std::ceil(height / rows);
        }
        if (separate)
            pieces *= samples;
        // Every piece has its place and length written in the data, two bytes each at least.
        return pieces * 4 <= double(m_bytes.size());
    }

    const QByteArray& m_bytes;
    bool m_bigEndian = false;
    Field m_width;
    Field m_height;
    Field m_bits;
    Field m_samples;
    Field m_rowsPerStrip;
    Field m_stripOffsets;
    Field m_planar;
    Field m_tileWidth;
    Field m_tileLength;
    Field m_tileOffsets;
    Field m_pieceBytes;
};

// What any decoded picture may take: the pixel limit at 16 bits a channel, as the decoder's
// allocation limit allows.
double decodeBudget(double maximumPixels)
{
    return maximumPixels * 8;
}

// The most pixels the decoder's allocation limit lets through at 16 bits a channel.
constexpr double allocationLimitPixels = largeImageAllocationLimit * 1024.0 * 1024.0 / 8;

// TIFF data whose header asks for more than the limits never reaches the decoder.
bool headerFits(const QByteArray& bytes, QImageReader& reader, double maximumPixels)
{
    return reader.format() != "tiff" || TiffHeader(bytes).fits(maximumPixels, decodeBudget(maximumPixels));
}

std::optional<QByteArray> encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

// A reader of an image held in memory; the bytes are shared, not copied.
struct MemoryImage {
    explicit MemoryImage(const QByteArray& bytes, const char* format = nullptr) : data(bytes), buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (format)
            reader.setFormat(format);
    }
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

void ClipboardImages::allowLargeImages()
{
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < largeImageAllocationLimit)
        QImageReader::setAllocationLimit(largeImageAllocationLimit);
    // Blocks from 1 MiB on are mapped on their own and unmapped when freed. Left to itself, the
    // allocator raises that bound to the largest block freed so far, and then keeps the buffers
    // of every later picture read, checked or decoded for reuse: tens of megabytes that no clip
    // holds.
    mallopt(M_MMAP_THRESHOLD, int(largePictureBytes));
}

bool ClipboardImages::acceptsPng(const QByteArray& png, qint64 maximumBytes, double maximumPixels)
{
    if (png.size() > maximumBytes)
        return false;
    MemoryImage image(png, "png");
    QImageReader& reader = image.reader;
    // The size comes from the header; nothing is decoded.
    return reader.canRead() && withinPixels(reader.size(), maximumPixels);
}

std::optional<QByteArray> ClipboardImages::tiffAsPng(const QByteArray& tiff, qint64 maximumBytes, double maximumPixels)
{
    if (tiff.size() > maximumBytes)
        return std::nullopt;
    // The header is checked before the decoder sees it: the decoder sizes its buffers from it.
    MemoryImage source(tiff, "tiff");
    QImageReader& reader = source.reader;
    if (!headerFits(tiff, reader, maximumPixels) || !reader.canRead() || !withinPixels(reader.size(), maximumPixels))
        return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull() || !withinPixels(image.size(), maximumPixels))
        return std::nullopt;
    std::optional<QByteArray> png = encode(image, "png");
    if (!png || png->size() > maximumBytes)
        return std::nullopt;
    return png;
}

std::optional<QImage> ClipboardImages::decode(const QByteArray& bytes)
{
    MemoryImage source(bytes);
    if (!headerFits(bytes, source.reader, allocationLimitPixels))
        return std::nullopt;
    const QImage image = source.reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> ClipboardImages::thumbnail(const QByteArray& bytes, int side, double maximumPixels)
{
    // The Clipboard page makes its rows afresh each time it is shown: a picture is decoded once,
    // then found again by its bytes' hash (the hashing, like the decoding, runs off the
    // interface).
    static QMutex mutex;
    static QCache<QString, std::optional<QImage>> made(256);
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(qHash(bytes, 0x7e1au))
                            .arg(bytes.size())
                            .arg(side)
                            .arg(maximumPixels, 0, 'g', 17);
    {
        const QMutexLocker lock(&mutex);
        if (const std::optional<QImage>* found = made.object(key))
            return *found;
    }
    std::optional<QImage> result;
    MemoryImage source(bytes);
    QImageReader& reader = source.reader;
    if (headerFits(bytes, reader, maximumPixels) && reader.canRead() && withinPixels(reader.size(), maximumPixels)) {
        QImage image = reader.read();
        if (!image.isNull()) {
            // A palette image (one bit, as some tools write a plain colour) scales to white unless
            // it is scaled in full colour.
            if (image.depth() <= 8)
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            if (image.width() > side || image.height() > side)
                image = image.scaled(QSize(side, side), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            result = image;
        }
    }
    const QMutexLocker lock(&mutex);
    made.insert(key, new std::optional<QImage>(result));
    return result;
}

std::optional<QByteArray> ClipboardImages::tiffRepresentation(const QImage& image)
{
    return encode(image, "tiff");
}

void ClipboardImages::releaseFreedMemory(qsizetype bytesHandled)
{
    if (bytesHandled >= largePictureBytes)
        malloc_trim(0);
}

} // namespace velmo
