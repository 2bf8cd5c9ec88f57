/*
 * Turns one camera buffer at a time into a QImage. Motion JPEG goes through decodeJpeg, which
 * passes its decoded frame on to toBgra; YUYV is already raw and goes to toBgra directly. Both
 * paths reuse the FFmpeg objects in State without any locking, so calls on one converter must not
 * overlap. Input that cannot be converted gives a null image.
 */
#include "CameraPictureConverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace velmo {

struct CameraPictureConverter::State {
    SwsContext* scaler = nullptr;
    AVCodecContext* decoder = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;

    ~State()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        av_frame_free(&decoded);
        av_packet_free(&packet);
    }

    // `planes` and `strides` describe a picture of `size` in `format`.
    QImage toBgra(AVPixelFormat format, QSize size, const uint8_t* const planes[], const int strides[])
    {
        // Returns the same context while size and format stay the same, and otherwise frees it and
        // makes another, so the result has to replace the stored pointer.
        scaler = sws_getCachedContext(scaler, size.width(), size.height(), format, size.width(), size.height(),
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            return {};
        QImage picture(size, QImage::Format_RGB32);
        uint8_t* out[4] = {picture.bits(), nullptr, nullptr, nullptr};
        const int outStrides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, planes, strides, 0, size.height(), out, outStrides);
        return picture;
    }

    QImage decodeJpeg(const uchar* data, std::size_t size)
    {
        // Opened at the first JPEG, so a YUYV camera never creates a decoder. If opening fails,
        // avcodec_free_context also nulls the pointer, and the next picture tries again.
        if (!decoder) {
            const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
            decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
            if (!decoder || avcodec_open2(decoder, codec, nullptr) < 0) {
                avcodec_free_context(&decoder);
                return {};
            }
            decoded = av_frame_alloc();
            packet = av_packet_alloc();
        }
        // The decoder reads past the end of its input in blocks, hence a padded copy.
        if (av_new_packet(packet, int(size)) < 0)
            return {};
        std::memcpy(packet->data, data, size);
        const int sent = avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // Expects one picture back for each packet; a decoder asking for more input also counts as
        // failure here.
        if (sent < 0 || avcodec_receive_frame(decoder, decoded) < 0)
            return {};
        QImage picture = toBgra(static_cast<AVPixelFormat>(decoded->format), QSize(decoded->width, decoded->height),
                                decoded->data, decoded->linesize);
        // The pixels are already in the QImage's own memory, so the frame's buffers can go.
        av_frame_unref(decoded);
        return picture;
    }
};

CameraPictureConverter::CameraPictureConverter() : m_state(std::make_unique<State>()) {}

CameraPictureConverter::~CameraPictureConverter() = default;

// frameSize matters only for YUYV; a JPEG's size comes from its decoded frame.
QImage CameraPictureConverter::decode(CameraPictureFormat format, const uchar* data, std::size_t size, QSize frameSize)
{
    if (!data || size == 0)
        return {};
    switch (format) {
    case CameraPictureFormat::motionJpeg: return m_state->decodeJpeg(data, size);
    case CameraPictureFormat::yuyv: {
        // Two bytes a pixel; an even width (4:2:2 pairs), and a short buffer is a torn picture.
        if (frameSize.isEmpty() || frameSize.width() % 2 != 0
            || size < std::size_t(frameSize.width()) * std::size_t(frameSize.height()) * 2)
            return {};
        // YUYV is packed in a single plane, and rows are taken to follow each other without
        // padding: 640 × 480 needs 614400 bytes.
        const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
        const int strides[4] = {frameSize.width() * 2, 0, 0, 0};
        return m_state->toBgra(AV_PIX_FMT_YUYV422, frameSize, planes, strides);
    }
    }
    return {};
}

// Each call builds a new converter, so streams share no decoder or scaler.
CameraPictureDecoders CameraPictureConverter::factory()
{
    return [] { return std::make_unique<CameraPictureConverter>(); };
}

} // namespace velmo
