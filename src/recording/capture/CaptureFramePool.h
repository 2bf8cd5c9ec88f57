#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace velmo {

// A fixed set of BGRA buffers of one size for composed frames. A frame taken from the pool is
// an ordinary QImage; its buffer returns to the pool when the last copy of it is gone (once
// the encoder is done with it). When every buffer is out, `take` gives nothing: the caller
// drops its frame rather than allocating or queueing more.
class CaptureFramePool {
public:
    CaptureFramePool(QSize size, int count);
    ~CaptureFramePool(); // buffers still out stay valid until their frames are gone

    CaptureFramePool(const CaptureFramePool&) = delete;
    CaptureFramePool& operator=(const CaptureFramePool&) = delete;

    // A free buffer as a Format_ARGB32_Premultiplied image, its old pixels left in it.
    std::optional<QImage> take();
    int buffersInUse() const;

private:
    struct Shared;
    struct Loan;
    std::shared_ptr<Shared> d;
};

} // namespace velmo
