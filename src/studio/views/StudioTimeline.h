#pragma once

#include "StudioTimelineLanes.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace velmo {

class StudioEditorPlayback;
class ValueSlider;
struct RecordingStudioProject;

// The Studio editor's timeline: the transport of the preview's player (play and pause, the
// playhead as a clock and as the "Video playhead" slider, the take's length) above the "Zoom"
// and "Highlights" lanes. It keeps no state of its own beyond what the page last told it: the
// draft's blocks, the selection and whether a position is being picked on the preview; the
// playhead and the player's state come from the playback. Main thread.
class StudioTimeline : public QWidget {
    Q_OBJECT
public:
    // `playback` outlives the timeline.
    explicit StudioTimeline(StudioEditorPlayback& playback, QWidget* parent = nullptr);

    // The take's length and its zooms and highlights; without a draft, an empty timeline.
    void setDraft(const RecordingStudioProject* draft);
    void setSelection(const std::optional<QUuid>& zoom, const std::optional<QUuid>& highlight);
    // While a position is picked on the preview the player waits.
    void setPicking(bool picking);

    QToolButton* playButton() const { return m_play; }
    QLabel* playheadClock() const { return m_clock; }
    ValueSlider* playhead() const { return m_playhead; }
    QLabel* durationClock() const { return m_duration; }
    StudioTimelineLanes* lanes() const { return m_lanes; }

    // What pressing play does: pauses a playing player; otherwise plays, from the start when the
    // playhead stands in the take's last tenth of a second.
    void playPressed();

Q_SIGNALS:
    // The user moved the playhead; the playback has already been set and sought there.
    void playheadMoved(double seconds);
    // A block was chosen (a click or a screen reader's Press).
    void chosen(StudioTimelineLanes::Lane lane, const QUuid& id);

private:
    void refreshTransport();
    void refreshPlayhead();

    StudioEditorPlayback& m_playback;
    double m_durationSeconds = 0;
    bool m_picking = false;
    QToolButton* m_play = nullptr;
    QLabel* m_clock = nullptr;
    ValueSlider* m_playhead = nullptr;
    QLabel* m_duration = nullptr;
    StudioTimelineLanes* m_lanes = nullptr;
};

} // namespace velmo
