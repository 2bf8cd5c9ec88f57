#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>

namespace velmo {

// How a camera sends its pictures.
enum class CameraPictureFormat {
    // Y'CbCr 4:2:2, two bytes a pixel in Y0 Cb Y1 Cr order, studio range.
    yuyv,
    // One JPEG picture per frame, the way many USB cameras send large pictures at full rate.
    motionJpeg,
};

// Turns a camera's pictures into BGRA pictures. The capture reads the driver's buffers; turning
// them into pictures needs codecs, which belong to the media layer and are handed in through
// this seam. One decoder per stream, used on that stream's thread only, so it may keep its
// converters between pictures of the same kind.
class CameraPictureDecoder {
public:
    virtual ~CameraPictureDecoder() = default;
    // `data` holds `size` bytes of one picture; `frameSize` is the size the driver agreed to
    // (a JPEG says its own). A null picture when the data cannot be read (torn or damaged).
    virtual QImage decode(CameraPictureFormat format, const uchar* data, std::size_t size, QSize frameSize) = 0;
};

// Makes a decoder for each camera stream that opens.
using CameraPictureDecoders = std::function<std::unique_ptr<CameraPictureDecoder>()>;

} // namespace velmo
