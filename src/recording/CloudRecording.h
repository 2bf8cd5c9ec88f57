#pragma once

#include <QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>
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
};

// The cloud's recordings function as the recording controller reaches it.
class RecordingCloudServing {
public:
    virtual ~RecordingCloudServing() = default;
    // The account's whole cloud library, in the cloud's order.
    virtual QCoro::Task<std::vector<CloudRecording>> list(QString token) = 0;
};

} // namespace velmo
