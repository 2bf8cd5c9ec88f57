#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::test {

namespace loopback_flood {

// A blocking TCP connection to 127.0.0.1:port, or -1.
inline int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `milliseconds` for the peer to close (or reset) the connection.
inline bool closedWithin(int fd, int milliseconds)
{
    pollfd entry = {fd, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0)
        return false;
    char bytes[512];
    return ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT) <= 0;
}

} // namespace loopback_flood

// A local process flooding a receiver the way a hostile one would: threads that each keep a
// connection to the port open and, as soon as it is closed, open the next one. A third of
// them send nothing, a third drip a request line a byte at a time, a third send a whole
// request line and then drip headers forever (slowloris). Stops and joins when destroyed.
class LoopbackFlood {
public:
    enum class Mode { idle, dripRequestLine, dripHeaders };

    LoopbackFlood(const LoopbackFlood&) = delete;
    LoopbackFlood& operator=(const LoopbackFlood&) = delete;
    // Each thread sends a byte every `drip` and, once its connection is closed, opens the next
    // after `reconnect` (0: at once, the hardest flood a process can make).
    explicit LoopbackFlood(quint16 port, int threads = 16,
                           std::chrono::milliseconds drip = std::chrono::milliseconds(20),
                           std::chrono::milliseconds reconnect = std::chrono::milliseconds(20))
        : m_port(port)
        , m_drip(drip)
        , m_reconnect(reconnect)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { run(Mode(i % 3)); });
    }
    ~LoopbackFlood()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Connections opened so far, over all threads.
    int connections() const { return m_connections; }

private:
    void run(Mode mode)
    {
        const QByteArray line = "GET /?state=guessed&code=flood HTTP/1.1\r\n";
        const QByteArray header = "X-Padding: aaaaaaaa\r\n";
        while (!m_stop) {
            const int fd = loopback_flood::connectTo(m_port);
            if (fd < 0) {
                std::this_thread::sleep_for(m_drip);
                continue;
            }
            ++m_connections;
            qsizetype sent = 0;
            if (mode == Mode::dripHeaders)
                ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
            while (!m_stop && !loopback_flood::closedWithin(fd, int(m_drip.count()))) {
                if (mode == Mode::idle)
                    continue;
                const QByteArray& text = mode == Mode::dripRequestLine ? line : header;
                // The request line stops one byte short of its end; headers go on for ever.
                if (mode == Mode::dripRequestLine && sent == text.size() - 1)
                    continue;
                if (::send(fd, text.constData() + sent % text.size(), 1, MSG_NOSIGNAL) != 1)
                    break;
                ++sent;
            }
            ::close(fd);
            std::this_thread::sleep_for(m_reconnect);
        }
    }

    quint16 m_port;
    std::chrono::milliseconds m_drip;
    std::chrono::milliseconds m_reconnect;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
    std::vector<std::thread> m_threads;
};

// A browser's single try: connects, sends the whole request at once and reads the answer
// until the server closes, on a thread of its own (the receiver's event loop must keep
// running meanwhile). The future holds the answer, empty when the connection failed.
inline std::future<QByteArray> browserExchange(quint16 port, QByteArray request)
{
    return std::async(std::launch::async, [port, request = std::move(request)] {
        const int fd = loopback_flood::connectTo(port);
        if (fd < 0)
            return QByteArray();
        QByteArray answer;
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char bytes[4096];
            pollfd entry = {fd, POLLIN, 0};
            while (::poll(&entry, 1, 10'000) > 0) {
                const ssize_t size = ::recv(fd, bytes, sizeof bytes, 0);
                if (size <= 0)
                    break;
                answer.append(bytes, size);
            }
        }
        ::close(fd);
        return answer;
    });
}

} // namespace velmo::test
