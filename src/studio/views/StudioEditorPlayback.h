#pragma once

#include "platform/Scheduler.h"
#include "recording/RecordingMediaServices.h"
#include "studio/RecordingStudioProject.h"

#include <QByteArray>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class MediaJobs;
class RecordingPlayer;

// The Studio editor's preview: the page's one player and the playhead, transport and load
// state that its preview, timeline and panels show. Each version of the draft becomes either
// the live composition in the player (the normal case) or, while a zoom focus or an area is
// being picked on the picture, a still of the unedited source frame. Loads wait 0.18 s first,
// so that a burst of edits (a slider being dragged) renders only its last version, and a
// newer load supersedes an older one at any point through the generation. The player stays
// paused across loads. Main thread.
class StudioEditorPlayback : public QObject {
    Q_OBJECT
public:
    // A still being made; destroying the handle cancels the work.
    class StillRequest {
    public:
        virtual ~StillRequest() = default;
    };
    // Starts the still of `project` at `seconds`; `done` comes later on the main thread with
    // the picture, the sentence of a failure, or a cancellation.
    using StillMaker = std::function<std::unique_ptr<StillRequest>(
        const RecordingStudioProject& project, double seconds, std::function<void(MediaOutcome<QImage>)> done)>;

    // How long a load waits for further edits before it renders.
    static constexpr double loadDelay = 0.18;
    // What a live preview whose player cannot play says when the player gives no reason.
    static QString openFailedMessage()
    {
        return QStringLiteral("The Studio preview could not open. Your saved recording is unchanged.");
    }

    // `player` and `scheduler` outlive the object.
    StudioEditorPlayback(RecordingPlayer& player, StillMaker stills, Scheduler& scheduler, QObject* parent = nullptr);
    ~StudioEditorPlayback() override;

    // The stills of the media services, run as media jobs of the recording being edited.
    static StillMaker mediaStills(MediaJobs& jobs, RecordingMediaServices* media, const QUuid& recording);
    // The project as the still for picking shows it: the source frame without the Studio's frame,
    // zooms, cursor, clicks, motion blur, highlights or camera bubble, and so without the
    // interactions, which nothing left would draw.
    static RecordingStudioProject stillProject(RecordingStudioProject project);

    RecordingPlayer& player() const { return m_player; }
    // The playhead in seconds; the player's reports move it about every tenth of a second.
    double time() const { return m_time; }
    void setTime(double seconds);
    // Every seek of the editor: the playhead first, then the player, exactly to that time.
    void seek(double seconds);
    bool isPlaying() const { return m_playing; }
    // The still while picking; null otherwise.
    const QImage& image() const { return m_image; }
    bool loading() const { return m_loading; }
    // The sentence shown over the preview when loading or playing failed.
    const std::optional<QString>& error() const { return m_error; }
    quint64 generation() const { return m_generation; }

    // Loads the preview of `project`: the still of its source frame when `selection`, else its
    // live composition at the playhead (kept just inside the take's end). Never fails: a
    // failure ends in `error`.
    void update(const RecordingStudioProject& project, bool selection);
    // The page goes away: any load under way is dropped, the player's state is no longer
    // followed and it is paused.
    void leave();

Q_SIGNALS:
    void timeChanged(double seconds);
    void playingChanged(bool playing);
    void imageChanged();
    void loadingChanged(bool loading);
    void errorChanged();

private:
    void load(quint64 generation, bool selection, double target);
    // The pending project's file form for the player; none for a draft that cannot be written.
    std::optional<RecordingStudioProjectText> pendingText();
    void stillArrived(quint64 generation, MediaOutcome<QImage> outcome);
    void playerStatusChanged(quint64 generation);
    void playerTimeChanged(double seconds);
    void setImage(QImage image);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void dropReadiness();

    RecordingPlayer& m_player;
    StillMaker m_stills;
    Scheduler& m_scheduler;
    double m_time = 0;
    bool m_playing = false;
    QImage m_image;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    ScheduledWork m_wait;
    std::unique_ptr<StillRequest> m_still;
    // Following the current live item's state, for the load that opened it.
    QMetaObject::Connection m_readiness;
    // Where the item just opened is shown; the player's own reports of the playhead wait until
    // it is ready.
    std::optional<double> m_pendingSeek;
    // The project of the load that waits.
    RecordingStudioProject m_pending;
    // The interactions of the last live load, and their file form.
    SharedVector<RecordingStudioEvent> m_textEvents;
    std::optional<QByteArray> m_eventsText;
};

} // namespace velmo
