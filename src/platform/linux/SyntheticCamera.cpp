/*
 * Draws a test picture frame by frame on its own thread and passes each one through the decoder
 * and deliverCameraPicture, the same steps a real camera's picture takes. openSyntheticCamera gets
 * a decoder first, then the stream claims the camera's id, so a second stream is refused while one
 * exists. The thread then loops until it is stopped.
 */
#include "SyntheticCamera.h"

#include "CaptureThread.h"
#include "V4l2Camera.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace velmo::v4l2 {

namespace {

// The size a webcam gives by default.
constexpr QSize nativeSize(640, 480);

struct Yuv {
    uchar y, u, v;
};

// Colour bars that scroll sideways and a white block that runs across them, so a recorded
// track shows motion and a frozen stream is easy to see.
void drawPattern(std::vector<uchar>& yuyv, QSize size, int frame)
{
    static constexpr std::array<Yuv, 7> bars{{{180, 128, 128}, // grey
                                              {168, 44, 136},
                                              {145, 147, 44},
                                              {133, 63, 52},
                                              {63, 193, 204},
                                              {51, 109, 212},
                                              {28, 212, 120}}};
    const int width = size.width();
    const int height = size.height();
    const int barWidth = std::max(2, width / int(bars.size()));
    const int blockSize = std::max(2, height / 6) & ~1;
    // Two neighbouring pixels share one U and V, so the block's left edge and size are kept even.
    // At 640 by 480 the block is 80 wide and moves 8 pixels a frame, starting over after 70 frames
    // (560 / 8). The max keeps the modulus above zero.
    const int blockX = (frame * 8) % std::max(1, width - blockSize) & ~1;
    const int blockY = (height - blockSize) / 2;
    for (int y = 0; y < height; ++y) {
        uchar* row = yuyv.data() + size_t(y) * size_t(width) * 2;
        const bool blockRow = y >= blockY && y < blockY + blockSize;
        for (int x = 0; x < width; x += 2) {
            // Adding frame * 4 moves the bars left by 4 pixels a frame. At width 640 a bar is 91
            // wide, so x = 637 in frame 0 already wraps to the first bar.
            Yuv colour = bars[size_t(((x + frame * 4) / barWidth) % int(bars.size()))];
            if (blockRow && x >= blockX && x < blockX + blockSize)
                colour = {235, 128, 128};
            // Two pixels take four bytes, Y U Y V, so x = 2 starts at byte 4.
            uchar* pair = row + size_t(x) * 2;
            pair[0] = colour.y;
            pair[1] = colour.u;
            pair[2] = colour.y;
            pair[3] = colour.v;
        }
    }
}

class SyntheticCameraStream final : public CaptureStream {
public:
    SyntheticCameraStream(VideoStreamRequest request, std::unique_ptr<CameraPictureDecoder> decoder)
        : m_claim(syntheticCamera().id)
        , m_request(std::move(request))
        , m_decoder(std::move(decoder))
    {
        m_thread.start([this] { run(); });
    }
    ~SyntheticCameraStream() override { m_thread.stop(); }
    void stop() override { m_thread.stop(); }

private:
    void run()
    {
        const auto interval = CaptureThread::frameInterval(m_request.framesPerSecond);
        std::vector<uchar> yuyv(size_t(nativeSize.width()) * size_t(nativeSize.height()) * 2);
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; m_thread.running(); ++frame) {
            drawPattern(yuyv, nativeSize, frame);
            QImage picture = m_decoder->decode(CameraPictureFormat::yuyv, yuyv.data(), yuyv.size(), nativeSize);
            // Decoding takes time, and a stop may have come meanwhile.
            if (m_thread.running())
                deliverCameraPicture(std::move(picture), m_request);
            if (!m_thread.sleepUntilNextTick(next, interval))
                return;
        }
    }

    // The claim comes first: when it throws, no thread has started, and it is given up last, after
    // the thread and decoder are gone.
    CameraClaim m_claim;
    VideoStreamRequest m_request;
    std::unique_ptr<CameraPictureDecoder> m_decoder;
    CaptureThread m_thread;
};

} // namespace

CaptureDevice syntheticCamera()
{
    return {QStringLiteral("velmo-synthetic-camera"), QStringLiteral("Velmo Test Camera")};
}

bool syntheticCameraRequested()
{
    return qEnvironmentVariableIntValue("VELMO_SYNTHETIC_CAMERA") == 1;
}

std::unique_ptr<CaptureStream> openSyntheticCamera(VideoStreamRequest request, const CameraPictureDecoders& decoders)
{
    return std::make_unique<SyntheticCameraStream>(std::move(request), makeCameraDecoder(decoders));
}

} // namespace velmo::v4l2
