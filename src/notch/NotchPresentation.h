#pragma once

#include "NotchEyeTracking.h"
#include "NotchRecordingStatus.h"
#include "NotchReminder.h"

#include <QObject>

#include <optional>

namespace velmo {

// What the strip shows, published for its views: the notch controller writes the reminder and
// the recording its slot sources give, the slot widths, the strip's size and its offsets
// inside the window's whole-pixel frame; the shell writes whether the pinned tasks are hidden.
// Each setter announces only a real change.
class NotchPresentation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The eyes' offsets: their own object, so pointer motion redraws only the eyes.
    NotchEyeTracking& eyeTracking() { return m_eyeTracking; }

    const std::optional<NotchReminder>& reminder() const { return m_reminder; }
    void setReminder(const std::optional<NotchReminder>& reminder);
    // While a take is in progress its controls take the leading slot.
    const std::optional<NotchRecordingStatus>& recording() const { return m_recording; }
    void setRecording(const std::optional<NotchRecordingStatus>& recording);
    // The pinned tasks are hidden: the user switched them off, or there are no tasks.
    bool interfaceHidden() const { return m_interfaceHidden; }
    void setInterfaceHidden(bool hidden);

    // The leading slot, left of the housing.
    double taskWidth() const { return m_taskWidth; }
    void setTaskWidth(double width);
    // The second task's slot, right of the housing.
    double secondTaskWidth() const { return m_secondTaskWidth; }
    void setSecondTaskWidth(double width);
    // The eyes' slot, right of the housing.
    double eyesWidth() const { return m_eyesWidth; }
    void setEyesWidth(double width);
    // The strip's window is on screen.
    bool stripVisible() const { return m_stripVisible; }
    void setStripVisible(bool visible);
    double cameraWidth() const { return m_cameraWidth; }
    void setCameraWidth(double width);
    // The housing's height, which is the strip's.
    double stripHeight() const { return m_stripHeight; }
    void setStripHeight(double height);
    // How far right of the window's left edge, and below its top edge, the unrounded strip
    // begins (both under a pixel).
    double leadingInset() const { return m_leadingInset; }
    void setLeadingInset(double inset);
    double topInset() const { return m_topInset; }
    void setTopInset(double inset);

Q_SIGNALS:
    void reminderChanged();
    void recordingChanged();
    void interfaceHiddenChanged();
    void taskWidthChanged();
    void secondTaskWidthChanged();
    void eyesWidthChanged();
    void stripVisibleChanged();
    void cameraWidthChanged();
    void stripHeightChanged();
    void leadingInsetChanged();
    void topInsetChanged();

private:
    NotchEyeTracking m_eyeTracking;
    std::optional<NotchReminder> m_reminder;
    std::optional<NotchRecordingStatus> m_recording;
    bool m_interfaceHidden = true;
    double m_taskWidth = 0;
    double m_secondTaskWidth = 0;
    double m_eyesWidth = 0;
    bool m_stripVisible = false;
    double m_cameraWidth = 185;
    double m_stripHeight = 33.5;
    double m_leadingInset = 0;
    double m_topInset = 0;
};

} // namespace velmo
