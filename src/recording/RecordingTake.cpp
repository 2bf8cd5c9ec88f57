#include "RecordingTake.h"

#include "RecordingCameraPresenting.h"
#include "RecordingLibrary.h"
#include "RecordingPublication.h"
#include "RecordingSources.h"

#include "common/AsyncOutcome.h"
#include "common/UuidText.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace velmo {

namespace {

using Kind = RecordingPhase::Kind;

} // namespace

RecordingTake::RecordingTake(Host& host, Parts parts, Services services, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_parts(parts)
    , m_services(std::move(services))
{}

RecordingTake::~RecordingTake()
{
    // A take dropped with the recordings reports nothing more to them.
    if (m_engine)
        m_engine->setOnFailure({});
}

bool RecordingTake::quittingOrChangingAccount() const
{
    return m_parts.activity.holds(RecordingActivity::Kind::terminating)
           || m_parts.activity.holds(RecordingActivity::Kind::accountCleanup);
}

void RecordingTake::setPhase(RecordingPhase phase)
{
    m_phase = phase;
    updateStatus();
    m_host.resumeTerminationIfIdle();
}

void RecordingTake::setElapsed(double seconds)
{
    m_elapsed = seconds;
    updateStatus();
}

void RecordingTake::beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine)
{
    m_recordingID = id;
    m_engine = std::move(engine);
    m_elapsed = 0;
    setPhase({Kind::recording});
}

void RecordingTake::setCameraCorner(const QString& corner)
{
    m_cameraCorner = corner;
    if (m_engine)
        m_engine->setCameraCorner(corner);
}

bool RecordingTake::canRestart() const
{
    return m_phase.running() && !m_parts.activity.blocksRestart() && m_engine;
}

bool RecordingTake::canFocus() const
{
    return m_phase.running() && (!m_activeConfiguration || m_activeConfiguration->sourceID != RecordingSources::camera);
}

void RecordingTake::toggleFocus()
{
    if (!canFocus())
        return;
    m_focused = !m_focused;
    if (m_engine)
        m_engine->focus(m_focused ? std::optional<QPointF>(QPointF(0.5, 0.5)) : std::nullopt, 1.65, false);
    m_changes.request();
}

std::optional<NotchRecordingStatus> RecordingTake::status() const
{
    const auto stopOnly = [](QString label) {
        return NotchRecordingStatus{.label = std::move(label), .canStop = true};
    };
    switch (m_phase.kind) {
    case Kind::idle: return std::nullopt;
    case Kind::countdown: return stopOnly(QStringLiteral("Starting in ") + QString::number(m_phase.seconds));
    case Kind::preparing: return stopOnly(QStringLiteral("Preparing…"));
    case Kind::recording:
    case Kind::paused:
        return NotchRecordingStatus{.label = VelmoRecording::clock(m_elapsed),
                                    .paused = m_phase.kind == Kind::paused,
                                    .canPause = true,
                                    .canStop = true,
                                    .canRestart = canRestart()};
    case Kind::saving:
        if (m_parts.activity.holds(RecordingActivity::Kind::restarting))
            return NotchRecordingStatus{.label = QStringLiteral("Starting over…")};
        if (m_parts.publication.processingID())
            return NotchRecordingStatus{.label = QStringLiteral("Processing…")};
        if (m_parts.publication.uploading())
            return NotchRecordingStatus{.label = QStringLiteral("Uploading…")};
        return NotchRecordingStatus{.label = QStringLiteral("Finishing…")};
    }
    return std::nullopt;
}

void RecordingTake::updateStatus()
{
    Q_EMIT statusChanged(status());
    m_changes.request();
}

void RecordingTake::pause()
{
    if (!m_phase.running())
        return;
    const bool pausing = m_phase.kind == Kind::recording;
    if (m_engine)
        m_engine->setPaused(pausing);
    setPhase({pausing ? Kind::paused : Kind::recording});
}

