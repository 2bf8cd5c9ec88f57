/*
 * Stores what the strip shows and tells its views when it changes. Each setter follows the same
 * path: an equal value returns early, a new one is stored before its signal is emitted, so a slot
 * that reads the getter from the signal already sees the new value.
 */
#include "NotchPresentation.h"

namespace velmo {

// Two empty optionals are equal, so clearing an absent reminder is silent. Two present ones are
// equal only if all their fields match, so a new time text under the same id is announced.
void NotchPresentation::setReminder(const std::optional<NotchReminder>& value)
{
    if (m_reminder == value)
        return;
    m_reminder = value;
    Q_EMIT reminderChanged();
}

void NotchPresentation::setRecording(const std::optional<NotchRecordingStatus>& value)
{
    if (m_recording == value)
        return;
    m_recording = value;
    Q_EMIT recordingChanged();
}

// The flag starts out true, so a first call with true emits nothing; a view has to read the getter
// for its initial state.
void NotchPresentation::setInterfaceHidden(bool value)
{
    if (m_interfaceHidden == value)
        return;
    m_interfaceHidden = value;
    Q_EMIT interfaceHiddenChanged();
}

void NotchPresentation::setTaskWidth(double value)
{
    if (m_taskWidth == value)
        return;
    m_taskWidth = value;
    Q_EMIT taskWidthChanged();
}

void NotchPresentation::setSecondTaskWidth(double value)
{
    if (m_secondTaskWidth == value)
        return;
    m_secondTaskWidth = value;
    Q_EMIT secondTaskWidthChanged();
}

void NotchPresentation::setEyesWidth(double value)
{
    if (m_eyesWidth == value)
        return;
    m_eyesWidth = value;
    Q_EMIT eyesWidthChanged();
}

void NotchPresentation::setStripVisible(bool value)
{
    if (m_stripVisible == value)
        return;
    m_stripVisible = value;
    Q_EMIT stripVisibleChanged();
}

// Widths are compared exactly, without a tolerance: the starting 185 set again is silent, while
// 185.01 is announced.
void NotchPresentation::setCameraWidth(double value)
{
    if (m_cameraWidth == value)
        return;
    m_cameraWidth = value;
    Q_EMIT cameraWidthChanged();
}

void NotchPresentation::setStripHeight(double value)
{
    if (m_stripHeight == value)
        return;
    m_stripHeight = value;
    Q_EMIT stripHeightChanged();
}

void NotchPresentation::setLeadingInset(double value)
{
    if (m_leadingInset == value)
        return;
    m_leadingInset = value;
    Q_EMIT leadingInsetChanged();
}

void NotchPresentation::setTopInset(double value)
{
    if (m_topInset == value)
        return;
    m_topInset = value;
    Q_EMIT topInsetChanged();
}

} // namespace velmo

#include "moc_NotchPresentation.cpp"
