#include "RecordingStudioExporter.h"

#include "RecordingStudioProjectRenderer.h"
#include "RecordingStudioYuvComposer.h"
#include "StudioExportText.h"

#include "media/MediaError.h"
#include "media/MovieFileInput.h"
#include "media/MediaJob.h"
#include "media/MovieReader.h"
#include "media/MovieTranscoder.h"
#include "media/MovieWriter.h"
#include "media/SoundMix.h"
#include "platform/FileSystem.h"
#include "recording/RecordingError.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmo {

namespace {

// The sharing limit: a share-ready file of this size or more is refused by the cloud.
constexpr qint64 sharingLimitBytes = 52428800;
// A result may end this much before the rendered video (the encoder's last frame).
constexpr double shortfallAllowed = 0.25;

void stopIfAsked(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

[[noreturn]] void fail(const QString& sentence)
{
    throw RecordingError(sentence);
}

// The staging folder of one export, removed with everything in it when the export ends.
class Staging {
public:
    explicit Staging(const QString& destination)
        : m_path(QFileInfo(destination).absolutePath() + QStringLiteral("/.studio-export-")
                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    {
        FileSystem::real().makePrivateDirectory(m_path);
    }
    ~Staging() { QDir(m_path).removeRecursively(); }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    QString file(const char* name) const { return m_path + QLatin1Char('/') + QLatin1String(name); }

private:
    QString m_path;
};

// Decodes a movie's pictures a few frames ahead on a thread of its own, in order, so that
// decoding and the colour conversion overlap the drawing and encoding of the frames before.
// A failure of the reader reaches the caller with the frame it stopped at.
class ReadAhead {
public:
    explicit ReadAhead(MovieReader& reader) : m_reader(reader), m_thread([this](std::stop_token stop) { run(stop); }) {}
    ~ReadAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_thread.request_stop();
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next frame; nothing at the end. Throws what the reader threw.
    std::optional<MovieReader::VideoFrame> next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_frames.empty() || m_ended; });
        if (!m_frames.empty()) {
            std::optional<MovieReader::VideoFrame> frame = std::move(m_frames.front());
            m_frames.pop_front();
            m_changed.notify_all();
            return frame;
        }
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }

private:
    static constexpr size_t ahead = 3;

    void run(const std::stop_token& stop)
    {
        try {
            while (!stop.stop_requested()) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_frames.size() < ahead || stop.stop_requested(); });
                    if (stop.stop_requested())
                        break;
                }
                std::optional<MovieReader::VideoFrame> frame = m_reader.readVideoFrame();
                if (!frame)
                    break;
                {
                    const std::lock_guard lock(m_mutex);
                    m_frames.push_back(std::move(*frame));
                }
                m_changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }

    MovieReader& m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<MovieReader::VideoFrame> m_frames;
    bool m_ended = false;
    std::exception_ptr m_error;
    // Last, so that it starts once everything it uses is there.
    std::jthread m_thread;
};

// The number of `kind` streams of a movie; none for a movie that cannot be read at all.
int tracksOf(const QString& path, MovieReader::Media kind)
{
    return MovieReader::tracks(path, kind);
}

// Hands the writer a stretch of the summed sound, when there is one.
void handOn(MovieWriter& writer, const std::optional<MovieReader::AudioChunk>& sound)
{
    if (sound)
        writer.appendAudio(0, sound->samples.data(), sound->frames(), sound->time);
}

// The last stage of the export: converts the composed pictures and encodes them with the sound
// on a thread of its own, a few frames behind the drawing, in the order they were handed in.
// A failure there reaches the drawing thread at its next hand-over or at the end.
class EncodeStage {
public:
    EncodeStage(MovieWriter& writer, SoundMix& sound)
        : m_writer(writer), m_sound(sound), m_thread([this](std::stop_token stop) { run(stop); })
    {
    }
    ~EncodeStage() { stopNow(); }
    EncodeStage(const EncodeStage&) = delete;
    EncodeStage& operator=(const EncodeStage&) = delete;

