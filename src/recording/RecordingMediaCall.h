#pragma once

#include "RecordingError.h"
#include "RecordingMediaServices.h"
#include "media/MediaError.h"
#include "media/MediaJobs.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmo {

// Runs one call of the media services as a job of `jobs`, keyed by the recording and the
// kind, and hands its outcome to `done` on the main thread: the call's own, a cancelled one
// when the job was cancelled (while it waited, or through its stop token, whatever the call
// answered then), or a failure with the reason when the call threw. `progress` hears the
// call's progress on the main thread. Null, and `done` never called, once the jobs are shut
// down: the application is quitting.
template <class T>
MediaJob* startMediaCall(MediaJobs& jobs, const QUuid& recording, MediaJobKind kind,
                         std::function<MediaOutcome<T>(std::stop_token, const MediaProgress&)> call,
                         std::function<void(MediaOutcome<T>)> done, std::function<void(double)> progress = {})
{
    // Written by the worker; read once the job has ended, after its thread was joined.
    auto answer = std::make_shared<std::optional<MediaOutcome<T>>>();
    MediaJob* const job =
        jobs.start(recording, kind, [call = std::move(call), answer](const MediaJob::Context& context) {
            *answer = call(context.stopToken(), [&context](double fraction) { context.reportProgress(fraction); });
        });
    if (!job)
        return nullptr;
    if (progress)
        QObject::connect(job, &MediaJob::progressed, job, std::move(progress));
    QObject::connect(job, &MediaJob::finished, job, [job, answer, done = std::move(done)](MediaJob::Ending ending) {
        if (ending == MediaJob::Ending::completed && *answer) {
            done(std::move(**answer));
            return;
        }
        if (ending != MediaJob::Ending::failed) {
            done(MediaOutcome<T>::stopped());
            return;
        }
        QString reason;
        if (const std::exception_ptr thrown = job->error()) {
            try {
                std::rethrow_exception(thrown);
            } catch (const std::exception& failure) {
                reason = dynamic_cast<const MediaError*>(&failure) ? unreadableMovieSentence() : sentenceOf(failure);
            } catch (...) {}
        }
        done(MediaOutcome<T>::failure(reason));
    });
    return job;
}

} // namespace velmo
