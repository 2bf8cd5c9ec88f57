// The media services' player and the Studio's stills: the player engine the program is given,
// on the media layer's player with its movie and Studio items.

#include "MovieMediaServices.h"

#include "common/Json.h"
#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MoviePlayerItem.h"
#include "media/Player.h"
#include "recording/RecordingError.h"
#include "studio/RecordingStudioExporter.h"
#include "studio/StudioPlaybackItem.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace velmo {

namespace {

// The interactions last read from a project's text: the next version of the draft brings the
// same bytes, which are then not read again (an hour's take: 13 MB of JSON).
struct ReadEvents {
    std::mutex lock;
    QByteArray text;
    SharedVector<RecordingStudioEvent> events;

    void clear()
    {
        std::lock_guard guard(lock);
        text.clear();
        events.clear();
    }
};

SharedVector<RecordingStudioEvent> eventsOf(const QByteArray& text, ReadEvents* read)
{
    if (!read)
        return json::readArray<RecordingStudioEvent>(json::parse(text), studioEventFromJson);
    std::lock_guard guard(read->lock);
    // The same buffer handed over again is the same text; another one may hold it too.
    if (!text.isSharedWith(read->text) && text != read->text) {
        SharedVector<RecordingStudioEvent> events =
            json::readArray<RecordingStudioEvent>(json::parse(text), studioEventFromJson);
        read->text = text;
        read->events = std::move(events);
    }
    return read->events;
}

RecordingStudioProject projectOf(const RecordingStudioProjectText& text, ReadEvents* read = nullptr)
{
    RecordingStudioProject project = studioProjectFromJson(json::parse(text.json));
    if (text.events)
        project.events = eventsOf(*text.events, read);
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
    return RecordingPlayerEngine::Status::unknown;
}

// `reporting` is the number of the item whose maker ran last on the decoding thread: the player
// reports an item's status on that thread right after making it, so it names that report's item.
Player::Events playerEvents(RecordingPlayerEngine::Events events, std::shared_ptr<std::atomic<quint64>> reporting)
{
    return {
        .status =
            [status = std::move(events.status), itemStatus = std::move(events.itemStatus),
             reporting = std::move(reporting)](Player::Status s, const QString& sentence, qint64 duration) {
                if (itemStatus)
                    itemStatus(reporting->load(), statusOf(s), sentence, mediaSeconds(duration));
                else if (status)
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
        .soundMissing = std::move(events.soundMissing),
    };
}

// Not a time, or before the start: the start. Far past the end: the last picture.
qint64 mediaTicks(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
    return std::llround(bounded * double(mediaTimescale));
}

class MoviePlayerEngine final : public RecordingPlayerEngine {
public:
    MoviePlayerEngine(Events events, int decoderThreads, std::shared_ptr<MovieReaderCache> studioReaders)
        : m_studioReaders(std::move(studioReaders))
        , m_player(playerEvents(std::move(events), m_reporting))
        , m_threads(decoderThreads)
    {}

    void openMovie(const QString& path, const QString& failure) override
    {
        // The Studio is left: its movies need not stay open (a discarded take's files are
        // deleted, and an open one would keep their space taken).
        m_studioReaders->clear();
        m_events->clear();
        m_player.replaceItem(
            [path, threads = m_threads, item = ++m_items, reporting = m_reporting] {
                reporting->store(item);
                return std::make_unique<MoviePlayerItem>(path, threads);
            },
            failure);
    }

    void openStudio(const RecordingStudioProjectText& text, double seconds) override
    {
        m_player.replaceItem(
            [text, threads = m_threads, readers = m_studioReaders.get(), events = m_events.get(), item = ++m_items,
             reporting = m_reporting]() -> std::unique_ptr<PlayerItem> {
                reporting->store(item);
                RecordingStudioProject project;
                try {
                    project = projectOf(text, events);
                } catch (const std::exception&) {
                    throw PlayerItemError(StudioPlaybackItem::screenSentence());
                }
                return std::make_unique<StudioPlaybackItem>(std::move(project), threads, readers);
            },
            StudioPlaybackItem::screenSentence(), mediaTicks(seconds));
    }

    void close() override
    {
        m_studioReaders->clear();
        m_events->clear();
        ++m_items;
        m_player.clear();
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }

    void seek(double seconds) override { m_player.seek(mediaTicks(seconds)); }

private:
    // Declared first: the player's decoding thread, which gives readers back, is joined before
    // this goes.
    std::shared_ptr<MovieReaderCache> m_studioReaders;
    std::unique_ptr<ReadEvents> m_events = std::make_unique<ReadEvents>();
    // The items asked for so far (opens and closes), and the one the decoding thread made last.
    quint64 m_items = 0;
    std::shared_ptr<std::atomic<quint64>> m_reporting = std::make_shared<std::atomic<quint64>>(0);
    Player m_player;
    int m_threads;
};

} // namespace

std::unique_ptr<RecordingPlayerEngine> MovieMediaServices::makePlayer(RecordingPlayerEngine::Events events)
{
    return std::make_unique<MoviePlayerEngine>(std::move(events), m_codecThreads, m_studioReaders);
}

MediaOutcome<QImage> MovieMediaServices::studioStill(const RecordingStudioProjectText& text, double seconds,
                                                     std::stop_token stop)
{
    try {
        return MediaOutcome<QImage>::success(
            RecordingStudioExporter::preview(projectOf(text), seconds, stop, m_studioReaders.get(), m_codecThreads));
    } catch (const MediaJob::Cancelled&) {
        return MediaOutcome<QImage>::stopped();
    } catch (const RecordingError& error) {
        return MediaOutcome<QImage>::failure(error.errorDescription());
    } catch (const std::exception& error) {
        if (stop.stop_requested())
            return MediaOutcome<QImage>::stopped();
        return MediaOutcome<QImage>::failure(QString::fromUtf8(error.what()));
    }
}

} // namespace velmo
