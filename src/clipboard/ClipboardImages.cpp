#include "ClipboardImages.h"

#include <QBuffer>
#include <QCache>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>

namespace velmo {

namespace {

// 40,000,000 pixels at 8 bytes each, in MiB.
constexpr int largeImageAllocationLimit = 320;

bool withinPixels(QSize size, double maximumPixels)
{
    return size.isValid() && size.width() > 0 && size.height() > 0
           && double(size.width()) * double(size.height()) <= maximumPixels;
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
    MemoryImage source(tiff, "tiff");
    QImageReader& reader = source.reader;
    if (!reader.canRead() || !withinPixels(reader.size(), maximumPixels))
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
    const QImage image = MemoryImage(bytes).reader.read();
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
    const QSize size = reader.size();
    if (reader.canRead() && withinPixels(size, maximumPixels)) {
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

} // namespace velmo
