#include "platform/linux/HeapReservation.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmo;

namespace {

constexpr qint64 mebibyte = qint64(1) << 20;
constexpr size_t recordBytes = 200 * 1024; // about a long note's body

// A figure of the process's memory, in KiB ("Rss:", "AnonHugePages:").
qint64 memoryKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool hugePagesOffered()
{
    QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mode = file.readAll();
    return mode.contains("[always]") || mode.contains("[madvise]");
}

bool gnuAllocator()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

std::vector<char*> makeRecords(qint64 bytes)
{
    std::vector<char*> records;
    for (qint64 made = 0; made < bytes; made += qint64(recordBytes)) {
        auto* record = static_cast<char*>(std::malloc(recordBytes));
        std::memset(record, 1, recordBytes);
        records.push_back(record);
    }
    return records;
}

void release(std::vector<char*>& records)
{
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        std::free(*it);
    records.clear();
}

} // namespace

TEST(HeapReservationTest, SmallWorkspacesLeaveTheHeapAsItIs)
{
    const HeapReservation reservation(HeapReservation::minimumBytes - 1);
    EXPECT_EQ(reservation.markedBytes(), 0);
}

// The records of a large workspace fault in as huge pages, the reservation itself takes no
// memory, and once it ends what is freed goes back to the system as before.
TEST(HeapReservationTest, RecordsGetHugePagesAndFreedMemoryStillGoesBack)
{
    if (!gnuAllocator() || !hugePagesOffered())
        GTEST_SKIP() << "needs the GNU allocator and transparent huge pages";
    std::vector<char*> records;
    {
        const qint64 rssBefore = memoryKiB("Rss:");
        const HeapReservation reservation(128 * mebibyte);
        EXPECT_GE(reservation.markedBytes(), 120 * mebibyte);
        EXPECT_LT(memoryKiB("Rss:") - rssBefore, 4 * 1024) << "the reservation touched its memory";

        const qint64 hugeBefore = memoryKiB("AnonHugePages:");
        records = makeRecords(64 * mebibyte);
        // Huge pages are handed out while the system has free ones; one is enough to show the
        // stretch was marked.
        EXPECT_GE(memoryKiB("AnonHugePages:") - hugeBefore, 2 * 1024);
    }
    const qint64 rssFull = memoryKiB("Rss:");
    release(records);
    EXPECT_LT(memoryKiB("Rss:"), rssFull - 48 * 1024) << "freed records stayed with the process";
}
