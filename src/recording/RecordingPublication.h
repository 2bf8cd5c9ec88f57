#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class RecordingController;
struct CloudRecording;
struct VelmoRecording;

// The publishing of a kept take (its MP4 prepared, uploaded and its link copied), as the
// recording controller reaches it. Publishing implements it and the recording feature gives it;
// recording includes nothing of publishing.
class RecordingPublishing {
public:
    virtual ~RecordingPublishing() = default;
    // Publishes the local take with that id; never throws: the outcome shows in the
    // publication's state and on the recordings page.
    virtual QCoro::Task<> uploadToPortal(QUuid id) = 0;
    // Makes the share-ready MP4 of the local take with that id and switches its entry over to
    // it; nothing when the take is gone or its file is an MP4 already. Throws the failure's
    // sentence (RecordingError), the conversion's or the file system's error, or
    // MediaJob::Cancelled. Without publishing, there is nothing to prepare.
    virtual QCoro::Task<> prepareMP4(QUuid id);
    // Removes the local files of a take whose cloud copy is confirmed; a current link is copied
    // first. Nothing without publishing.
    virtual void retryCleanup(QUuid id);
    // Whether the take's stored share link may still be used, and copying it when it may.
    virtual bool shareIsCurrent(const VelmoRecording& recording) const;
    virtual void copyLocalShare(const VelmoRecording& recording);
    // The library's operations on one entry: a local take's title, a cloud recording's title,
    // its preview, its link and its deletion. Failures show on the page; none throws.
    virtual void rename(QUuid id, QString title);
    virtual QCoro::Task<> renameCloud(CloudRecording recording, QString title);
    virtual QCoro::Task<> preview(CloudRecording recording);
    virtual void copyLink(const CloudRecording& recording);
    virtual QCoro::Task<> deleteFromCloud(CloudRecording recording);
    // The controller whose takes it publishes, once that is made; it outlives the publisher's
    // work.
    virtual void attach(RecordingController& controller);
};

// What the recordings show of publishing: the take being published, the conversion of its MP4
// and its progress, the upload, the last link copied, and the MP4s being prepared. Publishing
// sets it; a publication and an MP4 being prepared are held as activity, so they keep a take
// from starting and Velmo from quitting until they end. Main thread.
class RecordingPublication : public QObject {
    Q_OBJECT
public:
    RecordingPublication(RecordingActivity& activity, std::shared_ptr<RecordingPublishing> publisher,
                         QObject* parent = nullptr);

    // Publishes a kept take; nothing without a publisher (the take stays a local recovery copy).
    QCoro::Task<> publish(QUuid id);
    // Prepares a take's share-ready MP4 through the publisher (RecordingPublishing::prepareMP4).
    QCoro::Task<> prepareMP4(QUuid id);
    RecordingPublishing* publisher() const { return m_publisher.get(); }
    const std::shared_ptr<RecordingPublishing>& sharedPublisher() const { return m_publisher; }

    // The take being published; one at a time.
    std::optional<QUuid> sharingID() const { return m_sharingID; }
    void setSharingID(std::optional<QUuid> id);
    // The take whose MP4 is being converted, and how far the conversion is, 0 to 1; none while
    // it has reported nothing (a new take starts with none).
    std::optional<QUuid> processingID() const { return m_processingID; }
    void setProcessingID(std::optional<QUuid> id);
    std::optional<double> processingProgress() const { return m_processingProgress; }
    void setProcessingProgress(std::optional<double> fraction);
    bool uploading() const { return m_uploading; }
    void setUploading(bool uploading);
    // The link the last publication copied and its expiry as the cloud wrote it.
    const std::optional<QUrl>& lastShareLink() const { return m_lastShareLink; }
    const std::optional<QString>& lastShareExpiry() const { return m_lastShareExpiry; }
    void forgetLastShare();
    void setLastShare(QUrl link, QString expiry);
    // An MP4 of that recording is being prepared (or no longer is).
    void setExporting(const QUuid& id, bool exporting);
    std::vector<QUuid> exportingIDs() const;

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();
    // At once, when what the notch shows of a finishing take changes (the take being published,
    // its conversion or its upload).
    void statusChanged();

private:
    RecordingActivity& m_activity;
    std::shared_ptr<RecordingPublishing> m_publisher;
    std::optional<QUuid> m_sharingID;
    RecordingActivity::Hold m_sharing;
    std::optional<QUuid> m_processingID;
    std::optional<double> m_processingProgress;
    bool m_uploading = false;
    std::optional<QUrl> m_lastShareLink;
    std::optional<QString> m_lastShareExpiry;
    std::map<QUuid, RecordingActivity::Hold> m_exporting;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
