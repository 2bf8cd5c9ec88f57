/*
 * Joins the player's transport and the lanes to one playback and one draft. What the user does
 * goes to the playback or out as a signal, and the button and clock are rewritten when the
 * playback reports a change, so pressing play does not touch the button directly. The draft, the
 * selection and the picking state arrive through the setters, and the draft's length also caps the
 * slider and decides when play starts over.
 */
#include "StudioTimeline.h"

#include "StudioEditorPlayback.h"
#include "ValueSlider.h"

#include "recording/RecordingPlayer.h"
#include "recording/VelmoRecording.h"
#include "studio/RecordingStudioProject.h"
#include "ui/DashboardControls.h"
#include "ui/SymbolImage.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

QLabel* clockLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DashboardControls::sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 12));
    return label;
}

} // namespace

StudioTimeline::StudioTimeline(StudioEditorPlayback& playback, QWidget* parent) : QWidget(parent), m_playback(playback)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(10);
    m_play = new QToolButton(this);
    m_play->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_play->setFocusPolicy(Qt::StrongFocus);
    connect(m_play, &QToolButton::clicked, this, &StudioTimeline::playPressed);
    m_clock = clockLabel(this);
    // A fixed width keeps the slider beside it from changing size as the clock's text changes.
    m_clock->setFixedWidth(48);
    m_playhead = new ValueSlider(QStringLiteral("Video playhead"), this);
    m_playhead->setTextRowVisible(false);
    m_playhead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The seek comes before the signal, so whoever answers playheadMoved finds the playback
    // already sent to the new time.
    connect(m_playhead, &ValueSlider::moved, this, [this](double seconds) {
        m_playback.seek(seconds);
        // The page may reload the preview for the new playhead.
        Q_EMIT playheadMoved(seconds);
    });
    m_duration = clockLabel(this);
    transport->addWidget(m_play);
    transport->addWidget(m_clock);
    transport->addWidget(m_playhead, 1);
    transport->addWidget(m_duration);
    column->addLayout(transport);

    m_lanes = new StudioTimelineLanes(this);
    connect(m_lanes, &StudioTimelineLanes::chosen, this, &StudioTimeline::chosen);
    column->addWidget(m_lanes);

    connect(&m_playback, &StudioEditorPlayback::timeChanged, this, &StudioTimeline::refreshPlayhead);
    connect(&m_playback, &StudioEditorPlayback::playingChanged, this, &StudioTimeline::refreshTransport);
    connect(&m_playback, &StudioEditorPlayback::loadingChanged, this, &StudioTimeline::refreshTransport);
    connect(&m_playback, &StudioEditorPlayback::errorChanged, this, &StudioTimeline::refreshTransport);
    // Has to come after the widgets above are made, since setDraft writes to the lanes, both
    // clocks, the slider and the play button.
    setDraft(nullptr);
}

// Copies ids and times out of the draft and does not keep the pointer, so a later edit of the
// draft shows only after another call. Null gives empty lanes and a length of 0.
void StudioTimeline::setDraft(const RecordingStudioProject* draft)
{
    m_durationSeconds = draft ? draft->duration : 0;
    std::vector<StudioTimelineEvent> zooms;
    std::vector<StudioTimelineEvent> highlights;
    if (draft) {
        for (const RecordingStudioZoom& zoom : draft->zooms)
            zooms.push_back({zoom.id, zoom.start, zoom.end});
        for (const RecordingStudioHighlight& highlight : draft->highlights)
            highlights.push_back({highlight.id, highlight.start, highlight.end});
    }
    m_lanes->setDuration(m_durationSeconds);
    m_lanes->setEvents(StudioTimelineLanes::Lane::zoom, std::move(zooms));
    m_lanes->setEvents(StudioTimelineLanes::Lane::highlights, std::move(highlights));
    const QString duration = VelmoRecording::clock(m_durationSeconds);
    if (m_duration->text() != duration)
        m_duration->setText(duration);
    // Keeps the slider's range from being empty: a length of 0 gives 0 to 0.01, the same floor the
    // lanes use for their track.
    m_playhead->setRange(0, std::max(m_durationSeconds, 0.01));
    // Follows the new length and range because the slider's value is capped by them: when a take
    // goes from 10 s to 6 s, a playhead at 8 s is placed at 6.
    refreshPlayhead();
    refreshTransport();
}

void StudioTimeline::setSelection(const std::optional<QUuid>& zoom, const std::optional<QUuid>& highlight)
{
    m_lanes->setSelected(StudioTimelineLanes::Lane::zoom, zoom);
    m_lanes->setSelected(StudioTimelineLanes::Lane::highlights, highlight);
}

void StudioTimeline::setPicking(bool picking)
{
    if (picking == m_picking)
        return;
    m_picking = picking;
    refreshTransport();
}

void StudioTimeline::playPressed()
{
    if (m_playback.isPlaying()) {
        m_playback.player().pause();
        return;
    }
    // In a 10 s take a playhead at 9.95 s goes back to 0 first, while one at 9.5 s plays on from
    // there. In a take shorter than 0.1 s the limit is 0, so play starts over from any position.
    if (m_playback.time() >= std::max(m_durationSeconds - 0.1, 0.0))
        m_playback.seek(0);
    m_playback.player().play();
}

void StudioTimeline::refreshTransport()
{
    const bool playing = m_playback.isPlaying();
    const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    // The title stands for the icon too, so both are rebuilt only when the playing state flips. A
    // new button has no text, which makes the first call fill in both.
    if (m_play->text() != title) {
        m_play->setText(title);
        m_play->setIcon(
            QIcon(SymbolImage::pixmap(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                      QSize(14, 14), palette().color(QPalette::ButtonText), devicePixelRatioF())));
    }
    const QString name = playing ? QStringLiteral("Pause Studio preview") : QStringLiteral("Play Studio preview");
    if (m_play->accessibleName() != name)
        m_play->setAccessibleName(name);
    // Play needs all three conditions to hold, so each change of picking, loading or error has to
    // lead here.
    m_play->setEnabled(!m_picking && !m_playback.loading() && !m_playback.error());
}

void StudioTimeline::refreshPlayhead()
{
    const double time = m_playback.time();
    const QString clock = VelmoRecording::clock(time);
    if (m_clock->text() != clock)
        m_clock->setText(clock);
    // Only the slider is capped at the take's length; the clock and the slider's text show the
    // playback's own time.
    m_playhead->setValue(std::min(time, m_durationSeconds), clock);
}

} // namespace velmo

#include "moc_StudioTimeline.cpp"
