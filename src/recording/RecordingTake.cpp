/*
 * Runs a take's life once its capture engine exists: it records the phase, pauses or zooms the
 * engine, and ends the take by keeping or discarding it. Phase changes go through setPhase, which
 * stores the phase, sends a freshly computed status to the notch and lets a waiting quit go on.
 * Ending a take moves it to saving, waits for the engine, updates the recordings library and, for
 * a kept take, waits for publishing before returning to idle. Since the object can be destroyed
 * during those waits, its members are touched again only after a weak pointer has been checked.
 */
#include "RecordingTake.h"

#include "RecordingCameraPresenting.h"
#include "RecordingError.h"
#include "RecordingLibrary.h"
#include "RecordingPublication.h"
#include "RecordingSources.h"

#include "common/AsyncOutcome.h"
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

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
{
    // The user moves the bubble; the recorded video's own bubble follows.
    if (m_services.cameraOverlay)
        m_services.cameraOverlay->onMove = [self = QPointer<RecordingTake>(this)](const QString& corner) {
            // The overlay is held by shared pointer and may outlive the take, so the callback
            // tests a weak pointer instead of relying on a captured this.
            if (self)
                self->setCameraCorner(corner);
        };
}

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

// The phase is stored first because both calls after it look at the take at once: the status is
// computed from the new phase, and the host decides whether a waiting quit may go on.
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

// The phase comes last: setting it announces a status immediately, which reads the engine (for
// canRestart) and the elapsed time. Set earlier, it would show the previous take's clock.
void RecordingTake::beginTake(const QUuid& id, std::unique_ptr<RecordingEngine> engine)
{
    m_recordingID = id;
    m_engine = std::move(engine);
    m_elapsed = 0;
    setPhase({Kind::recording});
}

void RecordingTake::setCameraCorner(const QString& corner)
{
    // Remembered even with no engine running; a live engine is told as well.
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
    // With no active configuration, focusing is allowed; only a configuration whose source is the
    // camera rules it out.
    return m_phase.running() && (!m_activeConfiguration || m_activeConfiguration->sourceID != RecordingSources::camera);
}

void RecordingTake::toggleFocus()
{
    if (!canFocus())
        return;
    m_focused = !m_focused;
    // Each call alternates: the first passes the centre point (0.5, 0.5), the next passes no
    // point, which zooms back out.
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
    // Saving covers several stages, so the order of the tests picks the label: a restart wins over
    // processing, and processing over uploading. "Finishing…" is what remains, for instance while
    // the engine is still stopping. None of these labels offers a button.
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
    // One call toggles: a recording take becomes paused, a paused one records again. The engine is
    // told before the new phase is announced.
    const bool pausing = m_phase.kind == Kind::recording;
    if (m_engine)
        m_engine->setPaused(pausing);
    setPhase({pausing ? Kind::paused : Kind::recording});
}

