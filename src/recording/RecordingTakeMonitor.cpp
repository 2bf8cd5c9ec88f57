// The watch over a running take: its clock at the notch every half second, and its end when
// it grows too large, runs too long, the disk fills or the engine fails. Every report carries
// the id of its take, so a late one of an earlier take changes nothing.

#include "RecordingCaptureText.h"
#include "RecordingLibrary.h"
#include "RecordingTake.h"

#include "common/AsyncOutcome.h"
#include "platform/FsProbe.h"

#include <QPointer>

namespace velmo {

namespace {

using Kind = RecordingPhase::Kind;

} // namespace

QCoro::Task<> RecordingTake::watchTake(QUuid id)
{
    if (!m_engine)
        co_return;
    QPointer<RecordingTake> self(this);
    const Outcome<double> elapsed = co_await awaitOutcome(m_engine->elapsed());
    if (!self || m_recordingID != id || !m_phase.running() || !elapsed)
        co_return;
    setElapsed(elapsed.value());
    qint64 free = 0; // a volume that can't be asked counts as full
    try {
        free = m_services.fs.availableBytes(m_parts.library.directory());
    } catch (const std::exception&) {}
    // A capture that can't be measured yet never counts as too large.
    const std::optional<qint64> size = m_services.fs.fileSize(capturePath(id));
    if ((size && *size > largestCapture) || m_elapsed >= longestTake || free <= leastFreeWhileRecording) {
        m_interrupted = RecordingCaptureText::limitReached;
        co_await stop(false);
    }
}

void RecordingTake::engineFailed(const QUuid& id, const QString& sentence)
{
    if (m_recordingID != id || m_phase.kind == Kind::idle || m_phase.kind == Kind::saving)
        return;
    m_interrupted = sentence;
    startDetached(stop(false));
}

} // namespace velmo
