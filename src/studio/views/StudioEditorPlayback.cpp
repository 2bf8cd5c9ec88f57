#include "StudioEditorPlayback.h"

#include "common/Json.h"
#include "media/MediaJob.h"
#include "media/MediaJobs.h"
#include "recording/RecordingError.h"
#include "recording/RecordingMediaCall.h"
#include "recording/RecordingPlayer.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// A still run as a media job, cancelled with its handle.
class MediaStill final : public StudioEditorPlayback::StillRequest {
public:
    explicit MediaStill(MediaJob* job) : m_job(job) {}
    ~MediaStill() override
    {
        if (m_job)
            m_job->cancel();
    }

private:
    QPointer<MediaJob> m_job;
};

std::optional<RecordingStudioProjectText> previewText(const RecordingStudioProject& project)
{
    try {
        return RecordingStudioProjectText{project.directoryPath(), json::dump(studioProjectToJson(project)),
                                          std::nullopt};
    } catch (const std::exception&) {
        // A number that is not finite cannot be written: such a draft has nothing to show.
        return std::nullopt;
    }
}

} // namespace

StudioEditorPlayback::StudioEditorPlayback(RecordingPlayer& player, StillMaker stills, Scheduler& scheduler,
                                           QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_stills(std::move(stills))
    , m_scheduler(scheduler)
    , m_playing(player.isPlaying())
{
    connect(&m_player, &RecordingPlayer::playingChanged, this, [this](bool playing) {
        if (playing == m_playing)
            return;
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    });
    connect(&m_player, &RecordingPlayer::timeChanged, this, &StudioEditorPlayback::playerTimeChanged);
}

StudioEditorPlayback::~StudioEditorPlayback()
{
    dropReadiness();
}

StudioEditorPlayback::StillMaker StudioEditorPlayback::mediaStills(MediaJobs& jobs, RecordingMediaServices* media,
                                                                   const QUuid& recording)
{
    return [&jobs, media, recording](const RecordingStudioProject& project, double seconds,
                                     std::function<void(MediaOutcome<QImage>)> done) -> std::unique_ptr<StillRequest> {
        const std::optional<RecordingStudioProjectText> text = previewText(project);
        if (!media || !text) {
            done(MediaOutcome<QImage>::failure(openFailedMessage()));
            return nullptr;
        }
        MediaJob* job = startMediaCall<QImage>(
            jobs, recording, MediaJobKind::still,
            [media, text = *text, seconds](std::stop_token stop, const MediaProgress&) {
                return media->studioStill(text, seconds, std::move(stop));
            },
            std::move(done));
        return std::make_unique<MediaStill>(job);
    };
}

RecordingStudioProject StudioEditorPlayback::stillProject(RecordingStudioProject project)
{
    project.style.frame = false;
    project.style.autoZoom = false;
    project.style.cursorEnabled = false;
    project.style.clickHighlights = false;
    project.style.motionBlur = false;
    project.zooms.clear();
    project.highlights.clear();
    project.cameraFilename.reset();
    // With the cursor, the clicks and the zooms off nothing drawn reads the interactions; an
    // hour's take holds up to 120,000 of them, most of its file form, which the still would
    // otherwise write out on the main thread and read back for one picture.
    project.events.clear();
    return project;
}

void StudioEditorPlayback::setTime(double seconds)
{
    if (seconds == m_time)
        return;
    m_time = seconds;
    Q_EMIT timeChanged(seconds);
}

void StudioEditorPlayback::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    setTime(seconds);
    m_player.seek(seconds);
}

void StudioEditorPlayback::update(const RecordingStudioProject& project, bool selection)
{
    const quint64 g = ++m_generation;
    const double t0 = m_time;
    const double d = project.duration;
    // Assigned over the previous version, whose storage the next version's zooms and
    // highlights fit; the interactions (up to 120,000 on an hour's take) are shared, not copied.
    m_pending = project;
    m_still.reset();
    m_player.pause();
    setLoading(true);
    setError(std::nullopt);
    setImage(QImage());
    // A newer load replaces the wait, which cancels this one without a word; the pending
    // project is always the one of the load that waits.
    m_wait = m_scheduler.after(loadDelay, [this, g, selection, t0, d] {
        // Kept just inside the end of the take; a take without length starts at 0.
        const double last = d - 0.001 >= 0 ? d - 0.001 : 0;
        load(g, selection, std::min(t0, last));
    });
}

