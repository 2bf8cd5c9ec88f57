#pragma once

#include "recording/CloudRecording.h"

#include <stdexcept>

namespace velmo::test {

// The cloud's recordings function with nothing scripted: every call fails. Tests derive from
// it and script what they use.
class UnscriptedCloudService : public RecordingCloudServing {
public:
    QCoro::Task<std::vector<CloudRecording>> list(QString) override { throw std::logic_error("list not scripted"); }
    QCoro::Task<QUrl> play(QUuid, QString) override { throw std::logic_error("play not scripted"); }
    QCoro::Task<> rename(QUuid, QString, QString) override { throw std::logic_error("rename not scripted"); }
    QCoro::Task<> remove(QUuid, QString) override { throw std::logic_error("remove not scripted"); }
    QCoro::Task<PublishedRecording> publish(VelmoRecording, QString, QString, std::stop_token) override
    {
        throw std::logic_error("publish not scripted");
    }
    QCoro::Task<> download(QUrl, QString) override { throw std::logic_error("download not scripted"); }
    QCoro::Task<bool> downloadStart(QUrl, QString, qint64, std::stop_token) override
    {
        throw std::logic_error("downloadStart not scripted");
    }
};

} // namespace velmo::test
