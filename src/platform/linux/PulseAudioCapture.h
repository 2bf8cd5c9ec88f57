#pragma once

#include "platform/MediaCapture.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::pulse {

// The sound server as the capture sees it (PulseAudio, or PipeWire's Pulse server). Every
// query and stream has a connection of its own, so a stream never waits on another.
class PulseAudioCapture {
public:
    // An empty address means the server of the environment (PULSE_SERVER, else the session's).
    explicit PulseAudioCapture(QByteArray server = {});

    // The special source name of the default sink's monitor: what the computer plays.
    static constexpr const char* systemSound = "@DEFAULT_MONITOR@";

    // Whether the server answers.
    bool reachable() const;
    // The sources that are not a sink's monitor: microphones and line inputs.
    std::vector<CaptureDevice> microphones() const;
    // The server's default source, when it is one of the microphones.
    std::optional<CaptureDevice> defaultMicrophone() const;

    // Records `source` (a source name, systemSound, or empty for the default source) as 48 kHz stereo float. Throws
    // MediaCaptureError, with `what` ("microphone", "system sound") in the sentence.
    std::unique_ptr<CaptureStream> record(const QByteArray& source, const QString& what,
                                          AudioStreamRequest request) const;

private:
    QByteArray m_server;
};

} // namespace velmo::pulse
