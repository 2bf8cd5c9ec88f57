/*
 * Keeps the last reported take status for the strip and turns its clicks into calls on the
 * controller that the shell supplies.
 */
#include "RecordingNotchSlots.h"

#include "RecordingController.h"

#include "common/AsyncOutcome.h"

#include <QCoroTask>

namespace velmo {

RecordingNotchSlots::RecordingNotchSlots(Shell shell, QObject* parent)
    : NotchSlotSource(parent)
    , m_shell(std::move(shell))
{}

void RecordingNotchSlots::setStatus(const std::optional<NotchRecordingStatus>& status)
{
    // An equal status is dropped, so slotsChanged fires on real changes only.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT slotsChanged();
}

void RecordingNotchSlots::pauseRecording()
{
    m_shell.controller().pause();
}

void RecordingNotchSlots::stopRecording()
{
    startDetached(m_shell.controller().stop(false));
}

void RecordingNotchSlots::restartRecording()
{
    // Asked before anything opens, so a refused click has no visible effect.
    if (!m_shell.controller().canRestart())
        return;
    m_shell.openRecordings();
    m_shell.controller().requestRestart();
}

} // namespace velmo

#include "moc_RecordingNotchSlots.cpp"
