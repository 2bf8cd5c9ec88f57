#include "CaptureFramePool.h"

#include <mutex>
#include <vector>

namespace velmo {

struct CaptureFramePool::Shared {
    QSize size;
    qsizetype bytesPerLine = 0;
    std::vector<std::unique_ptr<uchar[]>> buffers;
    std::mutex lock;
    std::vector<uchar*> free;
};

// What a frame out of the pool carries to give its buffer back.
struct CaptureFramePool::Loan {
    std::shared_ptr<Shared> pool;
    uchar* buffer;
};

CaptureFramePool::CaptureFramePool(QSize size, int count) : d(std::make_shared<Shared>())
{
    d->size = size;
    d->bytesPerLine = qsizetype(size.width()) * 4;
    // Left uninitialised: the memory is the system's until a frame is first composed into it,
    // and a take whose pictures go to the encoder as they are never touches it.
    for (int i = 0; i < count; ++i) {
        d->buffers.push_back(std::make_unique_for_overwrite<uchar[]>(size_t(d->bytesPerLine) * size_t(size.height())));
        d->free.push_back(d->buffers.back().get());
    }
}

CaptureFramePool::~CaptureFramePool() = default;

std::optional<QImage> CaptureFramePool::take()
{
    uchar* buffer = nullptr;
    {
        std::lock_guard guard(d->lock);
        if (d->free.empty())
            return std::nullopt;
        buffer = d->free.back();
        d->free.pop_back();
    }
    auto* loan = new Loan{d, buffer};
    return QImage(
        buffer, d->size.width(), d->size.height(), d->bytesPerLine, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            std::unique_ptr<Loan> returned(static_cast<Loan*>(info));
            std::lock_guard guard(returned->pool->lock);
            returned->pool->free.push_back(returned->buffer);
        },
        loan);
}

int CaptureFramePool::buffersInUse() const
{
    std::lock_guard guard(d->lock);
    return int(d->buffers.size() - d->free.size());
}

} // namespace velmo
