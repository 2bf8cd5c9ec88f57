/*
 * Generates a test movie by decoding FFmpeg's lavfi sources and feeding them to the movie writer.
 * Pictures set the pace, with sound handed over up to each frame's time, so the writer sees both
 * interleaved. The run ends by finishing the file, or abruptly by SIGKILL to leave an interrupted
 * recording behind.
 */
#include "SyntheticMovie.h"

#include "media/MovieReader.h"

#include <csignal>

namespace velmo::test {

SyntheticMovieResult writeSyntheticMovie(const QString& path, const SyntheticMovie& movie)
{
    MovieWriter::Settings settings;
    settings.container = movie.container;
    settings.width = movie.width;
    settings.height = movie.height;
    settings.frameRate = movie.frameRate;
    settings.videoBitRate = movie.videoBitRate;
    // The tone, when present, is track 0; the silent tracks are only declared.
    settings.audioTracks = (movie.audio ? 1 : 0) + movie.silentAudioTracks;
    settings.fragmentSeconds = movie.fragmentSeconds;
    settings.fastStart = movie.fastStart;
    settings.byteLimit = movie.byteLimit;
    MovieWriter writer(path, settings);

    // The source name is argument 6 although it comes first, giving for example
    // `testsrc2=size=320x240:rate=30:duration=10`.
    MovieReader pictures(QStringLiteral("%6=size=%1x%2:rate=%3:duration=%4%5")
                             .arg(movie.width)
                             .arg(movie.height)
                             .arg(movie.frameRate)
                             .arg(movie.seconds)
                             .arg(movie.noise ? QStringLiteral(",noise=alls=100:allf=t+u") : QString())
                             .arg(movie.pictures),
                         MovieReader::Media::video, QStringLiteral("lavfi"));
    std::optional<MovieReader> sound;
    if (movie.audio)
        sound.emplace(QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(movie.seconds),
                      MovieReader::Media::audio, QStringLiteral("lavfi"));

    SyntheticMovieResult result;
    auto chunk = sound ? sound->readAudio() : std::nullopt;
    while (auto frame = pictures.readVideoFrame()) {
        // Sound up to the frame's time first, as a capture hands it over.
        while (chunk && chunk->time <= frame->time) {
            writer.appendAudio(0, chunk->samples.data(), chunk->frames(), chunk->time);
            chunk = sound->readAudio();
        }
        // Counts only frames the writer accepted.
        if (writer.appendVideo(frame->image, frame->time))
            ++result.framesWritten;
        // SIGKILL cannot be caught, so neither finish() nor any destructor runs.
        if (movie.killAt && mediaSeconds(frame->time) >= *movie.killAt)
            std::raise(SIGKILL);
    }
    // Hands over the sound later than the last frame.
    for (; chunk; chunk = sound->readAudio())
        writer.appendAudio(0, chunk->samples.data(), chunk->frames(), chunk->time);
    result.reachedByteLimit = writer.reachedByteLimit();
    writer.finish();
    return result;
}

} // namespace velmo::test
