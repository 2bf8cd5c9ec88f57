/*
 * Sums the sound of several tracks into one stream of stereo chunks, counted in samples at
 * `audioRate`. Each track keeps one chunk read ahead; `takeSamples` adds those that are due to a
 * shared buffer, whose first frame is sample `m_start`, and `emit` hands on the part before the
 * earliest chunk still waiting. `m_emitted` marks how far that has got, so sound arriving for an
 * earlier time is cut. A seek empties the buffer and reads the tracks ahead again.
 */
#include "SoundMix.h"

#include "FfmpegSupport.h"

#include <algorithm>
#include <limits>

namespace velmo {

using namespace ffmpeg;

namespace {

qint64 sampleOf(qint64 time)
{
    return av_rescale_q_rnd(time, mediaTimeBase, {1, audioRate}, AV_ROUND_NEAR_INF);
}

qint64 timeOfSample(qint64 sample)
{
    return av_rescale_q(sample, {1, audioRate}, mediaTimeBase);
}

} // namespace

SoundMix::SoundMix(std::vector<MovieReaderCache::Lease> tracks, std::optional<qint64> end, Start start)
    : m_fromMovieStart(start == Start::movieStart)
{
    if (end)
        m_endSample = sampleOf(*end);
    // With both at 0, silence before the first sound is handed on too; otherwise `m_start` stays
    // open until `add` or `finish` sets it.
    if (m_fromMovieStart)
        m_start = m_emitted = 0;
    for (MovieReaderCache::Lease& reader : tracks) {
        if (!reader)
            continue;
        Track& track = m_tracks.emplace_back();
        track.reader = std::move(reader);
        track.pending = track.reader->readAudio();
    }
}

// `upTo` picks chunks by where they start: one starting before it is mixed whole, so the result
// may run past it.
std::optional<MovieReader::AudioChunk> SoundMix::take(std::optional<qint64> upTo)
{
    return takeSamples(upTo ? sampleOf(*upTo) : std::numeric_limits<qint64>::max(), !upTo);
}

std::optional<MovieReader::AudioChunk> SoundMix::next()
{
    // A turn yields nothing when the stretch it added lies wholly before what was handed on or
    // past the end; the next one is then tried.
    for (;;) {
        std::optional<qint64> earliest;
        for (const Track& track : m_tracks)
            if (track.pending)
                earliest =
                    std::min(earliest.value_or(std::numeric_limits<qint64>::max()), sampleOf(track.pending->time));
        if (!earliest)
            return takeSamples(std::numeric_limits<qint64>::max(), true);
        // Each turn adds at least the earliest stretch still to come, so this ends.
        if (std::optional<MovieReader::AudioChunk> chunk = takeSamples(*earliest + 1, false))
            return chunk;
    }
}

void SoundMix::seek(qint64 time)
{
    m_mixed.clear();
    m_emitted = sampleOf(std::max<qint64>(time, 0));
    m_start = m_fromMovieStart ? m_emitted : -1;
    for (Track& track : m_tracks) {
        track.reader->seek(time);
        track.pending = track.reader->readAudio();
    }
}

std::optional<MovieReader::AudioChunk> SoundMix::finish(qint64 end)
{
    if (m_tracks.empty())
        return std::nullopt;
    const qint64 last = sampleOf(end);
    m_endSample = last;
    for (Track& track : m_tracks) {
        while (track.pending) {
            add(*track.pending);
            track.pending = track.reader->readAudio();
        }
    }
    if (m_start < 0)
        m_start = std::max<qint64>(m_emitted, 0);
    if (last <= m_start)
        return std::nullopt;
    // Pads with silence up to the end, or cuts what was mixed past it: from 1000 to 1480 the
    // buffer becomes 960 floats.
    m_mixed.resize(size_t(last - m_start) * 2, 0.0f);
    return emit(last);
}

std::optional<MovieReader::AudioChunk> SoundMix::takeSamples(qint64 upTo, bool all)
{
    if (m_tracks.empty())
        return std::nullopt;
    qint64 ready = std::numeric_limits<qint64>::max();
    for (Track& track : m_tracks) {
        while (track.pending && (all || sampleOf(track.pending->time) < upTo)) {
            add(*track.pending);
            track.pending = track.reader->readAudio();
        }
        // Everything before a track's next stretch is in the sum.
        if (track.pending)
            ready = std::min(ready, sampleOf(track.pending->time));
    }
    if (ready == std::numeric_limits<qint64>::max())
        ready = m_start + qint64(m_mixed.size() / 2);
    return emit(ready);
}

void SoundMix::add(const MovieReader::AudioChunk& chunk)
{
    qint64 first = sampleOf(chunk.time);
    qsizetype skip = 0;
    // Sound before the start of the movie, before what was handed on, or after its end is
    // left out.
    const qint64 floor = std::max<qint64>(m_emitted, 0);
    // With a floor of 1000, a chunk of 1024 frames at 900 loses 100 and adds 924 from 1000 on.
    if (first < floor) {
        skip = qsizetype(std::min<qint64>(floor - first, chunk.frames()));
        first += skip;
    }
    qsizetype frames = chunk.frames() - skip;
    if (m_endSample)
        frames = qsizetype(std::clamp<qint64>(*m_endSample - first, 0, frames));
    if (frames <= 0)
        return;
    if (m_start < 0)
        m_start = first;
    // Only possible until something is handed on: from then `m_start` equals `m_emitted`, and the
    // cut above keeps `first` from being less.
    if (first < m_start) {
        // A track that starts earlier than the one seen first: room in front.
        m_mixed.insert(m_mixed.begin(), size_t(m_start - first) * 2, 0.0f);
        m_start = first;
    }
    const size_t at = size_t(first - m_start) * 2;
    if (m_mixed.size() < at + size_t(frames) * 2)
        m_mixed.resize(at + size_t(frames) * 2, 0.0f);
    const float* from = chunk.samples.data() + skip * 2;
    for (size_t i = 0; i < size_t(frames) * 2; ++i)
        m_mixed[at + i] += from[i];
}

std::optional<MovieReader::AudioChunk> SoundMix::emit(qint64 ready)
{
    if (m_start < 0 || ready <= m_start)
        return std::nullopt;
    // `ready` may lie past the buffer, in a gap between stretches; the gap goes out as zeros once
    // later sound extends the buffer across it.
    const qsizetype frames = qsizetype(std::min<qint64>(ready - m_start, qint64(m_mixed.size() / 2)));
    if (frames <= 0)
        return std::nullopt;
    MovieReader::AudioChunk chunk;
    chunk.time = timeOfSample(m_start);
    chunk.samples.assign(m_mixed.begin(), m_mixed.begin() + frames * 2);
    // Clamped only after summing, so tracks can still cancel out: 0.8 + 0.7 - 0.6 goes out as 0.9,
    // not 0.4.
    for (float& sample : chunk.samples)
        sample = std::clamp(sample, -1.0f, 1.0f);
    m_mixed.erase(m_mixed.begin(), m_mixed.begin() + frames * 2);
    m_start += frames;
    m_emitted = m_start;
    return chunk;
}

} // namespace velmo
