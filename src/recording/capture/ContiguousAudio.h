#pragma once

#include <QtGlobal>

#include <optional>

namespace velmo {

class MovieWriter;
struct CaptureAudio;

// Keeps one AAC track's sound contiguous from take time 0: an AAC track is a gapless run of
// samples, so a stretch that starts later than the track has reached (the first one included)
// is preceded by silence, and one that starts earlier loses its overlapping front. Small jitter
// in the capture's time stamps is absorbed rather than turned into clicks. Times are take times
// at the media timescale. Used by the capture movie and the Studio's source movie alike.
class ContiguousAudio {
public:
    // How far a stretch may stray from where the track stands before it is padded or trimmed.
    static constexpr qsizetype toleranceFrames = 480; // 10 ms at 48 kHz

    struct Placement {
        qint64 time = 0; // where the silence (or the kept samples) begins on the track
        qsizetype silenceFrames = 0; // frames of silence to write first
        qsizetype skipFrames = 0; // frames to drop from the stretch's front
    };

    // Where a stretch of `frames` frames stamped `time` goes; nothing when it lies wholly
    // inside what the track already holds.
    std::optional<Placement> place(qint64 time, qsizetype frames);

    // Writes a placed stretch to the movie's track: its silence, then the samples it keeps.
    // Throws MediaError.
    static void write(MovieWriter& movie, int track, const CaptureAudio& sound, const Placement& placement);

private:
    qint64 m_written = 0; // frames on the track so far
};

} // namespace velmo
