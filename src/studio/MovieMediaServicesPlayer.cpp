// The media services' player and the Studio's stills: the player engine the program is given,
// on the media layer's player with its movie and Studio items.

#include "MovieMediaServices.h"

#include "RecordingStudioExporter.h"
#include "StudioPlaybackItem.h"
#include "common/Json.h"
#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MoviePlayerItem.h"
#include "media/Player.h"
#include "recording/RecordingError.h"

#include <QUrl>

#include <cmath>

namespace velmo {

namespace {

// Adapts the media layer's player to the engine interface the program uses, and renders single
// Studio pictures. Opening a movie or a project hands the player a factory that builds the
// matching item, while events travel back through wrappers that turn media-timescale integers into
// seconds and seeks make the opposite conversion. Playback and stills both decode the project text
// through the same helper, but a player item reports a bad project as one fixed sentence, whereas
// a still returns the error's own text.
RecordingStudioProject projectOf(const RecordingStudioProjectText& text)
{
    RecordingStudioProject project = studioProjectFromJson(json::parse(text.json));
    // A URL path without a final slash ends in a file name, so resolving "screen.mov" against
    // "/a/take" would give "/a/screen.mov"; with the slash it gives "/a/take/screen.mov".
    project.directoryURL = QUrl::fromLocalFile(
        text.directory.endsWith(QLatin1Char('/')) ? text.directory : text.directory + QLatin1Char('/'));
    return project;
}

RecordingPlayerEngine::Status statusOf(Player::Status status)
{
    switch (status) {
    case Player::Status::ready: return RecordingPlayerEngine::Status::ready;
    case Player::Status::failed: return RecordingPlayerEngine::Status::failed;
    case Player::Status::unknown: break;
    }
    // With no default case above, a compiler can warn about a status added later; until it is
    // mapped, it reads as unknown here.
    return RecordingPlayerEngine::Status::unknown;
}

Player::Events playerEvents(RecordingPlayerEngine::Events events)
{
    return {
        .status =
            [status = std::move(events.status)](Player::Status s, const QString& sentence, qint64 duration) {
                // The caller may leave a callback empty, and calling an empty one would throw, so
                // each wrapper tests its own first.
                if (status)
                    status(statusOf(s), sentence, mediaSeconds(duration));
            },
        .frame =
            [frame = std::move(events.frame)](const QImage& image, qint64 time) {
                if (frame)
                    frame(image, mediaSeconds(time));
            },
        .time =
            [time = std::move(events.time)](qint64 at) {
                if (time)
                    time(mediaSeconds(at));
            },
        .playing = std::move(events.playing),
    };
}

class MoviePlayerEngine final : public RecordingPlayerEngine {
public:
    MoviePlayerEngine(Events events, int decoderThreads)
        : m_player(playerEvents(std::move(events)))
        , m_threads(decoderThreads)
    {}

    void openMovie(const QString& path, const QString& failure) override
    {
        // The factory holds copies of the path and thread count, not this engine, so it stays
        // valid whenever it is run.
        m_player.replaceItem([path, threads = m_threads] { return std::make_unique<MoviePlayerItem>(path, threads); },
                             failure);
    }

    void openStudio(const RecordingStudioProjectText& text) override
    {
        m_player.replaceItem(
            [text, threads = m_threads]() -> std::unique_ptr<PlayerItem> {
                RecordingStudioProject project;
                try {
                    // Decoding happens inside the factory, so malformed project text surfaces when
                    // the item is built, not from this call.
                    project = projectOf(text);
                } catch (const std::exception&) {
                    throw PlayerItemError(StudioPlaybackItem::screenSentence());
                }
                return std::make_unique<StudioPlaybackItem>(std::move(project), threads);
            },
            StudioPlaybackItem::screenSentence());
    }

    void close() override { m_player.clear(); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }

    void seek(double seconds) override
    {
        // Not a time, or before the start: the start. Far past the end: the last picture.
        const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
        // Seconds become timescale units, rounded to the nearest: -3 and infinity both seek to 0,
        // and 5e12 is cut to 1e9 before the multiplication, which keeps the product within 64
        // bits.
        m_player.seek(std::llround(bounded * double(mediaTimescale)));
    }

private:
    Player m_player;
    int m_threads;
};

} // namespace

std::unique_ptr<RecordingPlayerEngine> MovieMediaServices::makePlayer(RecordingPlayerEngine::Events events)
{
    return std::make_unique<MoviePlayerEngine>(std::move(events), m_codecThreads);
}

MediaOutcome<QImage> MovieMediaServices::studioStill(const RecordingStudioProjectText& text, double seconds,
                                                     std::stop_token stop)
{
    try {
        return MediaOutcome<QImage>::success(RecordingStudioExporter::preview(projectOf(text), seconds, stop));
    } catch (const MediaJob::Cancelled&) {
        return MediaOutcome<QImage>::stopped();
    } catch (const RecordingError& error) {
        return MediaOutcome<QImage>::failure(error.errorDescription());
    } catch (const std::exception& error) {
        // Work interrupted by a stop can fail with some other error, which then counts as stopped.
        if (stop.stop_requested())
            return MediaOutcome<QImage>::stopped();
        return MediaOutcome<QImage>::failure(QString::fromUtf8(error.what()));
    }
}

} // namespace velmo