    // Queues a picture; waits while the stage is `depth` frames behind. Throws what the stage
    // threw. False once the byte limit has stopped the encoding: the rest is not wanted.
    bool push(QImage picture, MovieReader::VideoFrame source)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < depth || m_error || m_limited; });
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_limited)
            return false;
        m_queue.push_back({std::move(picture), std::move(source), {}});
        m_changed.notify_all();
        return true;
    }

    // As push, for a picture composed in YUV, shown from `time` on.
    bool push(std::unique_ptr<RecordingStudioYuvComposer::Picture> picture, qint64 time)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < depth || m_error || m_limited; });
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_limited)
            return false;
        MovieReader::VideoFrame at;
        at.time = time;
        m_queue.push_back({{}, std::move(at), std::move(picture)});
        m_changed.notify_all();
        return true;
    }

    // A YUV picture the stage is done with, to compose the next frame in; nothing when none
    // is free yet.
    std::unique_ptr<RecordingStudioYuvComposer::Picture> freePicture()
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return nullptr;
        std::unique_ptr<RecordingStudioYuvComposer::Picture> picture = std::move(m_free.back());
        m_free.pop_back();
        return picture;
    }
    void recycle(std::unique_ptr<RecordingStudioYuvComposer::Picture> picture)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(picture));
    }

    // Waits for everything queued to be encoded, then ends the thread. Throws what it threw.
    // Whether the byte limit stopped it.
    bool drain()
    {
        {
            std::unique_lock lock(m_mutex);
            m_closed = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_ended; });
        }
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
        return m_limited;
    }

    // Stops at once, whatever is queued (a failure or a cancel elsewhere).
    void stopNow()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_thread.request_stop();
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    static constexpr size_t depth = 2;

    struct Item {
        QImage picture;
        MovieReader::VideoFrame source; // the frame it was drawn from, at its time
        std::unique_ptr<RecordingStudioYuvComposer::Picture> yuv; // instead of `picture`
    };

    void run(const std::stop_token& stop)
    {
        try {
            while (true) {
                Item item;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return !m_queue.empty() || m_closed || stop.stop_requested(); });
                    if (stop.stop_requested() || m_queue.empty())
                        break;
                    item = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                m_changed.notify_all();
                handOn(m_writer, m_sound.take(item.source.time));
                if (item.yuv) {
                    m_writer.appendVideo(item.yuv->constPlanes(), item.source.time);
                    recycle(std::move(item.yuv));
                } else {
                    m_writer.appendVideo(item.picture, item.source.time, item.source);
                }
                if (m_writer.reachedByteLimit()) {
                    const std::lock_guard lock(m_mutex);
                    m_limited = true;
                    break;
                }
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_queue.clear();
        m_changed.notify_all();
    }

    MovieWriter& m_writer;
    SoundMix& m_sound;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    std::vector<std::unique_ptr<RecordingStudioYuvComposer::Picture>> m_free;
    bool m_closed = false;
    bool m_ended = false;
    bool m_limited = false;
    std::exception_ptr m_error;
    // Last, so that it starts once everything it uses is there.
    std::jthread m_thread;
};

} // namespace

