#pragma once

#include "platform/CameraPictureDecoder.h"

#include <memory>

namespace velmo {

// A camera's pictures turned into BGRA with FFmpeg: YUYV through swscale, Motion JPEG through
// the MJPEG decoder first. Keeps its decoder and scaler between pictures of the same kind.
class CameraPictureConverter final : public CameraPictureDecoder {
public:
    CameraPictureConverter();
    ~CameraPictureConverter() override;
    CameraPictureConverter(const CameraPictureConverter&) = delete;
    CameraPictureConverter& operator=(const CameraPictureConverter&) = delete;

    QImage decode(CameraPictureFormat format, const uchar* data, std::size_t size, QSize frameSize) override;

    // What the desktop's capture is handed to make one for each camera stream.
    static CameraPictureDecoders factory();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velmo
