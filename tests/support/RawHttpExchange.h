#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace velmo::test {

// One client connection to a local port that sends raw bytes and collects whatever comes
// back, for servers that must be tested with malformed requests a real client never sends.
class RawHttpExchange {
public:
    RawHttpExchange(const RawHttpExchange&) = delete;
    RawHttpExchange& operator=(const RawHttpExchange&) = delete;
    explicit RawHttpExchange(quint16 port, const QString& host = QStringLiteral("127.0.0.1"))
        : m_socket(std::make_unique<QTcpSocket>())
    {
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { m_received += m_socket->readAll(); });
        QObject::connect(m_socket.get(), &QTcpSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(m_socket.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::ConnectionRefusedError)
                m_refused = true;
            m_closed = true;
        });
        m_socket->connectToHost(host, port);
    }

    bool waitConnected(int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::ConnectedState || m_closed; },
                               milliseconds)
               && m_socket->state() == QAbstractSocket::ConnectedState;
    }

    void send(const QByteArray& bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }

    // Waits until the server has closed the connection.
    bool waitClosed(int milliseconds = 5000)
    {
        return QTest::qWaitFor([&] { return m_closed; }, milliseconds);
    }

    // Sends a whole request and returns the whole answer (the server closes after it).
    QByteArray exchange(const QByteArray& request)
    {
        if (!waitConnected())
            return {};
        send(request);
        waitClosed();
        return m_received;
    }

    const QByteArray& received() const { return m_received; }
    bool closed() const { return m_closed; }
    bool refused() const { return m_refused; }
    QTcpSocket& socket() { return *m_socket; }

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_received;
    bool m_closed = false;
    bool m_refused = false;
};

} // namespace velmo::test
