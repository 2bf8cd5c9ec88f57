#include "media/MediaTime.h"
#include "media/MovieReader.h"
#include "media/MovieReaderCache.h"
#include "media/MovieWriter.h"
#include "media/SoundMix.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace velmo {
namespace {

constexpr int rate = 48000;

qint64 atSeconds(double seconds)
{
    return qint64(std::llround(seconds * double(mediaTimescale)));
}

// A three-second movie whose first sound track holds a 440 Hz tone from 0.5 s to 1.5 s and
// whose second holds a 1 kHz tone from 1 s to 2 s: the computer's sound and the microphone of
// a take, each quiet part of the time.
QString twoTrackMovie(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("take.mov"));
    MovieWriter::Settings settings;
    settings.width = 64;
    settings.height = 48;
    settings.audioTracks = 2;
    MovieWriter writer(path, settings);
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkGray);
    for (int frame = 0; frame < 90; ++frame)
        writer.appendVideo(picture, atSeconds(frame / 30.0));
    const auto tone = [&writer](int track, double hertz, double from, double to) {
        const qint64 first = qint64(from * rate);
        std::vector<float> samples;
        for (qint64 i = first; i < qint64(to * rate); ++i) {
            const auto value = float(0.3 * std::sin(2 * std::numbers::pi * hertz * double(i) / rate));
            samples.push_back(value);
            samples.push_back(value);
        }
        writer.appendAudio(track, samples.data(), qsizetype(samples.size() / 2), atSeconds(from));
    };
    tone(0, 440, 0.5, 1.5);
    tone(1, 1000, 1.0, 2.0);
    writer.finish(atSeconds(3));
    return path;
}

std::vector<MovieReaderCache::Lease> tracksOf(const QString& path)
{
    std::vector<MovieReaderCache::Lease> tracks;
    for (int i = 0; i < MovieReader::tracks(path, MovieReader::Media::audio); ++i)
        tracks.emplace_back(std::make_unique<MovieReader>(path, MovieReader::Media::audio, i));
    return tracks;
}

// The sum as one stretch of left samples from the first chunk's time, checking that every
// chunk follows the one before without a gap or an overlap.
struct Heard {
    qint64 start = -1;
    std::vector<float> left;

    void add(const std::optional<MovieReader::AudioChunk>& chunk)
    {
        if (!chunk)
            return;
        if (start < 0)
            start = chunk->time;
        EXPECT_NEAR(double(chunk->time), double(start) + double(left.size()) * mediaTimescale / rate,
                    double(mediaTimescale) / rate);
        for (qsizetype i = 0; i < chunk->frames(); ++i)
            left.push_back(chunk->samples[size_t(2 * i)]);
    }

    double seconds() const { return mediaSeconds(start) + double(left.size()) / rate; }

    // How loud the sum is between two times of the movie (root mean square).
    double loudness(double from, double to) const
    {
        const auto first = qsizetype((from - mediaSeconds(start)) * rate);
        const auto last = qsizetype((to - mediaSeconds(start)) * rate);
        double sum = 0;
        for (qsizetype i = first; i < last; ++i)
            sum += double(left.at(size_t(i))) * left.at(size_t(i));
        return std::sqrt(sum / double(last - first));
    }
};

TEST(SoundMix, SumsTheTracksWhereTheirTimesPlaceThemAndSpansTheMovieWhenAsked)
{
    QTemporaryDir dir;
    const QString path = twoTrackMovie(dir);
    const double tone = 0.3 / std::sqrt(2.0);
    const double both = 0.3; // two tones of different pitch: their powers add

    for (const auto start : {SoundMix::Start::firstSound, SoundMix::Start::movieStart}) {
        SCOPED_TRACE(start == SoundMix::Start::movieStart ? "from the movie's start" : "from the first sound");
        SoundMix mix(tracksOf(path), std::nullopt, start);
        Heard heard;
        // As an encoder takes it: up to each picture's time, then the rest at the movie's end.
        for (int frame = 0; frame < 90; ++frame)
            heard.add(mix.take(atSeconds(frame / 30.0)));
        heard.add(mix.finish(atSeconds(3)));

        if (start == SoundMix::Start::movieStart) {
            EXPECT_EQ(heard.start, 0);
            EXPECT_LT(heard.loudness(0.0, 0.45), 0.01);
        } else {
            // An AAC track starts a little before its first sound (the encoder's priming).
            EXPECT_NEAR(mediaSeconds(heard.start), 0.5, 0.05);
        }
        EXPECT_NEAR(heard.seconds(), 3.0, 1.0 / rate);
        EXPECT_NEAR(heard.loudness(0.6, 0.9), tone, 0.02);
        EXPECT_NEAR(heard.loudness(1.1, 1.4), both, 0.03);
        EXPECT_NEAR(heard.loudness(1.6, 1.9), tone, 0.02);
        EXPECT_LT(heard.loudness(2.1, 3.0), 0.01);
    }
}

TEST(SoundMix, LeavesOutSoundAfterTheEndAndGivesNothingWithoutTracks)
{
    QTemporaryDir dir;
    const QString path = twoTrackMovie(dir);
    SoundMix mix(tracksOf(path), std::nullopt, SoundMix::Start::movieStart);
    Heard heard;
    heard.add(mix.finish(atSeconds(1.25)));
    EXPECT_NEAR(heard.seconds(), 1.25, 1.0 / rate);
    EXPECT_NEAR(heard.loudness(1.1, 1.25), 0.3, 0.03);

    SoundMix none({}, std::nullopt, SoundMix::Start::movieStart);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.finish(atSeconds(3)));
}

} // namespace
} // namespace velmo
