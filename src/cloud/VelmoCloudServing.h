#pragma once

#include "VelmoCloudRecord.h"
#include "VelmoCloudSession.h"

#include <QCoroTask>

#include <optional>

namespace velmo {

// The cloud backend as the cloud controller uses it; tests give the controller another.
// Every call throws VelmoCloudError, or JsonError for an answer that does not decode.
class VelmoCloudServing {
public:
    virtual ~VelmoCloudServing() = default;

    // A new session for the refresh token, its expiry completed.
    virtual QCoro::Task<VelmoCloudSession> refresh(QString refreshToken) = 0;
    // Ends the session on the backend; the answer is not looked at.
    virtual QCoro::Task<> logout(QString accessToken) = 0;
    // The account's workspace row, validated, or nothing when the cloud holds none yet.
    virtual QCoro::Task<std::optional<VelmoCloudRecord>> fetch(QString accessToken) = 0;
    // Stores `snapshot` as the row's next revision provided the row is still at `revision`
    // (0: no row yet), and returns the stored row. A refused save is VelmoCloudError conflict;
    // a snapshot that fails validation is its error, and nothing is sent.
    virtual QCoro::Task<VelmoCloudRecord> save(VelmoCloudSnapshot snapshot, qint64 revision, QString accessToken) = 0;
};

} // namespace velmo
