#pragma once

#include "MovieReader.h"
#include "MovieReaderCache.h"

#include <optional>
#include <vector>

namespace velmo {

// Sums the sound of several tracks at volume 1.0, sample by sample, each where its own times
// place it, clamped to [-1, 1]: a take with the computer's sound and the microphone is heard
// and shared with both. The encoder takes the sum up to each picture it writes; a player pulls
// it in order and seeks. Not thread-safe: one thread reads a mix.
class SoundMix {
public:
    // Where the sum begins: at the first sound of any track, or at the movie's start, with
    // silence until the first sound (a file whose one sound track spans all of its pictures).
    enum class Start { firstSound, movieStart };

    // `tracks`: readers of sound (held, or kept by a cache between their users). Sound at or
    // after `end` is left out. Reads the first stretch of each. Throws MediaError.
    explicit SoundMix(std::vector<MovieReaderCache::Lease> tracks, std::optional<qint64> end = std::nullopt,
                      Start start = Start::firstSound);

    bool empty() const { return m_tracks.empty(); }
    int trackCount() const { return int(m_tracks.size()); }

    // Adds the sound that starts before `upTo` (every sound without it) and returns the sum
    // as far as every track has reached; nothing when no more of it is ready yet.
    std::optional<MovieReader::AudioChunk> take(std::optional<qint64> upTo);
    // The next stretch of the sum, for a reader that pulls it in order; nothing at the end.
    std::optional<MovieReader::AudioChunk> next();
    // Every track goes on from `time`; the sum starts there.
    void seek(qint64 time);
    // The rest of the sum for a movie that ends at `end`: sound after it is left out, and
    // silence follows the last sound up to it. Nothing when there is no sound track.
    std::optional<MovieReader::AudioChunk> finish(qint64 end);

private:
    struct Track {
        MovieReaderCache::Lease reader;
        std::optional<MovieReader::AudioChunk> pending;
    };

    std::optional<MovieReader::AudioChunk> takeSamples(qint64 upTo, bool all);
    void add(const MovieReader::AudioChunk& chunk);
    std::optional<MovieReader::AudioChunk> emit(qint64 ready);

    std::vector<Track> m_tracks;
    std::optional<qint64> m_endSample;
    bool m_fromMovieStart = false;
    // The sum from sample m_start on, interleaved stereo; -1 before any sound.
    std::vector<float> m_mixed;
    qint64 m_start = -1;
    qint64 m_emitted = -1;
};

} // namespace velmo
