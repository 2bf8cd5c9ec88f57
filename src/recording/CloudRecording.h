#pragma once

#include "VelmoRecording.h"

#include "common/Date.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <vector>

namespace velmo {

// One entry of the signed-in account's cloud library, as the recordings function lists it.
struct CloudRecording {
    QUuid id{};
    QString title{};
    double duration = 0;
    // "ready" once the publication has finished.
    QString status{};
    QString createdAt{};
    // ISO 8601; absent while the publication is unfinished.
    std::optional<QString> expiresAt{};
    QString shareToken{};
    std::optional<qint64> viewCount{};
    std::optional<QString> lastViewedAt{};

    bool operator==(const CloudRecording&) const = default;

    // The one-line expiry of the entry's share link at `now`: "Upload unfinished" without a
    // readable expiry, "Share link expired" once it has passed, else "Expires in 7 min" or
    // "Expires in 71h 5m", the minutes rounded up.
    QString expiryLabel(Date now) const;
};

// The cloud's answer to a completed publication; trusted only once it has been checked.
struct PublishedRecording {
    struct Video {
        QUuid id{};
        QString expiresAt{};
        std::optional<QString> status{};
        std::optional<qint64> bytes{};
        std::optional<QString> mimeType{};
        std::optional<QString> shareToken{};
        std::optional<QString> title{};
        std::optional<double> duration{};
        std::optional<QString> createdAt{};

        bool operator==(const Video&) const = default;
    };
    Video recording{};
    QUrl shareURL{};

    bool operator==(const PublishedRecording&) const = default;
};

// The cloud's recordings function as the recording controller reaches it. Every operation
// takes the account's access token; failures carry their sentence.
class RecordingCloudServing {
public:
    virtual ~RecordingCloudServing() = default;
    // The account's whole cloud library, in the cloud's order.
    virtual QCoro::Task<std::vector<CloudRecording>> list(QString token) = 0;
    // A signed, checked address that plays the entry.
    virtual QCoro::Task<QUrl> play(QUuid id, QString token) = 0;
    virtual QCoro::Task<> rename(QUuid id, QString title, QString token) = 0;
    // Deletes the entry from the cloud.
    virtual QCoro::Task<> remove(QUuid id, QString token) = 0;
    // Publishes a local take (its id is the upload version) whose share-ready MP4 is `file`:
    // prepared, uploaded unless the cloud has it already, completed and checked. A raised
    // `stop` ends it as cancelled at once, whichever request runs; publishing the same
    // version again resumes it.
    virtual QCoro::Task<PublishedRecording> publish(VelmoRecording recording, QString file, QString token,
                                                    std::stop_token stop) = 0;
    // Fetches a playback address into a new private file at `path`, within the sharing limit.
    virtual QCoro::Task<> download(QUrl url, QString path) = 0;
    // Fetches the first `bytes` of a playback address (all of it when 0) into a new private
    // file at `path`, within the sharing limit; true when the file holds the whole recording.
    // A raised `stop` ends the transfer (the file, whatever it holds, is the caller's).
    virtual QCoro::Task<bool> downloadStart(QUrl url, QString path, qint64 bytes, std::stop_token stop) = 0;
};

} // namespace velmo
