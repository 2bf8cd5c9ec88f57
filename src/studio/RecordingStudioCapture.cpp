#include "RecordingStudioCapture.h"
#include "StudioCaptureMessage.h"

#include "media/MediaTime.h"
#include "media/MovieWriter.h"
#include "platform/FileSystem.h"
#include "recording/capture/CaptureQueue.h"
#include "recording/capture/ContiguousAudio.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velmo {

namespace {

[[noreturn]] void failJournal(const char* operation, const QString& path, int error)
{
    throw FileError(QLatin1String(operation) + QLatin1String(" ") + path + QLatin1String(": ")
                        + QString::fromLocal8Bit(std::strerror(error)),
                    error);
}

// The encoder works on even sizes: an odd last column or row is left out.
QSize evenSize(QSize size)
{
    return {size.width() & ~1, size.height() & ~1};
}

} // namespace

// One editable source movie: H.264 at the first picture's size, optionally with the
// microphone's and then system audio's AAC tracks, with key frames at least every 2 s of take
// time, each starting a fragment that reaches the disk at once, so that a take cut short still
// leaves a movie that plays to within about 2 s of its end.
class RecordingStudioCapture::RawTrack {
public:
    RawTrack(const QString& path, const QImage& first, bool microphone, bool systemAudio)
        : m_size(evenSize(first.size()))
    {
        if (first.isNull() || m_size.width() < 2 || m_size.height() < 2)
            throwStudioCaptureError(StudioCaptureMessage::screenTrackNotPrepared);
        MovieWriter::Settings settings;
        settings.container = MovieWriter::Container::quickTime;
        settings.width = m_size.width();
        settings.height = m_size.height();
        settings.frameRate = 30;
        settings.videoBitRate = std::clamp<qint64>(4LL * m_size.width() * m_size.height(), 1500000, 12000000);
        // As the capture movie: a key frame, and so a fragment on disk, every second.
        settings.keyFrameInterval = 30;
        settings.keyFrameSeconds = 1;
        settings.lowDelay = true;
        settings.audioTracks = int(microphone) + int(systemAudio);
        settings.audioBitRate = 128000;
        settings.fragmentSeconds = 0.5; // every key frame starts one
        // Microphone first, then system audio.
        if (microphone)
            m_microphoneTrack = 0;
        if (systemAudio)
            m_systemTrack = microphone ? 1 : 0;
        m_writer = std::make_unique<MovieWriter>(path, settings);
    }

