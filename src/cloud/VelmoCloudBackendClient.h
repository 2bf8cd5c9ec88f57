#pragma once

#include "VelmoCloudConfiguration.h"
#include "VelmoCloudServing.h"

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QObject>

namespace velmo {

class Clock;
class HttpTransport;

// The HTTP client of the hosted cloud backend: the session's refresh and sign-out, and the
// account's workspace row. Every call passes one request routine, so addressing, headers,
// time-outs, the status map and the answer limit are the same for all. Nothing is kept
// between calls: no cookies, no cache, no retry, and a redirect is never followed.
class VelmoCloudBackendClient final : public QObject, public VelmoCloudServing {
    Q_OBJECT
public:
    // Seconds without progress, and seconds in all, before a call is unavailable.
    static constexpr double idleTimeout = 20;
    static constexpr double totalTimeout = 30;
    // The largest answer accepted (6 MiB, above the 5 MiB snapshot limit); one byte more is
    // tooLarge, found while the body streams in.
    static constexpr qint64 maximumAnswerSize = 6291456;

    // The backend's paths, always at the root of the configured host.
    static constexpr const char* tokenPath = "/auth/v1/token";
    static constexpr const char* logoutPath = "/auth/v1/logout";
    static constexpr const char* workspacesPath = "/rest/v1/cloud_workspaces";
    static constexpr const char* savePath = "/rest/v1/rpc/save_cloud_workspace";

    VelmoCloudBackendClient(VelmoCloudConfiguration configuration, Clock& clock,
                            Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~VelmoCloudBackendClient() override;

    const VelmoCloudConfiguration& configuration() const { return m_configuration; }

    QCoro::Task<VelmoCloudSession> refresh(QString refreshToken) override;
    QCoro::Task<> logout(QString accessToken) override;
    QCoro::Task<std::optional<VelmoCloudRecord>> fetch(QString accessToken) override;
    QCoro::Task<VelmoCloudRecord> save(VelmoCloudSnapshot snapshot, qint64 revision, QString accessToken) override;

    // The address a call's path and query reach: the base address's scheme, host and port
    // with this path, whatever path the base address has. Nothing when the result is no
    // address or another host.
    static std::optional<QUrl> resolve(const QUrl& base, const QByteArray& pathAndQuery);

private:
    // Sends one request and returns the 2xx answer's body. Throws VelmoCloudError.
    QCoro::Task<QByteArray> request(QByteArray pathAndQuery, QByteArray method, QByteArray body,
                                    std::optional<QString> token);

    VelmoCloudConfiguration m_configuration;
    Clock& m_clock;
    HttpTransport* m_transport;
};

} // namespace velmo
