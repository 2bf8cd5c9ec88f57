/*
 * Carries out media work on movies (probing, MP4 conversion, Studio export, thumbnails) and
 * returns results as values instead of exceptions. Each method wraps its work in a lambda and runs
 * it through one helper, which sorts what was thrown into stopped or failed. The stop token goes
 * both to the work, which can end early, and to the helper, which uses it to tell a stop from a
 * real error. The only state used here is the thread count fixed at construction.
 */
#include "MovieMediaServices.h"

#include "ScreenRecorder.h"
#include "common/Json.h"
#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MovieProbe.h"
#include "media/MovieThumbnail.h"
#include "platform/FileSystem.h"
#include "recording/RecordingError.h"
#include "recording/RecordingShareText.h"
#include "studio/RecordingStudioExporter.h"
#include "studio/RecordingStudioProject.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmo {

namespace {

// Runs one call and answers with its outcome: the value, stopped once the stop token was
// raised (whatever the work threw then), or the sentence of what it threw.
template <class T, class Work>
MediaOutcome<T> answer(const std::stop_token& stop, Work work)
{
    try {
        // A void result has no value to pass on, so the call and the success are separate
        // statements.
        if constexpr (std::is_void_v<T>) {
            work();
            return MediaOutcome<T>::success();
        } else {
            return MediaOutcome<T>::success(work());
        }
    } catch (const MediaJob::Cancelled&) {
        // Counts as stopped without asking the token, since the exception itself says the work was
        // cancelled.
        return MediaOutcome<T>::stopped();
    } catch (const RecordingError& error) {
        // Work interrupted by a stop may surface as an ordinary error; the token is checked first
        // so the user's stop isn't shown as a failure.
        if (stop.stop_requested())
            return MediaOutcome<T>::stopped();
        return MediaOutcome<T>::failure(error.errorDescription());
    } catch (const std::exception& error) {
        if (stop.stop_requested())
            return MediaOutcome<T>::stopped();
        return MediaOutcome<T>::failure(QString::fromUtf8(error.what()));
    } catch (...) {
        return MediaOutcome<T>::failure(QStringLiteral("unknown failure"));
    }
}

// The Studio's road of a take's conversion: its project rendered, when the take has one that
// applies its effects after recording.
bool renderThroughStudio(const QString& source, const QString& destination, const MediaProgress& progress,
                         std::stop_token stop, int threads)
{
    const QString folder = RecordingStudioProject::directory(source);
    // False means nothing was rendered and the destination is untouched by this function; a take
    // without a project file ends here before any loading.
    if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("project.json"))))
        return false;
    const RecordingStudioProject project = RecordingStudioProject::load(source, FileSystem::real());
    if (project.effectsAppliedAfterRecording != true)
        return false;
    // Checked after the effects test, so an incomplete project fails the conversion only when its
    // effects were still to be applied. Throwing, unlike returning false, ends in a failure
    // outcome with this sentence.
    if (!project.isComplete)
        throw RecordingError(RecordingShareText::studioIncomplete);
    RecordingStudioExporter::exportProject(project, destination, progress, std::move(stop), threads);
    return true;
}

} // namespace

// Zero or a negative count becomes 1, so later calls can pass the number on unchecked.
MovieMediaServices::MovieMediaServices(int codecThreads) : m_codecThreads(std::max(codecThreads, 1)) {}

MediaOutcome<RecordingMovieProbe> MovieMediaServices::probeMovie(const QString& path, std::stop_token stop)
{
    return answer<RecordingMovieProbe>(stop, [&] {
        const MovieProbe probe = MovieProbe::of(path, stop);
        return RecordingMovieProbe{.duration = mediaSeconds(probe.duration), .hasVideoFrame = probe.hasVideoFrame};
    });
}

MediaOutcome<double> MovieMediaServices::makeMP4(const QString& source, const QString& destination,
                                                 bool requirePostProcessing, std::stop_token stop,
                                                 const MediaProgress& progress)
{
    return answer<double>(stop, [&] {
        // Copied to a local so the render callback below captures the number itself and doesn't
        // depend on this object.
        const int threads = m_codecThreads;
        return ScreenRecorder::makeMP4(
            source, destination, requirePostProcessing, progress, stop,
            [threads](const QString& from, const QString& to, const MediaProgress& reported, std::stop_token stopping) {
                return renderThroughStudio(from, to, reported, std::move(stopping), threads);
            },
            threads);
    });
}

MediaOutcome<void> MovieMediaServices::exportStudioProject(const QByteArray& project, const QString& projectDirectory,
                                                           const QString& destination, std::stop_token stop,
                                                           const MediaProgress& progress)
{
    return answer<void>(stop, [&] {
        RecordingStudioProject read = studioProjectFromJson(json::parse(project));
        // The closing slash marks the URL as a folder: a relative name resolved against /a/take/
        // gives /a/take/name, but against /a/take it would give /a/name.
        read.directoryURL = QUrl::fromLocalFile(QDir(projectDirectory).absolutePath() + QLatin1Char('/'));
        RecordingStudioExporter::exportProject(read, destination, progress, stop, m_codecThreads);
    });
}

MediaOutcome<QImage> MovieMediaServices::thumbnail(const QString& path, double seconds, QSize bound, bool partial,
                                                   std::stop_token stop)
{
    return answer<QImage>(stop, [&] {
        // NaN and infinity become 0 before the rounding below, which has no defined result for
        // them; a negative time such as -2 also becomes 0, the start.
        const double at = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
        return movieThumbnail(path, std::llround(at * double(mediaTimescale)), bound, partial, stop, m_codecThreads);
    });
}

} // namespace velmo
