#include "MovieMediaServices.h"

#include "media/MediaJob.h"
#include "media/MediaTime.h"
#include "media/MovieProbe.h"
#include "recording/RecordingError.h"

#include <algorithm>
#include <exception>

namespace velmo {

namespace {

// Runs one call and answers with its outcome: the value, stopped once the stop token was
// raised (whatever the work threw then), or the sentence of what it threw.
template <class T, class Work>
MediaOutcome<T> answer(const std::stop_token& stop, Work work)
{
    try {
        return MediaOutcome<T>::success(work());
    } catch (const MediaJob::Cancelled&) {
        return MediaOutcome<T>::stopped();
    } catch (const RecordingError& error) {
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

} // namespace

MovieMediaServices::MovieMediaServices(int codecThreads) : m_codecThreads(std::max(codecThreads, 1)) {}

MediaOutcome<RecordingMovieProbe> MovieMediaServices::probeMovie(const QString& path, std::stop_token stop)
{
    return answer<RecordingMovieProbe>(stop, [&] {
        const MovieProbe probe = MovieProbe::of(path, stop);
        return RecordingMovieProbe{.duration = mediaSeconds(probe.duration), .hasVideoFrame = probe.hasVideoFrame};
    });
}

} // namespace velmo