QCoro::Task<> RecordingTake::stop(bool discard)
{
    if (m_phase.kind == Kind::preparing || m_phase.kind == Kind::countdown) {
        // Taking the callback out of the member first means a second stop during the wait finds
        // nothing to cancel, while the local copy keeps the callable alive until the wait ends.
        // The phase is not changed here; the start's own task returns it to idle.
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
    // The question is tied to the take it was asked for, so a late answer can be told apart from
    // one meant for the current take.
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

QString RecordingTake::takeTitle(const QDateTime& at)
{
    // The locale's medium date: its long form with the month abbreviated and no weekday
    // ("Jan 5, 2024", "5 Jan 2024"). The weekday leads in most locales and ends some
    // ("2024. jan. 5., péntek"): the separator it leaves at either end goes with it.
    const QLocale locale;
    // Worked through: "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d, yyyy"; "yyyy. MMMM
    // d., dddd" first leaves "yyyy. MMMM d., ", then drops the trailing comma and space to give
    // "yyyy. MMM d.".
    QString form = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    static const QRegularExpression trailingSeparator(QStringLiteral("[,;\\s]+$"));
    form.remove(weekday);
    form.remove(trailingSeparator);
    form.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return QStringLiteral("Recording · ") + locale.toString(at.date(), form.trimmed()) + QLatin1Char(' ')
           + locale.toString(at.time(), QLocale::ShortFormat);
}

QCoro::Task<bool> RecordingTake::finishTake(bool discard, bool preserveSource)
{
    if (!m_engine || !m_phase.running())
        co_return false;
    QPointer<RecordingTake> self(this);
    m_restartConfirmation = false;
    m_restartConfirmationID.reset();
    // The half-second watch must not run on while the engine is being stopped.
    m_tick.cancel();
    if (m_services.cameraOverlay)
        m_services.cameraOverlay->close();
    setPhase({Kind::saving});
    const std::optional<QUuid> id = m_recordingID;
    // A failed stop comes back as a value instead of an exception, so both the discard and the
    // keep path can report it and still close the take. On success the value is the recorded
    // duration.
    const Outcome<double> stopped = co_await awaitOutcome(m_engine->stop());
    if (!self)
        co_return false;

    // On every path: the take is over and the controller idle again.
    const auto close = [this, preserveSource] {
        m_engine.reset();
        m_recordingID.reset();
        m_activeConfiguration.reset();
        m_focused = false;
        if (!preserveSource)
            m_host.releasePickedSource();
        // Engine, id and configuration are cleared before idle is announced, so listeners and a
        // resumed quit find no leftovers of the take. The finished signal follows last, when the
        // take is already idle.
        setPhase({Kind::idle});
        if (!preserveSource && !quittingOrChangingAccount())
            Q_EMIT finished();
    };
    static const QString discardFailed =
        QStringLiteral("Couldn’t finish discarding this take. Check its recovery copy before trying again. ");
    static const QString keepFailed =
        QStringLiteral("Couldn’t finish the recording. Its temporary recovery copy is kept. ");
    RecordingLibrary& library = m_parts.library;
    std::vector<VelmoRecording>& entries = library.recordings;
    const auto find = [&entries](const QUuid& take) {
        return std::find_if(entries.begin(), entries.end(), [&](const VelmoRecording& r) { return r.id == take; });
    };

    if (discard) {
        if (!stopped) {
            m_host.setError(discardFailed + sentenceOf(stopped.error(), QString()));
            close();
            co_return false;
        }
        try {
            if (id) {
                // The entry is looked up before it is erased because it holds the file name. If
                // removing the files throws, the entry is still in the library.
                if (const auto at = find(*id); at != entries.end())
                    removeCaptureFiles(*id, library.pathOf(at->filename));
                std::erase_if(entries, [&](const VelmoRecording& r) { return r.id == *id; });
                library.persist();
                if (library.selectedID == id)
                    library.selectedID = entries.empty() ? std::nullopt : std::optional<QUuid>(entries.front().id);
            }
        } catch (...) {
            m_host.setError(discardFailed + sentenceOf(std::current_exception(), QString()));
            close();
            co_return false;
        }
        m_host.setMessage(QStringLiteral("Recording discarded."));
        close();
        co_return true;
    }

    if (!stopped) {
        // The provisional entry and the take's files stay as they are.
        m_host.setError(keepFailed + sentenceOf(stopped.error(), QString()));
        close();
        co_return false;
    }
    m_host.releasePickedSource();
    if (!id) {
        close();
        co_return false;
    }
    const Date stoppedAt = m_services.clock.now();
    VelmoRecording kept;
    kept.id = *id;
    // The clock gives seconds and Qt wants milliseconds: 1700000000.25 becomes 1700000000250.
    kept.title = takeTitle(QDateTime::fromMSecsSinceEpoch(qint64(stoppedAt.secondsSince1970() * 1000)));
    kept.createdAt = stoppedAt;
    kept.duration = stopped.value();
    kept.filename = uuidText(*id) + QStringLiteral(".capture.mov");
    kept.isRecoverable = true;
    // The account and the effects flag exist only on the entry made at the start, so they are
    // copied before that entry is erased below.
    if (const auto provisional = find(*id); provisional != entries.end()) {
        kept.cloudAccountID = provisional->cloudAccountID;
        kept.effectsAppliedAfterRecording = provisional->effectsAppliedAfterRecording;
    }
    // Erasing before inserting leaves a single entry for this id, placed at the front of the list.
    std::erase_if(entries, [&](const VelmoRecording& r) { return r.id == *id; });
    entries.insert(entries.begin(), kept);
    library.selectedID = *id;
    try {
        library.persist();
    } catch (...) {
        m_host.setError(keepFailed + sentenceOf(std::current_exception(), QString()));
        close();
        co_return false;
    }
    // Publishing shows its own progress and outcome.
    co_await m_parts.publication.publish(*id);
    if (!self)
        co_return false;
    // Why the take ended early follows the publishing outcome.
    if (m_interrupted) {
        const std::optional<QString> message = m_host.message();
        // An existing message "A" and a reason "B" become "A B"; without a message the reason
        // stands alone.
        m_host.setMessage(message ? *message + QLatin1Char(' ') + *m_interrupted : *m_interrupted);
        m_interrupted.reset();
    }
    // Closing only now keeps the phase at saving throughout publishing, which is what lets the
    // notch show "Processing…" and "Uploading…".
    close();
    co_return true;
}

// The callback runs first so that users of the files can let go of them. The capture may be a file
// and the Studio path a folder; remove_all handles both, and it throws on failure, which the
// discard path catches and reports.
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
