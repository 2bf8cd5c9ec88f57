#pragma once

#include "OAuthError.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <optional>
#include <unordered_map>
#include <variant>

namespace velmo {

class LoopbackListener;
class LoopbackSocket;

// A one-shot HTTP receiver on 127.0.0.1 that catches the browser's redirect at the end of an
// OAuth authorisation. It listens on a port the system chooses, accepts a few short
// connections, answers each request with a tiny page, and hands the authorization code (or
// the reason there is none) to the one caller waiting for it. The first outcome is final:
// the listener closes and later connections are refused. One instance serves one attempt.
//
// Any local process can connect, so a flood must not keep the browser out: at most
// `maximumConnections` are held, and when one more arrives the receiver closes, oldest
// first, those that have not begun a callback (nothing sent, a request line still incomplete
// or not ours, or already answered; bytes that have arrived but are not read yet count) to
// make room. Only connections whose request line is a callback with our state keep their
// place; when all of them have, the newcomer is refused.
class GoogleOAuthLoopback final : public QObject {
    Q_OBJECT
public:
    // The code, or the failure that ended the wait.
    using Outcome = std::variant<QString, OAuthError>;

    static constexpr int maximumConnections = 8;
    static constexpr qsizetype maximumRequestSize = 8192;
    static constexpr double connectionLifetime = 5;
    static constexpr double shortestTimeout = 0.05;

    explicit GoogleOAuthLoopback(QString state, Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~GoogleOAuthLoopback() override;

    // Starts listening and returns the redirect address "http://127.0.0.1:<port>/". The
    // time-out starts now and bounds the whole exchange, the user's time in the browser
    // included; it ends the loopback with `timeout`. Throws OAuthError::unavailable
    // when no port can be opened, or the outcome if the loopback has already finished.
    QUrl start(double timeoutSeconds);
    // The authorization code, or the failure that finished the loopback (thrown).
    QCoro::Task<QString> code();
    // Ends the loopback with `outcome` unless it has ended already. Every connection is closed
    // except `keeping`, whose answer is on its way.
    void finish(const Outcome& outcome, std::optional<quint64> keeping = std::nullopt);

    quint16 port() const { return m_port; }
    bool isFinished() const { return m_result.has_value(); }
    int openConnections() const { return int(m_connections.size()); }

Q_SIGNALS:
    void finished();

private:
    struct Connection {
        LoopbackSocket* socket = nullptr;
        QByteArray buffer;
        bool answered = false;
        ScheduledWork lifetime;
    };

    void accept();
    // Closes connections that have not begun a callback until one more fits.
    void makeRoom();
    bool hasBegunCallback(const Connection& connection) const;
    // Reads what the connection has sent, if anything is there, without waiting.
    void takeWaitingBytes(quint64 id);
    void read(quint64 id);
    void respond(quint64 id, bool accepted);
    void close(quint64 id);

    Scheduler& m_scheduler;
    QString m_state;
    LoopbackListener* m_listener = nullptr;
    std::unordered_map<quint64, Connection> m_connections;
    std::optional<Outcome> m_result;
    ScheduledWork m_timeout;
    quint16 m_port = 0;
    quint64 m_nextConnection = 1;
};

} // namespace velmo