    void append(const QImage& picture, qint64 time)
    {
        if (m_last && time <= *m_last)
            return;
        if (picture.isNull())
            throwStudioCaptureError(StudioCaptureMessage::frameNotSaved);
        // A source that changes its size mid-take keeps the movie's.
        const QImage fitted = picture.size() == m_size ? picture
                              : evenSize(picture.size()) == m_size
                                  ? picture.copy(0, 0, m_size.width(), m_size.height())
                                  : picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The movie keeps no start offset of its own: a source that begins after the take (a
        // camera that starts late) shows its first picture from the take's start instead of
        // sliding to it.
        if (!m_last && time > 0)
            m_writer->appendVideo(fitted, 0);
        m_writer->appendVideo(fitted, time);
        m_last = time;
    }

    bool hasAudio(bool microphone) const { return (microphone ? m_microphoneTrack : m_systemTrack) >= 0; }

    void appendAudio(const CaptureAudio& audio, bool microphone)
    {
        if (audio.samples.size() % CaptureAudio::channels != 0)
            throwStudioCaptureError(StudioCaptureMessage::audioNotSaved);
        const int track = microphone ? m_microphoneTrack : m_systemTrack;
        // Like the pictures, sound keeps its place from the take's start: silence before the
        // first sound and in gaps, overlaps dropped. The writer hands sound over at take time
        // as it came, unpadded, so this is the only padding this movie gets.
        const auto placement = m_audio[size_t(track)].place(audio.time, audio.frames());
        if (placement)
            ContiguousAudio::write(*m_writer, track, audio, *placement);
    }

    void finish(double duration)
    {
        if (!m_last) {
            m_writer->cancel();
            throwStudioCaptureError(StudioCaptureMessage::sourceWithoutFrames);
        }
        // Never before the last frame has been shown for a frame's length.
        const qint64 lastEnd = *m_last + mediaTimescale / 30;
        const double requested = duration * double(mediaTimescale);
        const qint64 end =
            std::isfinite(requested) && requested > double(lastEnd) ? qint64(std::llround(requested)) : lastEnd;
        // The sound tracks reach the end of the take too.
        for (int track : {m_microphoneTrack, m_systemTrack})
            if (track >= 0)
                if (const auto padding = m_audio[size_t(track)].padTo(end))
                    ContiguousAudio::write(*m_writer, track, CaptureAudio{}, *padding);
        m_writer->finish(end);
    }

private:
    QSize m_size;
    std::unique_ptr<MovieWriter> m_writer;
    int m_microphoneTrack = -1;
    int m_systemTrack = -1;
    std::array<ContiguousAudio, 2> m_audio{};
    std::optional<qint64> m_last;
};

RecordingStudioCapture::RecordingStudioCapture(const QString& capturePath, const Options& options, FileSystem& files)
    : m_files(files)
    , m_microphone(options.microphone)
    , m_systemAudio(options.systemAudio)
    , m_sourceWrittenWithCapture(options.sourceWrittenWithCapture)
{
    const QString folder = RecordingStudioProject::directory(capturePath);
    if (m_files.exists(folder))
        throwStudioCaptureError(StudioCaptureMessage::projectExists);

    m_project.version = 1;
    m_project.directoryURL = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    m_project.duration = 0;
    m_project.width = options.width;
    m_project.height = options.height;
    m_project.cameraOnly = options.cameraOnly;
    m_project.cursorEmbedded = options.cursorEmbedded;
    m_project.sourceFilename = QStringLiteral("screen.mov");
    m_project.style.frame = options.studio;
    m_project.style.autoZoom = options.autoZoom;
    m_project.style.smoothCursor = options.smoothCursor;
    m_project.style.cursorScale = options.cursorScale;
    m_project.style.cursorEnabled = true;
    m_project.style.clickHighlights = true;
    m_project.style.motionBlur = true;
    m_project.style.cameraCorner = QStringLiteral("bottom-right");
    m_project.isComplete = false;
    m_project.effectsAppliedAfterRecording = true;
    m_project.save(m_files);

    m_journalPath = QDir(folder).filePath(QStringLiteral("events.jsonl"));
    try {
        m_files.writeAtomically(m_journalPath, QByteArray());
        m_files.makePrivateFile(m_journalPath);
    } catch (const FileError&) {
        throwStudioCaptureError(StudioCaptureMessage::journalNotCreated);
    }
    const QByteArray name = QFile::encodeName(m_journalPath);
    m_journal = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (m_journal < 0)
        failJournal("open", m_journalPath, errno);
}

RecordingStudioCapture::~RecordingStudioCapture()
{
    m_flusher.reset(); // its last flushes use the journal
    closeJournal();
}

void RecordingStudioCapture::flushLater(QStringList paths, bool journal)
{
    if (!m_flusher)
        m_flusher = std::make_unique<CaptureQueue>(RecordingClock::steady());
    if (journal)
        m_flushing->checkpointPending = true;
    m_flusher->post([this, flushing = m_flushing, paths = std::move(paths), journal] {
        try {
            if (journal && m_journal >= 0 && ::fsync(m_journal) != 0)
                failJournal("synchronise", m_journalPath, errno);
            for (const QString& path : paths)
                m_files.flush(path);
        } catch (...) {
            std::lock_guard guard(flushing->lock);
            if (!flushing->failure)
                flushing->failure = std::current_exception();
            flushing->failed = true;
        }
        if (journal)
            flushing->checkpointPending = false;
    });
}

void RecordingStudioCapture::throwFailedFlush()
{
    if (!m_flushing->failed.load())
        return;
    std::lock_guard guard(m_flushing->lock);
    std::rethrow_exception(m_flushing->failure);
}

void RecordingStudioCapture::finishFlushing()
{
    m_flusher.reset();
    throwFailedFlush();
}

void RecordingStudioCapture::closeJournal()
{
    if (m_journal >= 0)
        ::close(m_journal); // a failure to close changes nothing of what was written
    m_journal = -1;
}

QString RecordingStudioCapture::storeCursor(const RecordingStudioCursorSnapshot& snapshot)
{
    if (m_project.cursorAssets && m_project.cursorAssets->contains(snapshot.id))
        return snapshot.id;
    if ((m_project.cursorAssets && qsizetype(m_project.cursorAssets->size()) >= largestCursorCount)
        || snapshot.png.size() > RecordingStudioCursorSnapshot::largestPng)
        throwStudioCaptureError(StudioCaptureMessage::cursorArtworkLimit);
    const QString filename = QStringLiteral("cursor-") + snapshot.id + QStringLiteral(".png");
    RecordingStudioProject updated = m_project;
    if (!updated.cursorAssets)
        updated.cursorAssets.emplace();
    (*updated.cursorAssets)[snapshot.id] =
        RecordingStudioCursorAsset{filename, StudioSize{snapshot.size.width(), snapshot.size.height()},
                                   StudioPoint{snapshot.hotspot.x(), snapshot.hotspot.y()}};
    updated.validate();
    throwFailedFlush();
    const QString path = QDir(m_project.directoryPath()).filePath(filename);
    m_files.writeAtomically(path, snapshot.png, FileSystem::Flush::later);
    m_files.makePrivateFile(path);
    // Saved before any event names the image, so a project read after a kill has it.
    const QString projectPath = updated.saveUnflushed(m_files);
    m_project = std::move(updated);
    flushLater({path, projectPath}, false);
    return snapshot.id;
}

void RecordingStudioCapture::record(const RecordingStudioEvent& event)
{
    throwFailedFlush();
    if (qsizetype(m_events.size()) >= largestEventCount)
        throwStudioCaptureError(StudioCaptureMessage::interactionLimit);
    m_events.push_back(event);
    const QByteArray line = json::dump(studioEventToJson(event)) + '\n';
    if (m_journal < 0)
        failJournal("write", m_journalPath, EBADF);
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_journal, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // A line cut short would spoil the next one too: the journal keeps whole lines only.
            if (::ftruncate(m_journal, m_journalSize) != 0) {
                // Then the loader passes over the one line it cannot read.
            }
            failJournal("write", m_journalPath, error);
        }
        written += n;
    }
    m_journalSize += line.size();
}

