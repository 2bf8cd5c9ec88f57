/*
 * Plays a desktop's capture in memory: a request for a stream is stored in a shared Opened record,
 * and the test later calls the callbacks held in that record. Every record is made in open(), and
 * the Stream handed back holds the same record and does nothing but set its stopped flag.
 * sendFrame(), sendAudio() and endStream() find their targets through openStreams(), so a stopped
 * stream gets nothing from later calls while its record stays listed. Nothing here locks, so
 * opening, stopping and sending belong on one thread.
 */
#pragma once

#include "platform/MediaCapture.h"

#include <QSet>

#include <map>

namespace velmo::test {

// The desktop's capture as a test scripts it: the screens, windows and devices it lists, the
// access it grants, streams that fail to open, and pictures or sound delivered into the
// streams that are open when the test says so (on the test's thread).
class FakeMediaCapture : public MediaCapture {
public:
    enum class Kind { display, window, camera, microphone, systemAudio };

    // Owned jointly by m_opened and the caller's Stream, so a test can still read the request
    // after the caller has destroyed its stream. Only the request that fits the kind is passed in;
    // the other is left value-initialised.
    struct Opened {
        Kind kind = Kind::display;
        QString source{}; // display or device id, or the window id in decimal
        VideoStreamRequest video{};
        AudioStreamRequest audio{};
        bool stopped = false;
    };

    // These flags are only reported. open() consults neither them nor the lists below, so a stream
    // opens even with access denied unless its source is in `failing`.
    bool screenAllowed = true;
    bool cameraAllowed = true;
    bool microphoneAllowed = true;
    std::vector<CaptureDisplay> displayList{{"Virtual-1", QRect(0, 0, 1920, 1080)}};
    std::vector<CaptureWindow> windowList{};
    std::vector<CaptureDevice> cameraList{};
    std::vector<CaptureDevice> microphoneList{};
    std::optional<CaptureDevice> cameraDefault{};
    std::optional<CaptureDevice> microphoneDefault{};
    // Sources (as in Opened::source, "" for system audio) whose streams fail to open.
    QSet<QString> failing{};

    bool screenAccess() const override { return screenAllowed; }
    std::vector<CaptureDisplay> displays() const override { return displayList; }
    std::vector<CaptureWindow> windows() const override { return windowList; }
    bool cameraAccess() const override { return cameraAllowed; }
    bool microphoneAccess() const override { return microphoneAllowed; }
    std::vector<CaptureDevice> cameras() const override { return cameraList; }
    std::vector<CaptureDevice> microphones() const override { return microphoneList; }
    std::optional<CaptureDevice> defaultCamera() const override { return cameraDefault; }
    std::optional<CaptureDevice> defaultMicrophone() const override { return microphoneDefault; }
    void setExcludedWindows(std::function<std::vector<quint64>()> excluded) override
    {
        m_excluded = std::move(excluded);
    }
    // Asks the stored function afresh on each call, so the answer follows the windows excluded at
    // that moment. Calling an empty std::function would throw, hence the empty list when none was
    // set.
    std::vector<quint64> excludedWindows() const override { return m_excluded ? m_excluded() : std::vector<quint64>{}; }

    std::unique_ptr<CaptureStream> display(const QString& displayID, VideoStreamRequest request) override
    {
        return open(Kind::display, displayID, std::move(request), {});
    }
    std::unique_ptr<CaptureStream> window(quint64 windowID, VideoStreamRequest request) override
    {
        // Window 42 becomes the source "42", which is also the form to put into `failing`.
        return open(Kind::window, QString::number(windowID), std::move(request), {});
    }
    std::unique_ptr<CaptureStream> camera(const QString& deviceID, VideoStreamRequest request) override
    {
        return open(Kind::camera, deviceID, std::move(request), {});
    }
    std::unique_ptr<CaptureStream> microphone(const QString& deviceID, AudioStreamRequest request) override
    {
        return open(Kind::microphone, deviceID, {}, std::move(request));
    }
    std::unique_ptr<CaptureStream> systemAudio(AudioStreamRequest request) override
    {
        return open(Kind::systemAudio, QString(), {}, std::move(request));
    }

    // Every stream opened so far, stopped ones included, in order.
    const std::vector<std::shared_ptr<Opened>>& opened() const { return m_opened; }
    // Two displays opened and one stopped give 1 here, while opened() still holds both.
    int openCount(Kind kind) const
    {
        int count = 0;
        for (const auto& stream : m_opened)
            count += stream->kind == kind && !stream->stopped ? 1 : 0;
        return count;
    }

    // Delivers to every open stream of the kind.
    void sendFrame(Kind kind, const QImage& image, qint64 time = 0)
    {
        // Loops over a copy, so a callback may open or stop streams without invalidating the
        // iteration. A stream stopped by an earlier callback of the same round still gets this
        // frame.
        for (const auto& stream : openStreams(kind))
            if (stream->video.onFrame)
                stream->video.onFrame(CaptureFrame{image, time});
    }
    void sendAudio(Kind kind, QList<float> samples, qint64 time = 0)
    {
        for (const auto& stream : openStreams(kind))
            if (stream->audio.onAudio)
                stream->audio.onAudio(CaptureAudio{samples, time});
    }
    // A stream that ends by itself (a window closed, a camera unplugged).
    void endStream(Kind kind, const QString& reason)
    {
        for (const auto& stream : openStreams(kind)) {
            // Set before the callbacks run, so a handler that calls openCount() no longer finds
            // this stream, and one that destroys its Stream merely sets the flag again.
            stream->stopped = true;
            if (stream->video.onStopped)
                stream->video.onStopped(reason);
            if (stream->audio.onStopped)
                stream->audio.onStopped(reason);
        }
    }

private:
    class Stream final : public CaptureStream {
    public:
        explicit Stream(std::shared_ptr<Opened> opened) : m_opened(std::move(opened)) {}
        // Dropping the stream counts as stopping it. Neither path calls onStopped; only
        // endStream() does.
        ~Stream() override { stop(); }
        void stop() override { m_opened->stopped = true; }

    private:
        std::shared_ptr<Opened> m_opened;
    };

    std::unique_ptr<CaptureStream> open(Kind kind, const QString& source, VideoStreamRequest video,
                                        AudioStreamRequest audio)
    {
        // Checked before the record is made, so a failed attempt leaves no trace in opened().
        if (failing.contains(source))
            throw MediaCaptureError("The source could not be opened.");
        auto opened = std::make_shared<Opened>(Opened{kind, source, std::move(video), std::move(audio)});
        m_opened.push_back(opened);
        return std::make_unique<Stream>(opened);
    }

    std::vector<std::shared_ptr<Opened>> openStreams(Kind kind) const
    {
        std::vector<std::shared_ptr<Opened>> open;
        for (const auto& stream : m_opened)
            if (stream->kind == kind && !stream->stopped)
                open.push_back(stream);
        return open;
    }

    std::function<std::vector<quint64>()> m_excluded{};
    std::vector<std::shared_ptr<Opened>> m_opened{};
};

} // namespace velmo::test