void StudioEditorPlayback::load(quint64 g, bool selection, double target)
{
    if (g != m_generation)
        return;
    if (selection) {
        if (!m_stills) {
            stillArrived(g, MediaOutcome<QImage>::failure(openFailedMessage()));
            return;
        }
        QPointer<StudioEditorPlayback> self(this);
        // The still goes without the interactions (see stillProject).
        std::unique_ptr<StillRequest> request =
            m_stills(stillProject(m_pending), target, [self, g](MediaOutcome<QImage> outcome) {
                if (self)
                    self->stillArrived(g, std::move(outcome));
            });
        // A maker that answered at once may have ended this load, or a newer one begun.
        if (self && g == m_generation)
            m_still = std::move(request);
        return;
    }

    const std::optional<RecordingStudioProjectText> text = pendingText();
    if (!text) {
        setError(openFailedMessage());
        setLoading(false);
        return;
    }
    dropReadiness();
    m_pendingSeek = target;
    m_readiness = connect(&m_player, &RecordingPlayer::statusChanged, this, [this, g] { playerStatusChanged(g); });
    // Opened at the playhead: its first picture is the one there, with no picture at the
    // item's start made and thrown away before a seek.
    m_player.openStudio(*text, target);
    // The playhead shows the target at once; the player's own reports follow once it is ready.
    setTime(target);
    playerStatusChanged(g);
}

std::optional<RecordingStudioProjectText> StudioEditorPlayback::pendingText()
{
    // The interactions are most of an hour's take and no edit changes them: their file form is
    // made once and handed over beside the rest, which is all that is written on each load.
    // The drafts of one session share their interactions, so that telling whether they are the
    // ones written is only a look at whether they are the same.
    SharedVector<RecordingStudioEvent> events = std::exchange(m_pending.events, {});
    std::optional<RecordingStudioProjectText> text;
    try {
        if (!m_eventsText || events != m_textEvents) {
            m_eventsText.reset();
            m_eventsText = json::dump(json::writeArray(events.items(), studioEventToJson));
            m_textEvents = events;
        }
        // Written with no interactions: they come apart, as the same bytes each time.
        text = RecordingStudioProjectText{m_pending.directoryPath(), json::dump(studioProjectToJson(m_pending)),
                                          *m_eventsText};
    } catch (const std::exception&) {
        // A number that is not finite cannot be written: such a draft has nothing to show.
    }
    m_pending.events = std::move(events);
    return text;
}

void StudioEditorPlayback::stillArrived(quint64 g, MediaOutcome<QImage> outcome)
{
    if (g != m_generation)
        return;
    m_still.reset();
    if (outcome.value)
        setImage(std::move(*outcome.value));
    else if (!outcome.cancelled)
        setError(outcome.error.isEmpty() ? openFailedMessage() : outcome.error);
    setLoading(false);
}

void StudioEditorPlayback::playerStatusChanged(quint64 g)
{
    if (g != m_generation)
        return;
    switch (m_player.status()) {
    case RecordingPlayer::Status::unknown: return;
    case RecordingPlayer::Status::failed:
        m_pendingSeek.reset();
        m_player.pause();
        setError(m_player.error().isEmpty() ? openFailedMessage() : m_player.error());
        break;
    case RecordingPlayer::Status::ready:
        // The item opened at the target, so no seek is needed to show it there.
        if (const std::optional<double> target = std::exchange(m_pendingSeek, std::nullopt))
            setTime(*target);
        break;
    }
    setLoading(false);
}

void StudioEditorPlayback::playerTimeChanged(double seconds)
{
    // While the item just opened waits to be shown at the playhead, its own start is no news.
    if (m_pendingSeek || !std::isfinite(seconds))
        return;
    setTime(std::max(seconds, 0.0));
}

void StudioEditorPlayback::leave()
{
    ++m_generation;
    m_wait.cancel();
    m_still.reset();
    dropReadiness();
    m_player.pause();
}

void StudioEditorPlayback::dropReadiness()
{
    if (m_readiness)
        disconnect(m_readiness);
    m_readiness = {};
    m_pendingSeek.reset();
}

void StudioEditorPlayback::setImage(QImage image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = std::move(image);
    Q_EMIT imageChanged();
}

void StudioEditorPlayback::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void StudioEditorPlayback::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

} // namespace velmo

#include "moc_StudioEditorPlayback.cpp"
