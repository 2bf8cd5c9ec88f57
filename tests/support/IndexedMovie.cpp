/*
 * Encodes a picture's index in its fill colour, reads it back from a pixel, and writes whole
 * movies of such pictures with optional sine tracks. indexColour and indexAt are inverses for
 * indexes 0 to 4095, with level undoing one channel. writeIndexedMovie hands sound and pictures to
 * one MovieWriter by rising time and finishes it last; toneShare measures which tone a run of
 * samples holds.
 */
#include "IndexedMovie.h"

#include "media/MediaTime.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace velmo::test {

namespace {

// The offsets cancel, so the nearest level is value / 16: 30 gives 1 (level 24, 6 away), while 31
// gives -1. Pure black and pure white, 8 and 7 away from their nearest levels, are no level
// either.
int level(int value)
{
    // Levels sit at 8, 24, …, 248; more than 6 away from one is no level.
    const int nearest = std::clamp((value - 8 + 8) / 16, 0, 15);
    return std::abs(value - (nearest * 16 + 8)) <= 6 ? nearest : -1;
}

} // namespace

// Red holds the lowest four bits: 300 is 12 + 2 * 16 + 1 * 256, so the colour is (200, 40, 24).
// From 4096 on the colours repeat.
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
    // One channel off its levels rejects the whole pixel, so a blended colour does not pass for
    // some other index.
    if (r < 0 || g < 0 || b < 0)
        return -1;
    return r + g * 16 + b * 256;
}

int frameIndex(const QImage& image)
{
    return indexAt(image, image.width() / 4, image.height() / 2);
}

double toneShare(const std::vector<float>& samples, double hertz)
{
    const size_t count = samples.size() / 2;
    if (count == 0)
        return 0;
    // The recurrence below needs only this one cosine for the tone, at the fixed rate of 48000.
    const double coefficient = 2 * std::cos(2 * M_PI * hertz / 48000);
    double s1 = 0, s2 = 0, energy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double x = samples[i * 2];
        energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A over n samples has power (A * n / 2)² and energy n * A² / 2, so this
    // ratio comes to 1 whatever the loudness. Silence has no energy to divide by and gives 0.
    return energy > 0 ? 2 * power / (double(count) * energy) : 0;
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
    settings.audioTracks = movie.sound ? (movie.secondTone ? 2 : 1) : 0;
    MovieWriter writer(path, settings);

    const int frames = int(std::lround(movie.seconds * movie.frameRate));
    const qint64 start = std::llround(movie.start * double(mediaTimescale));
    constexpr qsizetype chunkFrames = 1024;
    qint64 soundWritten = 0; // sample frames
    const auto writeSound = [&](qint64 upTo) {
        // Writes each chunk that starts at or before upTo. The count lives outside the lambda, so
        // the next call goes on where this one stopped, and times come from the total count, so
        // rounding does not add up.
        while (start + soundWritten * mediaTimescale / 48000 <= upTo) {
            const double tones[] = {440, 1000};
            for (int track = 0; track < settings.audioTracks; ++track) {
                std::vector<float> samples(size_t(chunkFrames * 2));
                for (qsizetype f = 0; f < chunkFrames; ++f) {
                    // The phase follows the running sample count, so the sine goes on without a
                    // click from one chunk to the next.
                    const float v = 0.5f * float(std::sin(2 * M_PI * tones[track] * double(soundWritten + f) / 48000));
                    samples[size_t(f * 2)] = samples[size_t(f * 2 + 1)] = v;
                }
                writer.appendAudio(track, samples.data(), chunkFrames, start + soundWritten * mediaTimescale / 48000);
            }
            soundWritten += chunkFrames;
        }
    };
    QImage picture(movie.width, movie.height, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < frames; ++i) {
        const qint64 time = start + qint64(i) * mediaTimescale / movie.frameRate;
        picture.fill(movie.colour ? *movie.colour : indexColour(movie.firstIndex + i));
        if (movie.detail) {
            QPainter painter(&picture);
            // The detail starts at three fifths of the width (192 of 320), clear of the quarter
            // (80) where frameIndex samples.
            const int left = movie.width * 3 / 5;
            for (int row = 0; row < 24; ++row)
                for (int column = 0; column < 16; ++column)
                    painter.fillRect(
                        left + column * (movie.width - left) / 16, row * movie.height / 24, (movie.width - left) / 16,
                        movie.height / 24,
                        QColor::fromHsv((row * 37 + column * 11 + i * 7) % 360, 200, 120 + (i + row) % 100));
        }
        if (movie.sound)
            writeSound(time); // sound up to the frame's time first, as a capture hands it over
        writer.appendVideo(picture, time);
    }
    qint64 end = start + qint64(frames) * mediaTimescale / movie.frameRate;
    if (movie.sound && movie.soundSeconds > movie.seconds) {
        end = start + std::llround(movie.soundSeconds * double(mediaTimescale));
        // One chunk short of the end, because writeSound also writes the chunk that starts exactly
        // at its limit, and that one would run past the end.
        writeSound(end - chunkFrames * mediaTimescale / 48000);
    }
    writer.finish(end);
}

} // namespace velmo::test
