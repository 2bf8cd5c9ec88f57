#include "StudioPlaybackItem.h"

#include "media/MediaError.h"
#include "media/MediaTime.h"
#include "media/MovieFileInput.h"
#include "media/MoviePlayerItem.h"
#include "media/MovieReader.h"
#include "recording/RecordingError.h"

#include <QDir>

#include <algorithm>
#include <future>

namespace velmo {

namespace {

constexpr qint64 gridStep = mediaTimescale / StudioPlaybackItem::frameRate;

// How long the movie's pictures play: as far as its file holds them, else as its header says.
qint64 playingLength(const MovieReader& reader)
{
    if (const std::optional<qint64> end = reader.playableVideoEnd())
        return *end;
    return reader.duration().value_or(0);
}

} // namespace

MovieReaderCache::Lease StudioPlaybackItem::sourcePictures(MovieReaderCache* readers, const QString& path,
                                                           int decoderThreads)
{
    MovieReaderCache::Lease lease = MovieReaderCache::take(
        readers, path, QStringLiteral("pictures/%1").arg(decoderThreads), [&path, decoderThreads] {
            auto reader =
                std::make_unique<MovieReader>(path, MovieReader::Media::video, QString(), MoviePlayerItem::localOnly());
            reader->setDecoderThreads(decoderThreads);
            // The frames around the grid's time and those being composed: their images are
            // reused once let go.
            reader->poolPictures(8);
            return reader;
        });
    // Images, whatever an item that had the reader before asked for.
    if (lease)
        lease->keepPictures(false);
    return lease;
}

void StudioPlaybackItem::Source::seek(qint64 time)
{
    current = reader->frameAt(time);
    next = reader->readVideoFrame();
}

void StudioPlaybackItem::Source::advance(qint64 time)
{
    while (next && next->time <= time) {
        current = std::move(next);
        next = reader->readVideoFrame();
    }
}

StudioPlaybackItem::StudioPlaybackItem(RecordingStudioProject project, int decoderThreads, MovieReaderCache* readers)
{
    try {
        project.validate();
    } catch (const RecordingError& error) {
        throw PlayerItemError(error.errorDescription());
    }
    const QDir folder(project.directoryPath());
    try {
        // The sources are opened by their paths inside the Studio folder: only a folder of
        // its own leads to them, never a link put in its place.
        FileSystem::requireOwnFolder(folder.path());
    } catch (const UnsafeFileError& found) {
        throw PlayerItemError(QString::fromUtf8(found.what()));
    } catch (const FileError&) {
        throw PlayerItemError(screenSentence());
    }
    try {
        m_screen.reader = sourcePictures(readers, folder.filePath(project.sourceFilename), decoderThreads);
        // A take the composer can draw on in its pictures' own colour has them read as decoded,
        // with no image: only the finished picture is converted.
        m_inYuv = RecordingStudioYuvComposer::suits(project, m_screen.reader->size(),
                                                    QSize(int(project.width), int(project.height)));
        if (m_inYuv)
            m_screen.reader->keepPictures(true, false);
        m_duration = playingLength(*m_screen.reader);
    } catch (const UnsafeMovieFile& found) {
        throw PlayerItemError(QString::fromUtf8(found.what()));
    } catch (const MediaError&) {
        throw PlayerItemError(screenSentence());
    }
    if (m_duration <= 0)
        throw PlayerItemError(screenSentence());
    m_screen.end = m_duration;

    std::optional<int> cameraID;
    if (project.cameraFilename) {
        auto camera = std::make_unique<Source>();
        try {
            camera->reader = sourcePictures(readers, folder.filePath(*project.cameraFilename), decoderThreads);
            // Placed at its own start: where its first picture is.
            const std::optional<MovieReader::VideoFrame> first = camera->reader->readVideoFrame();
            if (!first)
                throw PlayerItemError(cameraSentence());
            camera->start = std::max<qint64>(first->time, 0);
            camera->end = std::min(playingLength(*camera->reader), m_duration);
        } catch (const UnsafeMovieFile& found) {
            throw PlayerItemError(QString::fromUtf8(found.what()));
        } catch (const MediaError&) {
            throw PlayerItemError(cameraSentence());
        }
        // A camera wholly outside the screen's time leaves the bubble out.
        if (camera->end > camera->start) {
            m_camera = std::move(camera);
            cameraID = cameraTrack;
        }
    }
    try {
        // Every sound track of the screen movie, mixed at volume 1.0. The movie plays as long as
        // the longer of its pictures and its sound: a take whose pictures stalled before its
        // end keeps its last picture while the rest of its sound is heard.
        qint64 soundEnd = 0;
        m_audio = openPlayerSound(folder.filePath(project.sourceFilename), readers, std::nullopt, &soundEnd);
        if (m_audio)
            m_duration = std::max(m_duration, soundEnd);
    } catch (const MediaError&) {
        throw PlayerItemError(audioSentence());
    }
    m_instruction = std::make_shared<const RecordingStudioVideoInstruction>(
        std::move(project), mediaSeconds(m_duration), screenTrack, cameraID);
}

StudioPlaybackItem::~StudioPlaybackItem()
{
    cancelComposing();
}

void StudioPlaybackItem::cancelComposing()
{
    for (RecordingStudioVideoCompositor& compositor : m_compositors)
        compositor.cancelAll();
}

int StudioPlaybackItem::renderersBuilt() const
{
    return std::max(m_compositors[0].renderersBuilt(), m_compositors[1].renderersBuilt());
}

qint64 StudioPlaybackItem::gridTime(qint64 index) const
{
    return index * gridStep;
}

std::optional<MovieReader::VideoFrame> StudioPlaybackItem::seek(qint64 time)
{
    cancelComposing();
    m_ahead.reset();
    // The compositors are idle now. A composer remakes only what changed since its last
    // picture; after a seek the picture is made whole, the same whatever was shown before.
    for (Lane& lane : m_lanes)
        lane.composer.reset();
    const qint64 last = (m_duration - 1) / gridStep;
    m_index = std::clamp<qint64>(time / gridStep, 0, last);
    const qint64 at = gridTime(m_index);
    m_screen.seek(at);
    if (m_camera)
        m_camera->seek(at);
    if (m_audio)
        m_audio->seek(time);
    return finish(startComposing(m_index));
}

std::optional<MovieReader::VideoFrame> StudioPlaybackItem::nextVideo()
{
    const qint64 next = m_index + 1;
    if (gridTime(next) >= m_duration) {
        m_ahead.reset();
        return std::nullopt;
    }
    Composing now = m_ahead && m_ahead->index == next ? std::move(*m_ahead) : startComposing(next);
    m_ahead.reset();
    // The one after is decoded (and queued) while this one is composed.
    if (gridTime(next + 1) < m_duration)
        m_ahead = startComposing(next + 1);
    m_index = next;
    return finish(std::move(now));
}

qint64 StudioPlaybackItem::skipVideoTo(qint64 time)
{
    // The next one read is the first grid picture at or after `time`.
    const qint64 before = std::min((time + gridStep - 1) / gridStep - 1, (m_duration - 1) / gridStep - 1);
    if (before <= m_index)
        return 0;
    const qint64 passed = before - m_index;
    m_index = before;
    if (m_ahead && m_ahead->index <= before) {
        cancelComposing();
        m_ahead.reset();
    }
    return passed;
}

StudioPlaybackItem::Composing StudioPlaybackItem::startComposing(qint64 index)
{
    const qint64 at = gridTime(index);
    m_screen.advance(at);
    // Before the screen's first picture, that picture.
    const std::optional<MovieReader::VideoFrame>& screen = m_screen.current ? m_screen.current : m_screen.next;
    if (!screen)
        throw MediaError(RecordingStudioVideoCompositor::sourceFrameSentence());
    RecordingStudioVideoCompositor::Request request{.instruction = m_instruction,
                                                    .time = mediaSeconds(at),
                                                    .sources = {}};
    std::optional<QImage> camera;
    if (m_camera && at >= m_camera->start && at < m_camera->end) {
        m_camera->advance(at);
        if (m_camera->current)
            camera = m_camera->current->image;
    }
    if (m_inYuv) {
        Lane* lane = &m_lanes[index % 2];
        request.draw = [lane, screen = *screen, camera, time = request.time](RecordingStudioProjectRenderer& renderer) {
            return lane->draw(renderer, screen, camera, time);
        };
    } else {
        request.sources.emplace(screenTrack, screen->image);
        if (camera)
            request.sources.emplace(cameraTrack, *camera);
    }
    // Kept by the callback too: a composition cancelled with the item still has its promise.
    auto composed = std::make_shared<std::promise<RecordingStudioVideoCompositor::Result>>();
    Composing started{.index = index, .result = composed->get_future()};
    // Pictures in turn on two compositors: one composes while the other does the next.
    m_compositors[index % 2].startRequest(std::move(request), [composed](RecordingStudioVideoCompositor::Result done) {
        composed->set_value(std::move(done));
    });
    return started;
}

QImage StudioPlaybackItem::Lane::draw(RecordingStudioProjectRenderer& given, const MovieReader::VideoFrame& screen,
                                      const std::optional<QImage>& camera, double time)
{
    try {
        const std::optional<Bt709Conversion::ConstPlanes> planes = MovieReader::bt709Planes(screen);
        const QSize size = given.frameRenderer().size();
        if (planes) {
            if (renderer != &given || !composer) {
                composer = std::make_unique<RecordingStudioYuvComposer>(given);
                renderer = &given;
            }
            if (!picture)
                picture = std::make_unique<RecordingStudioYuvComposer::Picture>(size.width(), size.height());
            if (composer->compose(*planes, *picture, time, camera)) {
                // An image the player and the view have let go of, else a new one kept for
                // later pictures: a picture queued to be shown holds its image.
                QImage* into = nullptr;
                for (QImage& image : images)
                    if (image.isDetached() && image.size() == size) {
                        into = &image;
                        break;
                    }
                QImage fresh;
                if (!into) {
                    fresh = QImage(size, QImage::Format_ARGB32_Premultiplied);
                    if (fresh.isNull())
                        return {};
                    if (images.size() < imagesKept) {
                        images.push_back(std::move(fresh));
                        into = &images.back();
                    } else {
                        into = &fresh;
                    }
                }
                showing.convert(picture->constPlanes(), size.width(), size.height(), *into);
                return *into;
            }
        }
        // Nothing of the source shown (or a picture of another colour): the frame renderer's
        // own drawing.
        const QImage image = MovieReader::imageOf(screen);
        if (image.isNull())
            return {};
        return given.image(image, camera, time);
    } catch (const MediaError&) {
        return {};
    }
}

MovieReader::VideoFrame StudioPlaybackItem::finish(Composing composing)
{
    RecordingStudioVideoCompositor::Result done = composing.result.get();
    if (done.status == RecordingStudioVideoCompositor::Result::Status::finished)
        return MovieReader::VideoFrame{.image = std::move(done.frame), .time = gridTime(composing.index)};
    if (done.error)
        throw MediaError(done.error->errorDescription());
    throw MediaError(QStringLiteral("the composition was cancelled"));
}

std::optional<MovieReader::AudioChunk> StudioPlaybackItem::nextAudio()
{
    if (!m_audio)
        return std::nullopt;
    while (std::optional<MovieReader::AudioChunk> chunk = m_audio->next()) {
        if (chunk->time >= m_duration)
            return std::nullopt;
        // Cut to the composition's length.
        const qint64 room = (m_duration - chunk->time) * 48000 / mediaTimescale;
        if (chunk->frames() > room)
            chunk->samples.resize(size_t(room * 2));
        if (chunk->frames() > 0)
            return chunk;
    }
    return std::nullopt;
}

void StudioPlaybackItem::cancel()
{
    cancelComposing();
}

} // namespace velmo
