#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The sentences a take's start, its sources and its limits show, in their Linux wording.
namespace RecordingCaptureText {

inline const QString screenAccess = QStringLiteral(
    "Allow Velmo in your desktop’s settings → Privacy & Security → Screen Recording, then reopen Velmo if your "
    "desktop asks.");
inline const QString listFailed =
    QStringLiteral("Couldn’t list screens and windows. Check Screen Recording permission and try Refresh.");
inline const QString noSources = QStringLiteral("No screens or windows are available. Open a window and try again.");
inline const QString chooseSource = QStringLiteral("Choose a screen or window above, then start recording.");
inline const QString selectSource = QStringLiteral("Select a screen or window first.");
inline const QString freeSpace = QStringLiteral("Free at least 300 MB on this computer before recording.");
// The recordings folder cannot take the take's files: read-only, gone, or not a folder.
inline const QString cannotWrite = QStringLiteral(
    "Couldn’t create the recording file. Check that the recordings folder exists and can be written to.");
inline const QString freshTakePrefix = QStringLiteral("Couldn’t start a fresh take. ");
inline const QString freshTakeSuffix = QStringLiteral(" Check your source and devices, then try again.");
inline const QString limitReached = QStringLiteral("Stopped at the recording size or storage limit.");
inline const QString devicesDidNotStart =
    QStringLiteral("The selected camera or microphone couldn’t start. Check its connection, or choose another device.");
inline const QString noCamera = QStringLiteral("No camera is connected. Turn Camera off or connect one.");
inline const QString noMicrophone = QStringLiteral("No microphone is connected. Turn Microphone off or connect one.");
// A camera-only take cannot do without the camera, so turning it off is no way out.
inline const QString noCameraForCameraOnly =
    QStringLiteral("No camera is connected. Connect a camera or choose another source.");

// `device` is "Microphone" or "Camera".
inline QString deviceAccess(const QString& device)
{
    return QStringLiteral("Allow Velmo to use ") + device
           + QStringLiteral(" in your desktop’s settings → Privacy & Security, or turn it off here.");
}

inline QStringList allSentences()
{
    return {screenAccess,
            listFailed,
            noSources,
            chooseSource,
            selectSource,
            freeSpace,
            cannotWrite,
            freshTakePrefix + selectSource + freshTakeSuffix,
            limitReached,
            devicesDidNotStart,
            noCamera,
            noMicrophone,
            noCameraForCameraOnly,
            deviceAccess(QStringLiteral("Microphone")),
            deviceAccess(QStringLiteral("Camera"))};
}

} // namespace RecordingCaptureText

} // namespace velmo
