#pragma once

#include <QtGlobal>

#include <optional>

namespace velmo {

class MovieWriter;
struct CaptureAudio;

// Keeps one AAC track's sound contiguous from take time 0. An AAC track is a gapless run of
// samples, so the first stretch is preceded by silence up to its time, and each later one goes
// right where the track stands: its samples are never dropped or moved against one another,
// since the sources time their sound by the samples they delivered and fill the gaps the sound
// server reports themselves. Only a stretch that starts well past the track's end (a source
// that started over) gets silence before it. Times are take times at the media timescale. Used
// by the capture movie and the Studio's source movie alike.
class ContiguousAudio {
public:
    // How far past the track's end a stretch may start before silence fills the difference.
    static constexpr qsizetype gapFrames = 2400; // 50 ms at 48 kHz

    struct Placement {
        qint64 time = 0; // where the silence (or the samples) begins on the track
        qsizetype silenceFrames = 0; // frames of silence to write first
    };

    // Where a stretch of `frames` frames stamped `time` goes.
    std::optional<Placement> place(qint64 time, qsizetype frames);
    // The silence that brings the track to `end`; nothing when it reaches that already.
    std::optional<Placement> padTo(qint64 end);
    // Frames on the track so far.
    qint64 frames() const { return m_written; }

    // Writes a placed stretch to the movie's track: its silence, then its samples (none for
    // a padding). Throws MediaError.
    static void write(MovieWriter& movie, int track, const CaptureAudio& sound, const Placement& placement);

private:
    qint64 m_written = 0; // frames on the track so far
    bool m_started = false;
};

} // namespace velmo
