#include "IndexedMovie.h"

#include "media/MediaTime.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace velmo::test {

namespace {

int level(int value)
{
    // Levels sit at 8, 24, …, 248; more than 6 away from one is no level.
    const int nearest = std::clamp((value - 8 + 8) / 16, 0, 15);
    return std::abs(value - (nearest * 16 + 8)) <= 6 ? nearest : -1;
}

} // namespace

QColor indexColour(int index)
{
    return QColor((index % 16) * 16 + 8, (index / 16 % 16) * 16 + 8, (index / 256 % 16) * 16 + 8);
}

int indexAt(const QImage& image, int x, int y)
{
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return -1;
    const QColor c = image.pixelColor(x, y);
    const int r = level(c.red()), g = level(c.green()), b = level(c.blue());
    if (r < 0 || g < 0 || b < 0)
        return -1;
    return r + g * 16 + b * 256;
}

int frameIndex(const QImage& image)
{
    return indexAt(image, image.width() / 4, image.height() / 2);
}

void writeIndexedMovie(const QString& path, const IndexedMovie& movie)
{
    MovieWriter::Settings settings;
    settings.container = movie.container;
    settings.width = movie.width;
    settings.height = movie.height;
    settings.frameRate = movie.frameRate;
    settings.keyFrameInterval = movie.keyFrameInterval;
    settings.fragmentSeconds = movie.fragmentSeconds;
    settings.audioTracks = movie.sound ? 1 : 0;
    MovieWriter writer(path, settings);

    const int frames = int(std::lround(movie.seconds * movie.frameRate));
    const qint64 start = std::llround(movie.start * double(mediaTimescale));
    constexpr qsizetype chunkFrames = 1024;
    qint64 soundWritten = 0; // sample frames
    QImage picture(movie.width, movie.height, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < frames; ++i) {
        const qint64 time = start + qint64(i) * mediaTimescale / movie.frameRate;
        picture.fill(movie.colour ? *movie.colour : indexColour(movie.firstIndex + i));
        if (movie.detail) {
            QPainter painter(&picture);
            const int left = movie.width * 3 / 5;
            for (int row = 0; row < 24; ++row)
                for (int column = 0; column < 16; ++column)
                    painter.fillRect(
                        left + column * (movie.width - left) / 16, row * movie.height / 24, (movie.width - left) / 16,
                        movie.height / 24,
                        QColor::fromHsv((row * 37 + column * 11 + i * 7) % 360, 200, 120 + (i + row) % 100));
        }
        if (movie.sound) {
            // Sound up to the frame's time first, as a capture hands it over.
            while (start + soundWritten * mediaTimescale / 48000 <= time) {
                std::vector<float> samples(size_t(chunkFrames * 2));
                for (qsizetype f = 0; f < chunkFrames; ++f) {
                    const float v = 0.5f * float(std::sin(2 * M_PI * 440 * double(soundWritten + f) / 48000));
                    samples[size_t(f * 2)] = samples[size_t(f * 2 + 1)] = v;
                }
                writer.appendAudio(0, samples.data(), chunkFrames, start + soundWritten * mediaTimescale / 48000);
                soundWritten += chunkFrames;
            }
        }
        writer.appendVideo(picture, time);
    }
    writer.finish(start + qint64(frames) * mediaTimescale / movie.frameRate);
}

} // namespace velmo::test
