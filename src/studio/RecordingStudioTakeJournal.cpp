#include "RecordingStudioTakeJournal.h"

#include "media/MediaError.h"
#include "platform/FileSystem.h"
#include "recording/RecordingError.h"
#include "recording/capture/RecordingWriter.h"

#include <exception>

namespace velmo {

namespace {

// Runs a step of the Studio capture; a failure goes on as RecordingError, as the writer reports
// only those. Files that cannot grow stop the take at the storage limit; other failures of the
// files or the movies say so in a sentence that names no path; the project checks keep their own.
template <typename Step>
decltype(auto) reported(Step&& step)
{
    try {
        return step();
    } catch (const RecordingError&) {
        throw;
    } catch (const FileError& failure) {
        throw RecordingError(RecordingWriter::sentence(failure.storageFull() ? RecordingWriter::Failure::storageLimit
                                                                             : RecordingWriter::Failure::videoWrite));
    } catch (const MediaError& failure) {
        throw RecordingError(RecordingWriter::sentence(failure.storageFull() ? RecordingWriter::Failure::storageLimit
                                                                             : RecordingWriter::Failure::videoWrite));
    } catch (const std::exception& failure) {
        throw RecordingError(QString::fromUtf8(failure.what()));
    }
}

RecordingStudioCapture::Options captureOptions(const RecordingTakeJournal::Take& take)
{
    RecordingStudioCapture::Options options;
    options.width = take.width;
    options.height = take.height;
    options.cameraOnly = take.cameraOnly;
    options.cursorEmbedded = take.cursorEmbedded;
    options.studio = take.studio;
    options.autoZoom = take.autoZoom;
    options.microphone = take.microphone;
    options.systemAudio = take.systemAudio;
    options.smoothCursor = take.smoothCursor;
    options.cursorScale = take.cursorScale;
    // A screen recorded at its own size is the capture movie's picture: it is encoded once.
    options.sourceWrittenWithCapture = take.sourceAtMovieSize && !take.cameraOnly;
    return options;
}

RecordingStudioEvent::Kind studioKind(RecordingTakeJournal::Event::Kind kind)
{
    using Kind = RecordingTakeJournal::Event::Kind;
    switch (kind) {
    case Kind::cursor: return RecordingStudioEvent::Kind::cursor;
    case Kind::click: return RecordingStudioEvent::Kind::click;
    case Kind::focus: return RecordingStudioEvent::Kind::focus;
    case Kind::reset: return RecordingStudioEvent::Kind::reset;
    case Kind::selection: return RecordingStudioEvent::Kind::selection;
    }
    return RecordingStudioEvent::Kind::cursor;
}

} // namespace

RecordingStudioTakeJournal::RecordingStudioTakeJournal(const Take& take, FileSystem& files)
    : m_capture(reported(
        [&] { return std::make_unique<RecordingStudioCapture>(take.capturePath, captureOptions(take), files); }))
{}

RecordingTakeJournalFactory RecordingStudioTakeJournal::factory(FileSystem& files)
{
    return [&files](const Take& take) -> std::unique_ptr<RecordingTakeJournal> {
        return std::make_unique<RecordingStudioTakeJournal>(take, files);
    };
}

RecordingStudioEvent RecordingStudioTakeJournal::studioEvent(const Event& event)
{
    // Both sides normalise points to the captured frame with y upward: nothing to convert.
    RecordingStudioEvent converted;
    converted.kind = studioKind(event.kind);
    converted.time = event.time;
    if (event.point)
        converted.point = StudioPoint{event.point->x(), event.point->y()};
    converted.zoom = event.zoom;
    converted.automatic = event.automatic;
    converted.cursorAssetID = event.cursorAssetID;
    if (event.regions) {
        converted.regions.emplace();
        for (const QRectF& r : *event.regions)
            converted.regions->push_back({{r.x(), r.y()}, {r.width(), r.height()}});
    }
    converted.backgroundLuminance = event.backgroundLuminance;
    return converted;
}

std::optional<QString> RecordingStudioTakeJournal::sourceMovieCopy() const
{
    if (!m_capture->writesSourceWithCapture())
        return std::nullopt;
    return m_capture->sourcePath();
}

void RecordingStudioTakeJournal::appendFrame(const CaptureFrame& source, const std::optional<CaptureFrame>& camera,
                                             qint64 time)
{
    reported([&] { m_capture->append(source.image, camera ? std::optional(camera->image) : std::nullopt, time); });
}

void RecordingStudioTakeJournal::appendAudio(const CaptureAudio& sound, bool microphone)
{
    // The writer hands sound over at take time, unpadded; the source movie pads it once.
    reported([&] { m_capture->appendAudio(sound, microphone); });
}

void RecordingStudioTakeJournal::record(const Event& event)
{
    reported([&] { m_capture->record(studioEvent(event)); });
}

QString RecordingStudioTakeJournal::storeCursor(const CaptureCursor& cursor)
{
    return reported([&] { return m_capture->storeCursor(cursor); });
}

void RecordingStudioTakeJournal::setCameraCorner(const QString& corner)
{
    m_capture->setCameraCorner(corner);
}

void RecordingStudioTakeJournal::finish(double duration)
{
    reported([&] { m_capture->finish(duration); });
}

} // namespace velmo
