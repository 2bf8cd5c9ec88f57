/*
 * Draws one still of a project. preview() validates the project, brings the asked time inside it,
 * fetches the screen frame and, if the project has one, the camera frame through exactFrame(), and
 * hands both to a renderer made for this call. A stop request surfaces as an exception at two
 * points, before the reads and before the drawing.
 */
#include "RecordingStudioExporter.h"

#include "RecordingStudioProjectRenderer.h"
#include "StudioPlaybackItem.h"
#include "media/MediaError.h"
#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MovieReader.h"
#include "media/MovieReaderCache.h"
#include "recording/RecordingError.h"

#include <QColorSpace>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

void checkStop(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled{};
}

// The frame of the movie at `time` exactly: the last one starting at or before it.
std::optional<QImage> exactFrame(MovieReaderCache* readers, const QString& path, qint64 time, int threads)
{
    const MovieReaderCache::Lease reader = StudioPlaybackItem::sourcePictures(readers, path, threads);
    std::optional<MovieReader::VideoFrame> frame = reader->frameAt(time);
    if (!frame)
        return std::nullopt;
    return std::move(frame->image);
}

} // namespace

QImage RecordingStudioExporter::preview(const RecordingStudioProject& project, double time, std::stop_token stop,
                                        MovieReaderCache* readers, int decoderThreads)
{
    project.validate();
    checkStop(stop);
    // Stays a thirtieth of a second short of the end: 10 s gives about 9.967. A project of 0.02 s
    // would give a negative time, so it gets 0.
    const double last = std::max(project.duration - 1.0 / 30.0, 0.0);
    // NaN and both infinities become 0, so an infinite time shows the start, not the end. In a 10
    // s project, -2 gives 0 and 12 gives about 9.967.
    const double at = std::max(std::min(std::isfinite(time) ? time : 0.0, last), 0.0);
    const qint64 mediaTime = std::llround(at * double(mediaTimescale));
    const QDir folder(project.directoryPath());
    const std::optional<QImage> screen = exactFrame(readers, folder.filePath(project.sourceFilename), mediaTime, decoderThreads);
    // The screen picture is required, while an absent camera picture is passed on to the renderer
    // as an empty optional.
    if (!screen)
        throw MediaError(QStringLiteral("read the screen source: no picture at %1 s").arg(at));
    // A camera that starts later than the screen has no picture yet: the bubble waits for it.
    std::optional<QImage> camera;
    if (project.cameraFilename)
        camera = exactFrame(readers, folder.filePath(*project.cameraFilename), mediaTime, decoderThreads);
    checkStop(stop);
    RecordingStudioProjectRenderer renderer(project);
    const QImage composed = renderer.image(*screen, camera, at);
    if (composed.isNull() || composed.width() != project.width || composed.height() != project.height)
        throw RecordingError(QStringLiteral("Couldn’t draw the Studio preview."));
    QImage still = composed.convertToFormat(QImage::Format_RGBA8888);
    // This only labels the pixels as sRGB; it converts no values.
    still.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return still;
}

} // namespace velmo
