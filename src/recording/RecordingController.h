#pragma once

#include "notch/NotchRecordingStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

class VelmoCloudController;

// The recording controller. Until recording is built this stand-in never has a take, so it
// has nothing pending and nothing to flush.
class RecordingController : public QObject {
    Q_OBJECT
public:
    RecordingController(const QString& directory, VelmoCloudController* cloud, bool allowsCapture,
                        QObject* parent = nullptr)
        : QObject(parent)
        , m_directory(directory)
        , m_cloud(cloud)
        , m_allowsCapture(allowsCapture)
    {}

    QString directory() const { return m_directory; }
    bool allowsCapture() const { return m_allowsCapture; }

    virtual void pause() {}
    virtual QCoro::Task<> stop(bool /*discard*/) { co_return; }
    virtual bool canRestart() const { return false; }
    virtual void requestRestart() {}
    virtual QCoro::Task<> loadLibrary() { co_return; }
    // Writes a pending Studio draft now; false when it could not be written.
    virtual bool flushStudioDraft() { return true; }
    virtual bool hasPendingOperation() const { return false; }
    virtual QCoro::Task<> finishForTermination() { co_return; }

    // What the dashboard's recordings pane shows: a player, the take setup (with its source
    // and preview) and the Studio editor.
    virtual bool isIdle() const { return true; }
    virtual void pausePlayer() {}
    virtual bool setupVisible() const { return false; }
    virtual void setSetupVisible(bool /*visible*/) {}
    virtual bool restartConfirmation() const { return false; }
    virtual std::optional<QUuid> studioEditingID() const { return std::nullopt; }
    virtual void releasePickedSource() {}
    virtual void stopSetupPreview(bool /*closeBubble*/) {}

    std::function<void()> onWillStart;
    std::function<void()> onFinished;
    std::function<void(const std::optional<NotchRecordingStatus>&)> onStatus;

protected:
    QString m_directory;
    VelmoCloudController* m_cloud;
    bool m_allowsCapture;
};

} // namespace velmo
