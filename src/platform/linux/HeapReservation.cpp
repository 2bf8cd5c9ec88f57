#include "HeapReservation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmo {

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool gnuAllocator = true;
#else
constexpr bool gnuAllocator = false;
#endif

// The GNU allocator's own defaults, put back when the reservation ends.
constexpr int defaultTopPad = 128 * 1024;
constexpr int defaultTrimThreshold = 128 * 1024;

// Small enough to come from the heap whatever the bound for blocks mapped on their own.
constexpr size_t nudgeBytes = 64 * 1024;
constexpr int nudgeLimit = 64;

constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;

} // namespace

HeapReservation::HeapReservation(qint64 bytes)
{
#if defined(__GLIBC__)
    if constexpr (!gnuAllocator)
        return;
    if (bytes < minimumBytes || bytes > (qint64(1) << 40))
        return;
    // Freed memory at the top of the heap is kept while the reservation lives: otherwise the
    // first large free would hand the untouched stretch back to the system.
    if (mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max()) != 1)
        return;
    m_keepsTop = true;
    if (mallopt(M_TOP_PAD, int(std::min<qint64>(bytes, std::numeric_limits<int>::max()))) != 1)
        return;
    // The next growth of the heap takes the whole pad at once. Small blocks are asked for until
    // the heap has grown (what is free at its top or in its bins serves the first ones), then
    // given back.
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::vector<void*> nudges;
    std::uintptr_t end = start;
    for (int i = 0; i < nudgeLimit && end == start; ++i) {
        void* block = std::malloc(nudgeBytes);
        if (!block)
            break;
        nudges.push_back(block);
        end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    }
    mallopt(M_TOP_PAD, defaultTopPad);
    for (void* block : nudges)
        std::free(block);
    // Only whole huge pages inside the new stretch: the allocator's bookkeeping at its start
    // has already been written.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = end & ~(hugePage - 1);
    if (end <= start || last <= first)
        return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
        m_markedBytes = qint64(last - first);
#else
    Q_UNUSED(bytes);
#endif
}

HeapReservation::~HeapReservation()
{
#if defined(__GLIBC__)
    if (m_keepsTop)
        mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
#endif
}

} // namespace velmo
