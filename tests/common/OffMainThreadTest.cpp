#include "common/OffMainThread.h"

#include <QString>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace velmo;

namespace {

int threadNice()
{
    errno = 0;
    return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
}

struct Ran {
    QThread* thread = nullptr;
    int nice = 0;
};

// The work runs on a thread of the pool below the interface's priority, and what it returns or
// throws reaches the awaiting coroutine on the main thread.
TEST(OffMainThreadTest, WorkRunsOnAPoolThreadThatGivesWayAndItsOutcomeComesBack)
{
    const int mainNice = threadNice();
    auto run = [] { return Ran{QThread::currentThread(), threadNice()}; };
    const Ran ran = QCoro::waitFor(offMainThread(std::move(run)));
    EXPECT_NE(ran.thread, QThread::currentThread());
    EXPECT_EQ(ran.nice, std::min(mainNice + 5, 19));
    EXPECT_EQ(threadNice(), mainNice) << "the main thread keeps its priority";

    auto fail = []() -> int { throw std::runtime_error("unreadable copy"); };
    const auto thrown = [](auto work) -> QCoro::Task<QString> {
        try {
            co_await offMainThread(std::move(work));
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    };
    EXPECT_EQ(QCoro::waitFor(thrown(std::move(fail))), QStringLiteral("unreadable copy"));
    auto nothing = [] {};
    EXPECT_TRUE(QCoro::waitFor(offMainThread(std::move(nothing))));
}

} // namespace