QCoro::Task<> RecordingTake::stop(bool discard)
{
    if (m_phase.kind == Kind::preparing || m_phase.kind == Kind::countdown) {
        if (const auto cancel = std::exchange(m_cancelStart, {}))
            co_await cancel();
        co_return;
    }
    co_await finishTake(discard, false);
}

void RecordingTake::requestRestart()
{
    if (!canRestart() || !m_recordingID)
        return;
    m_restartConfirmationID = m_recordingID;
    m_restartConfirmation = true;
    m_changes.request();
}

void RecordingTake::dismissRestart()
{
    m_restartConfirmation = false;
    m_restartConfirmationID.reset();
    m_changes.request();
}

QCoro::Task<bool> RecordingTake::finishTake(bool discard, bool preserveSource)
{
    if (!m_engine || !m_phase.running())
        co_return false;
    bool succeeded = true;
    QPointer<RecordingTake> self(this);
    m_restartConfirmation = false;
    m_restartConfirmationID.reset();
    if (m_services.cameraOverlay)
        m_services.cameraOverlay->close();
    setPhase({Kind::saving});
    const QUuid id = *m_recordingID;
    const Outcome<double> stopped = co_await awaitOutcome(m_engine->stop());
    if (!self)
        co_return false;
    if (m_interrupted) {
        const std::optional<QString> message = m_host.message();
        m_host.setMessage(message ? *message + QLatin1Char(' ') + *m_interrupted : *m_interrupted);
        m_interrupted.reset();
    }
    RecordingLibrary& library = m_parts.library;
    std::vector<VelmoRecording>& entries = library.recordings;
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const VelmoRecording& r) { return r.id == id; });
    if (discard) {
        try {
            removeCaptureFiles(id, library.pathOf(uuidText(id) + QStringLiteral(".capture.mov")));
            if (at != entries.end()) {
                entries.erase(at);
                library.persist();
            }
            m_host.setMessage(QStringLiteral("Recording discarded."));
        } catch (const std::exception& failure) {
            succeeded = false;
            m_host.setError(
                QStringLiteral("Couldn’t finish discarding this take. Check its recovery copy before trying again. ")
                + QString::fromUtf8(failure.what()));
        }
    } else {
        try {
            VelmoRecording final = at != entries.end() ? *at : VelmoRecording{};
            final.id = id;
            if (final.filename.isEmpty())
                final.filename = uuidText(id) + QStringLiteral(".capture.mov");
            final.title =
                QStringLiteral("Recording · ") + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
            if (!stopped)
                std::rethrow_exception(stopped.error());
            final.duration = stopped.value();
            final.isRecoverable = true;
            if (at != entries.end())
                entries.erase(at);
            entries.insert(entries.begin(), final);
            library.selectedID = id;
            library.persist();
            co_await m_parts.publication.publish(id);
        } catch (const std::exception& failure) {
            succeeded = false;
            if (self)
                m_host.setError(QStringLiteral("Couldn’t finish the recording. Its temporary recovery copy is kept. ")
                                + QString::fromUtf8(failure.what()));
        }
        if (!self)
            co_return false;
    }
    m_tick.cancel();
    m_engine.reset();
    m_recordingID.reset();
    if (!preserveSource)
        m_host.releasePickedSource();
    setPhase({Kind::idle});
    if (!preserveSource && !quittingOrChangingAccount())
        Q_EMIT finished();
    co_return succeeded;
}

void RecordingTake::removeCaptureFiles(const QUuid& id, const QString& capture)
{
    if (m_services.willRemoveFiles)
        m_services.willRemoveFiles(id);
    for (const QString& path : {capture, RecordingLibrary::studioDirectory(capture)})
        if (m_services.files.exists(path))
            std::filesystem::remove_all(std::filesystem::path(path.toStdString()));
}

} // namespace velmo

#include "moc_RecordingTake.cpp"
