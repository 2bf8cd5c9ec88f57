#pragma once

#include <QtGlobal>

namespace velmo {

// Readies the heap for a burst of long-lived allocations, such as the records of a large
// workspace read at start-up. The heap grows once by about `bytes`, and that stretch is marked
// for huge pages where the system offers them ("madvise" or "always"): the records then fault
// in one 2 MiB page at a time instead of one 4 KiB page at a time, which on a large workspace
// is most of the time spent reading it. Nothing is touched until used, so an estimate larger
// than what is made costs no memory. While the reservation lives the allocator keeps the
// stretch; afterwards it returns what was never used, as usual.
//
// Only the GNU allocator's main heap is prepared, and only for `bytes` of at least
// `minimumBytes`; anything else (another allocator, a sanitizer's, a small workspace) leaves
// the heap as it is. Made and destroyed on the main thread, with no other reservation alive.
class HeapReservation {
public:
    static constexpr qint64 minimumBytes = qint64(16) << 20;

    explicit HeapReservation(qint64 bytes);
    ~HeapReservation();
    HeapReservation(const HeapReservation&) = delete;
    HeapReservation& operator=(const HeapReservation&) = delete;

    // The bytes marked for huge pages; 0 when nothing was prepared.
    qint64 markedBytes() const { return m_markedBytes; }

private:
    bool m_keepsTop = false;
    qint64 m_markedBytes = 0;
};

} // namespace velmo
