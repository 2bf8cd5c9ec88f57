#include "RecordingMP4Preparation.h"

#include "common/SharedFlight.h"
#include "common/UuidText.h"
#include "media/MediaJob.h"
#include "media/MediaJobs.h"
#include "platform/FileSystem.h"
#include "recording/RecordingCloudLibrary.h"
#include "recording/RecordingError.h"
#include "recording/RecordingLibrary.h"
#include "recording/RecordingMediaCall.h"
#include "recording/RecordingMediaServices.h"
#include "recording/RecordingPublishingHost.h"
#include "recording/RecordingShareText.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmo {

namespace {

// Ends the preparation whatever its outcome: the temporary file goes, the processing state is
// cleared when it still shows this take, and the take's exclusive hold is let go.
class PreparationEnd {
public:
    PreparationEnd(RecordingPublishingHost& host, QUuid id, QString temporary)
        : m_host(&host)
        , m_id(id)
        , m_temporary(std::move(temporary))
    {}
    ~PreparationEnd()
    {
        QFile::remove(m_temporary);
        if (!m_host)
            return;
        RecordingPublicationOutcome outcome;
        if (m_host->situation().processingID == m_id) {
            outcome.processingID = std::nullopt;
            outcome.processingProgress = std::nullopt;
        }
        outcome.exporting = std::pair(m_id, false);
        m_host->apply(std::move(outcome));
    }
    PreparationEnd(const PreparationEnd&) = delete;
    PreparationEnd& operator=(const PreparationEnd&) = delete;

private:
    QPointer<RecordingPublishingHost> m_host;
    QUuid m_id;
    QString m_temporary;
};

void putInPlace(const QString& temporary, const QString& destination)
{
    // A rename replaces a file of that name in one step, or creates it.
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(destination);
    if (std::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        throw FileError(QStringLiteral("Couldn’t put the prepared recording in place: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(error))),
                        error);
    }
}

} // namespace

std::optional<double> RecordingMP4Preparation::advanced(std::optional<double> shown, double fraction)
{
    if (!std::isfinite(fraction))
        return shown;
    return std::min(std::max(fraction, shown.value_or(0.0)), 1.0);
}

QCoro::Task<> RecordingMP4Preparation::run(RecordingPublishingHost& owner, QUuid id)
{
    QPointer<RecordingPublishingHost> host = &owner;
    const RecordingLibrary& library = owner.library();
    const VelmoRecording* entry = library.find(id);
    if (!entry || !entry->filename.endsWith(QLatin1String(".mov")))
        co_return;
    const std::vector<QUuid> preparing = owner.situation().exportingIDs;
    if (std::find(preparing.begin(), preparing.end(), id) != preparing.end())
        throw RecordingError(RecordingShareText::alreadyPreparing);
    owner.apply({.processingID = id, .processingProgress = std::nullopt, .exporting = std::pair(id, true)});

    const int generation = owner.cloudLibrary().generation();
    const QString source = library.pathOf(entry->filename);
    const QString destination = library.preparedFile(source);
    const QString temporary = library.pathOf(QLatin1Char('.') + uuidText(id) + QStringLiteral(".prepared-")
                                             + uuidText(QUuid::createUuid()) + QStringLiteral(".mp4"));
    const PreparationEnd end(owner, id, temporary);
    // The Studio's render is what this take must be shared as when it applies its effects
    // afterwards; the capture module also finds a project that says so by itself.
    const bool effects = entry->effectsAppliedAfterRecording.value_or(false);
    if (effects)
        owner.apply({.processingProgress = 0.0});

    RecordingMediaServices* media = owner.media();
    if (!media)
        throw RecordingError(RecordingShareText::exportFailed);
    auto converted = std::make_shared<SharedFlight<MediaOutcome<double>>>();
    const MediaJob* job = startMediaCall<double>(
        owner.mediaJobs(), id, MediaJobKind::mp4Preparation,
        [media, source, temporary, effects](std::stop_token stop, const MediaProgress& progress) {
            return media->makeMP4(source, temporary, effects, std::move(stop), progress);
        },
        [converted](MediaOutcome<double> outcome) { converted->succeed(std::move(outcome)); },
        [host, generation, id](double fraction) {
            // Reports of another account's library, or of a take no longer shown, are dropped.
            if (!host || host->cloudLibrary().generation() != generation)
                return;
            const RecordingPublishingHost::Situation situation = host->situation();
            if (situation.processingID != id)
                return;
            host->apply({.processingProgress = advanced(situation.processingProgress, fraction)});
        });
    if (!job)
        throw MediaJob::Cancelled();
    co_await converted->wait();
    if (!host)
        co_return;
    const MediaOutcome<double>& outcome = converted->value();
    if (outcome.cancelled)
        throw MediaJob::Cancelled();
    if (!outcome)
        throw RecordingError(outcome.error.isEmpty() ? RecordingShareText::exportFailed : outcome.error);

    // The take may have gone meanwhile: nothing is put in place then.
    const VelmoRecording* current = host->library().find(id);
    if (!current)
        co_return;
    putInPlace(temporary, destination);
    VelmoRecording prepared = *current;
    prepared.filename = QFileInfo(destination).fileName();
    prepared.isRecoverable = false;
    if (std::isfinite(*outcome.value))
        prepared.duration = *outcome.value;
    RecordingPublicationOutcome switched;
    switched.write = RecordingPublicationOutcome::LibraryWrite{.entries = {prepared}, .throwsFailure = true};
    host->apply(std::move(switched));
    // Only once the library names the MP4 does the capture go.
    QFile::remove(source);
}

} // namespace velmo