void RecordingStudioExporter::exportProject(const RecordingStudioProject& project, const QString& destination,
                                            const Progress& progress, std::stop_token stop, int threads)
{
    project.validate();
    if (!(project.duration > 0))
        fail(StudioExportText::noFrames);
    stopIfAsked(stop);
    const Staging staging(destination);

    // One pass draws the pictures and encodes them with the sound straight into the share
    // file: drawing into an intermediate movie and encoding that again would cost a second
    // encoding and a generation of quality, for the same file.
    const QString result = staging.file("result.mp4");
    const Rendered rendered = renderVideo(
        project, result, [&progress](double fraction) { progress ? progress(fraction * 0.85) : void(); }, stop,
        threads);
    stopIfAsked(stop);

    // The limit stops the encoding early: a result shorter than the rendered video, or one
    // the cloud would refuse, is not a share-ready file.
    if (rendered.limited)
        fail(StudioExportText::exceedsSharingLimit);
    const std::optional<qint64> length = MovieReader(result, MovieReader::Media::video, 0).duration();
    if (!length || mediaSeconds(*length) < mediaSeconds(rendered.end) - shortfallAllowed)
        fail(StudioExportText::exceedsSharingLimit);
    const QFileInfo resultInfo(result);
    if (!resultInfo.exists() || resultInfo.size() >= sharingLimitBytes)
        fail(StudioExportText::exceedsSharingLimit);

    stopIfAsked(stop);
    const QByteArray from = QFile::encodeName(result);
    const QByteArray to = QFile::encodeName(destination);
    if (std::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        throw FileError(QStringLiteral("Couldn’t put the Studio video in place: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(error))),
                        error);
    }
    if (progress)
        progress(1.0);
}

RecordingStudioExporter::Rendered RecordingStudioExporter::renderVideo(const RecordingStudioProject& project,
                                                                     const QString& destination,
                                                                     const Progress& progress,
                                                                     const std::stop_token& stop, int threads)
{
    const QDir folder(project.directoryPath());
    // The sources are opened by their paths inside the Studio folder: only a folder of its
    // own leads to them, never a link put in its place (its pictures would go into the take).
    try {
        FileSystem::requireOwnFolder(folder.path());
    } catch (const UnsafeFileError& found) {
        throw UnsafeMovieFile(found);
    }
    const QString screenPath = folder.filePath(project.sourceFilename);
    if (tracksOf(screenPath, MovieReader::Media::video) < 1)
        fail(StudioExportText::screenWithoutVideo);
    MovieReader screen(screenPath, MovieReader::Media::video, 0, threads);

    std::optional<MovieReader> camera;
    if (project.cameraFilename) {
        const QString cameraPath = folder.filePath(*project.cameraFilename);
        // Missing is a camera that was not saved; anything else there is opened (and a link or
        // a special file refused) by the reader.
        if (FileSystem::real().entryAt(cameraPath).kind == FileSystem::Kind::missing
            || tracksOf(cameraPath, MovieReader::Media::video) < 1)
            fail(StudioExportText::cameraMissing);
        camera.emplace(cameraPath, MovieReader::Media::video, 0);
    }

    // Every sound track of the screen source, in its order, summed into the share file's one
    // track, which spans the movie from its start to its end.
    std::vector<MovieReaderCache::Lease> soundTracks;
    for (int i = 0, tracks = tracksOf(screenPath, MovieReader::Media::audio); i < tracks; ++i)
        soundTracks.emplace_back(std::make_unique<MovieReader>(screenPath, MovieReader::Media::audio, i));
    SoundMix sound(std::move(soundTracks), std::nullopt, SoundMix::Start::movieStart);

    // The share file's encoding: the project's pictures fitted into 1920 × 1080, constant
    // quality within 6 Mbit/s peaks, a key frame at least every 60 frames, index in front,
    // within the sharing limit.
    const QSize pictures(int(project.width), int(project.height));
    const QSize size = MovieTranscoder::fitted(pictures, MovieTranscoder::shareSize);
    MovieWriter::Settings settings;
    settings.container = MovieWriter::Container::mp4;
    settings.width = size.width();
    settings.height = size.height();
    settings.frameSize = pictures;
    settings.frameRate = 30;
    settings.keyFrameInterval = 60;
    settings.quality = 23;
    settings.peakBitRate = 6000000;
    settings.peakBufferBits = 12000000;
    settings.audioTracks = sound.empty() ? 0 : 1;
    settings.audioBitRate = 128000;
    settings.fastStart = true;
    settings.byteLimit = MovieTranscoder::shareByteLimit;
    settings.threads = threads;
    std::optional<MovieWriter> writer;
    try {
        writer.emplace(destination, settings);
    } catch (const MediaError& error) {
        if (error.code() == 0)
            fail(StudioExportText::encoderUnavailable);
        throw;
    }

    // What a frame leaves as the source showed it goes to the encoder as the source held it.
    // A screen take at its own size is composed in the source's YUV, with images made only
    // for the frames drawn in BGRA.
    const bool inYuv = RecordingStudioYuvComposer::suits(project, screen.size(), size);
    screen.keepPictures(true, !inYuv);
    RecordingStudioProjectRenderer renderer(project);
    RecordingStudioYuvComposer composer(renderer);
    const qint64 duration = qint64(project.duration * double(mediaTimescale));
    const qint64 latest = duration + mediaTimescale / 10;
    std::optional<MovieReader::VideoFrame> pendingCamera = camera ? camera->readVideoFrame() : std::nullopt;
    std::optional<QImage> cameraFrame;
    std::optional<qint64> lastWritten;
    double lastReported = -1;
    bool limited = false;
    // A frame handed on: progress in steps of at least 1 %.
    const auto report = [&](qint64 t) {
        const double fraction = std::min(mediaSeconds(t) / project.duration, 1.0);
        if (fraction - lastReported >= 0.01) {
            lastReported = fraction;
            if (progress)
                progress(fraction);
        }
        lastWritten = t;
    };
    // Three stages on threads of their own, each a few frames ahead of the next: decoding,
    // drawing (this thread) and encoding.
    try {
        ReadAhead frames(screen);
        EncodeStage encoding(*writer, sound);
        while (true) {
            stopIfAsked(stop);
            std::optional<MovieReader::VideoFrame> frame = frames.next();
            if (!frame)
                break;
            const qint64 t = frame->time;
            // Reading goes on to the end of the source; what lies past the project is left
            // out, and so is a frame whose time does not follow the last one's.
            if (t > latest || (lastWritten && t <= *lastWritten))
                continue;
            while (camera && pendingCamera && pendingCamera->time <= t) {
                cameraFrame = std::move(pendingCamera->image);
                pendingCamera = camera->readVideoFrame();
            }
            if (inYuv) {
                if (const auto planes = MovieReader::bt709Planes(*frame)) {
                    std::unique_ptr<RecordingStudioYuvComposer::Picture> composed = encoding.freePicture();
                    if (!composed)
                        composed = std::make_unique<RecordingStudioYuvComposer::Picture>(size.width(), size.height());
                    if (composer.compose(*planes, *composed, mediaSeconds(t), cameraFrame)) {
                        frame.reset(); // the decoder's picture goes back to it at once
                        if (!encoding.push(std::move(composed), t)) {
                            limited = true;
                            break;
                        }
                        report(t);
                        continue;
                    }
                    encoding.recycle(std::move(composed));
                }
                frame->image = MovieReader::imageOf(*frame);
            }
            if (frame->image.isNull())
                fail(StudioExportText::frameUndecodable);
            QImage picture = renderer.image(frame->image, cameraFrame, mediaSeconds(t));
            if (picture.isNull())
                fail(StudioExportText::outOfMemory);
            if (!encoding.push(std::move(picture), std::move(*frame))) {
                limited = true;
                break;
            }
            report(t);
        }
        limited = encoding.drain() || limited;
    } catch (...) {
        writer->cancel();
        throw;
    }
    if (!lastWritten) {
        writer->cancel();
        fail(StudioExportText::sourceIncomplete);
    }
    if (limited) {
        writer->cancel();
        return {*lastWritten, true};
    }
    stopIfAsked(stop);
    // At least the project's length, and one frame past the last.
    const qint64 end = std::max(duration, *lastWritten + mediaTimescale / 30);
    try {
        handOn(*writer, sound.finish(end));
        writer->finish(end);
    } catch (...) {
        writer->cancel();
        throw;
    }
    if (writer->reachedByteLimit())
        return {end, true};
    stopIfAsked(stop);
    return {end, false};
}

} // namespace velmo
