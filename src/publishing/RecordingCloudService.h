#pragma once

#include "cloud/VelmoCloudConfiguration.h"
#include "common/Date.h"
#include "common/Json.h"
#include "platform/Scheduler.h"
#include "recording/CloudRecording.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

namespace velmo {

class HttpTransport;

// The client of the cloud's recordings function ("/functions/v1/recordings" at the backend's
// root: list, play, rename, delete, and a publication's prepare and complete) and of the signed
// storage addresses it hands out. It keeps nothing but its configuration and its own transport
// (no cookies, no cache, redirects never followed): every call takes the caller's token, and
// the caller decides what a failure means. Main thread.
class RecordingCloudService final : public QObject, public RecordingCloudServing {
    Q_OBJECT
public:
    // Seconds without progress, and seconds in all, before a request is given up.
    static constexpr double idleTimeout = 60;
    static constexpr double totalTimeout = 600;
    // The largest answer of the function accepted, found while it streams in.
    static constexpr qint64 maximumAnswerSize = 8 * 1024 * 1024;
    // The sharing limit, for an upload and for a preview fetched to disk.
    static constexpr qint64 sharingLimit = 52'428'800;
    static constexpr const char* functionPath = "/functions/v1/recordings";
    static constexpr const char* uploadPathPrefix = "/storage/v1/object/upload/sign/velmo-recordings/";
    static constexpr const char* playbackPathPrefix = "/storage/v1/object/sign/velmo-recordings/";

    // `website` is the product website's root, which share links are made from.
    RecordingCloudService(VelmoCloudConfiguration configuration, QUrl website, Scheduler& scheduler = Scheduler::main(),
                          QObject* parent = nullptr);
    ~RecordingCloudService() override;

    QCoro::Task<std::vector<CloudRecording>> list(QString token) override;
    QCoro::Task<QUrl> play(QUuid id, QString token) override;
    QCoro::Task<> rename(QUuid id, QString title, QString token) override;
    QCoro::Task<> remove(QUuid id, QString token) override;
    QCoro::Task<PublishedRecording> publish(VelmoRecording recording, QString file, QString token,
                                            std::stop_token stop) override;
    QCoro::Task<> download(QUrl url, QString path) override;
    QCoro::Task<bool> downloadStart(QUrl url, QString path, qint64 bytes, std::stop_token stop) override;

    // Whether a signed storage address may be used: https on the backend's own host, under
    // `pathPrefix`, without user information. Only a backend at an http loopback address may
    // hand out http addresses, and then only on its own scheme, host and port.
    static bool isStorageAddress(const QUrl& address, const QUrl& base, const char* pathPrefix);
    // The share address of a token: the website, "watch/" and the token.
    static QUrl shareAddress(const QUrl& website, const QString& token);
    // Throws the unconfirmed sentence unless the answer is exactly the publication asked for:
    // the id, "ready", the bytes sent, an MP4 of at most four hours, a well-formed token, the
    // website's link for it, and an expiry still ahead.
    static void validatePublication(const PublishedRecording& published, const QUuid& id, qint64 bytes, Date now,
                                    const QUrl& website);

    static CloudRecording readCloudRecording(const Json& value);
    static PublishedRecording readPublishedRecording(const Json& value);

private:
    // Sends one action and returns the 2xx answer's body. Throws VelmoCloudError for a 401,
    // RecordingError for any other refusal (the cloud's own sentence, else `unexplained`, the
    // action's sentence for a failure the cloud does not explain), HttpTransportError for no
    // answer.
    QCoro::Task<QByteArray> call(Json body, QString token, QString unexplained, std::stop_token stop = {});

    VelmoCloudConfiguration m_configuration;
    QUrl m_website;
    HttpTransport* m_transport;
};

} // namespace velmo
