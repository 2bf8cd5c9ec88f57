#include "RecordingStudioExporter.h"

#include "RecordingStudioProjectRenderer.h"
#include "StudioExportText.h"

#include "media/MediaError.h"
#include "media/MediaJob.h"
#include "media/MovieReader.h"
#include "media/MovieTranscoder.h"
#include "media/MovieWriter.h"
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
#include <mutex>
#include <optional>
#include <thread>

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

} // namespace

void RecordingStudioExporter::exportProject(const RecordingStudioProject& project, const QString& destination,
                                            const Progress& progress, std::stop_token stop, int threads)
{
    project.validate();
    if (!(project.duration > 0))
        fail(StudioExportText::noFrames);
    stopIfAsked(stop);
    const Staging staging(destination);

    const QString render = staging.file("render.mov");
    renderVideo(
        project, render, [&progress](double fraction) { progress ? progress(fraction * 0.85) : void(); }, stop,
        threads);
    stopIfAsked(stop);

    // The rendered pictures and how long they last.
    if (tracksOf(render, MovieReader::Media::video) < 1)
        fail(StudioExportText::renderedVideoUnusable);
    const std::optional<qint64> rendered = MovieReader(render, MovieReader::Media::video, 0).duration();
    if (!rendered || *rendered <= 0)
        fail(StudioExportText::renderedVideoUnusable);

    // Every sound track of the screen source, in its order, cut to the rendered length.
    const QString screen = QDir(project.directoryPath()).filePath(project.sourceFilename);
    MovieTranscoder::Encoding encoding;
    encoding.video = render;
    encoding.end = *rendered;
    encoding.threads = threads;
    const int soundTracks = tracksOf(screen, MovieReader::Media::audio);
    for (int track = 0; track < soundTracks; ++track) {
        stopIfAsked(stop);
        encoding.sound.push_back({screen, track});
    }
    const QString result = staging.file("result.mp4");
    MovieTranscoder::encodeForSharing(result, encoding, {}, stop);
    stopIfAsked(stop);

    // The limit stops the encoding early: a result shorter than the rendered video, or one
    // the cloud would refuse, is not a share-ready file.
    const std::optional<qint64> length = MovieReader(result, MovieReader::Media::video, 0).duration();
    if (!length || mediaSeconds(*length) < mediaSeconds(*rendered) - shortfallAllowed)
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

void RecordingStudioExporter::renderVideo(const RecordingStudioProject& project, const QString& destination,
                                          const Progress& progress, const std::stop_token& stop, int threads)
{
    const QDir folder(project.directoryPath());
    const QString screenPath = folder.filePath(project.sourceFilename);
    if (tracksOf(screenPath, MovieReader::Media::video) < 1)
        fail(StudioExportText::screenWithoutVideo);
    MovieReader screen(screenPath, MovieReader::Media::video, 0, threads);

    std::optional<MovieReader> camera;
    if (project.cameraFilename) {
        const QString cameraPath = folder.filePath(*project.cameraFilename);
        if (!QFileInfo::exists(cameraPath) || tracksOf(cameraPath, MovieReader::Media::video) < 1)
            fail(StudioExportText::cameraMissing);
        camera.emplace(cameraPath, MovieReader::Media::video, 0);
    }

    MovieWriter::Settings settings;
    settings.container = MovieWriter::Container::quickTime;
    settings.width = int(project.width);
    settings.height = int(project.height);
    settings.videoBitRate = MovieWriter::captureBitRate(settings.width, settings.height);
    settings.threads = threads;
    std::optional<MovieWriter> writer;
    try {
        writer.emplace(destination, settings);
    } catch (const MediaError& error) {
        if (error.code() == 0)
            fail(StudioExportText::encoderUnavailable);
        throw;
    }

    RecordingStudioProjectRenderer renderer(project);
    const qint64 duration = qint64(project.duration * double(mediaTimescale));
    const qint64 latest = duration + mediaTimescale / 10;
    std::optional<MovieReader::VideoFrame> pendingCamera = camera ? camera->readVideoFrame() : std::nullopt;
    std::optional<QImage> cameraFrame;
    std::optional<qint64> lastWritten;
    double lastReported = -1;
    try {
        ReadAhead frames(screen);
        while (true) {
            stopIfAsked(stop);
            std::optional<MovieReader::VideoFrame> frame = frames.next();
            if (!frame)
                break;
            const qint64 t = frame->time;
            // Reading goes on to the end of the source; what lies past the project is left out.
            if (t > latest)
                continue;
            while (camera && pendingCamera && pendingCamera->time <= t) {
                cameraFrame = std::move(pendingCamera->image);
                pendingCamera = camera->readVideoFrame();
            }
            if (frame->image.isNull())
                fail(StudioExportText::frameUndecodable);
            const QImage picture = renderer.image(frame->image, cameraFrame, mediaSeconds(t));
            if (picture.isNull())
                fail(StudioExportText::outOfMemory);
            // A frame whose time does not follow the last one's is not written.
            if (!writer->appendVideo(picture, t) && (!lastWritten || t > *lastWritten))
                fail(StudioExportText::frameUnwritable);
            const double fraction = std::min(mediaSeconds(t) / project.duration, 1.0);
            if (fraction - lastReported >= 0.01) {
                lastReported = fraction;
                if (progress)
                    progress(fraction);
            }
            lastWritten = std::max(t, lastWritten.value_or(t));
        }
    } catch (...) {
        writer->cancel();
        throw;
    }
    if (!lastWritten) {
        writer->cancel();
        fail(StudioExportText::sourceIncomplete);
    }
    // At least the project's length, and one frame past the last.
    writer->finish(std::max(duration, *lastWritten + mediaTimescale / 30));
    stopIfAsked(stop);
}

} // namespace velmo
