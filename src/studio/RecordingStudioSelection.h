#pragma once

#include "StudioGeometry.h"

#include <QByteArray>
#include <QImage>

#include <deque>
#include <limits>
#include <optional>
#include <vector>

namespace velmo {

// Finds text the user selected during a screen take: it compares a small snapshot of the screen
// from just before the press with snapshots from shortly after the release, looks around the
// gesture for a block of one colour that newly appeared behind text, and reports the highlighted
// lines with the luminance of the background the highlight covered. A value used by its owner
// alone (the take writer, on its thread); every time is on the owner's one clock, in seconds.
class RecordingStudioSelection {
public:
    // RGB, 3 bytes a pixel, rows from the top.
    struct Snapshot {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        bool operator==(const Snapshot&) const = default;
    };

    struct Result {
        // Normalised to the frame, y upward; the top line first, then left to right.
        std::vector<StudioRect> regions;
        double backgroundLuminance = 0;
        bool operator==(const Result&) const = default;
    };

    static constexpr int largestSnapshotSide = 1280;
    static constexpr double sampleInterval = 0.12;
    static constexpr int keptSnapshots = 3;

    // A snapshot of a 32-bit BGRA frame, its longer side at most 1,280 pixels (nearest pixel);
    // none for another format or an empty frame.
    static std::optional<Snapshot> snapshot(const QImage& frame);

    // A left press: where (absent when not on the recorded display) and when.
    void begin(std::optional<StudioPoint> at, double time);
    // Its release. `unmapped`: the gesture happened where positions cannot be mapped;
    // `dragged`: the pointer moved while pressed.
    void end(std::optional<StudioPoint> at, double time, int clickCount, bool unmapped, bool dragged);
    // A new picture; a result once a selection is confirmed by two agreeing detections.
    std::optional<Result> observe(Snapshot snapshot, double time);

    static std::optional<Result> detect(const Snapshot& before, const Snapshot& after, std::optional<StudioPoint> start,
                                        std::optional<StudioPoint> end, int clickCount, bool unmappedGesture);

    // When the last snapshot was kept; minus infinity before the first.
    double lastSample() const { return m_lastSample; }
    bool isArmed() const { return m_gesture.has_value(); }
    bool isReleased() const { return m_released.has_value(); }

private:
    struct TimedSample {
        double time = 0;
        Snapshot image;
    };
    struct Gesture {
        double began = 0;
        std::optional<StudioPoint> start;
        Snapshot before;
    };
    struct Release {
        std::optional<StudioPoint> point;
        double time = 0;
        int clicks = 0;
        bool unmapped = false;
    };

    void clear();

    std::deque<TimedSample> m_history;
    std::optional<Gesture> m_gesture;
    std::optional<Release> m_released;
    std::optional<Result> m_candidate;
    double m_candidateTime = 0;
    double m_lastSample = -std::numeric_limits<double>::infinity();
};

} // namespace velmo