QString RecordingStudioCapture::sourcePath() const
{
    return QDir(m_project.directoryPath()).filePath(m_project.sourceFilename);
}

void RecordingStudioCapture::append(const QImage& screen, const std::optional<QImage>& camera, qint64 time)
{
    throwFailedFlush();
    const QDir folder(m_project.directoryPath());
    if (m_sourceWrittenWithCapture) {
        if (screen.isNull())
            throwStudioCaptureError(StudioCaptureMessage::frameNotSaved);
    } else {
        if (!m_source)
            m_source = std::make_unique<RawTrack>(sourcePath(), screen, m_microphone, m_systemAudio);
        m_source->append(screen, time);
    }
    m_sourceFrames = true;
    if (!m_project.cameraOnly && camera) {
        if (!m_camera) {
            m_project.cameraFilename = QStringLiteral("camera.mov");
            m_camera = std::make_unique<RawTrack>(folder.filePath(*m_project.cameraFilename), *camera, false, false);
        }
        m_camera->append(*camera, time);
    }
    const double seconds = mediaSeconds(time);
    m_project.duration = seconds;
    if (seconds - m_lastCheckpoint >= checkpointInterval)
        checkpoint(seconds);
}

void RecordingStudioCapture::checkpoint(double seconds)
{
    // The disk has not finished the last one: the next frame tries again.
    if (m_flushing->checkpointPending.load())
        return;
    const QString path = m_project.saveUnflushed(m_files);
    m_lastCheckpoint = seconds;
    flushLater({path}, true);
}

void RecordingStudioCapture::appendAudio(const CaptureAudio& audio, bool microphone)
{
    if (m_sourceWrittenWithCapture || !m_source || !m_source->hasAudio(microphone))
        return;
    m_source->appendAudio(audio, microphone);
}

void RecordingStudioCapture::finish(double duration)
{
    finishFlushing();
    if (m_journal >= 0 && ::fsync(m_journal) != 0)
        failJournal("synchronise", m_journalPath, errno);
    closeJournal();
    if (!m_sourceFrames)
        throwStudioCaptureError(StudioCaptureMessage::noSourceFrames);
    if (m_source)
        m_source->finish(duration);
    if (m_camera)
        m_camera->finish(duration);
    RecordingStudioProject completed = m_project;
    completed.duration = duration;
    completed.events = m_events;
    completed.generateZooms();
    completed.isComplete = true;
    completed.save(m_files);
    m_project = std::move(completed);
    try {
        m_files.remove(m_journalPath);
    } catch (const FileError&) {
        // The complete project no longer reads the journal.
    }
}

} // namespace velmo
