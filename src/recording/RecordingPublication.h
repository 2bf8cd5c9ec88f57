#pragma once

#include "ChangeCoalescer.h"
#include "RecordingActivity.h"
#include "RecordingPublicationOutcome.h"
#include "RecordingPublishingHost.h"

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

class MediaJobs;
class RecordingAccount;
class RecordingCloudLibrary;
class RecordingLibrary;
class RecordingMediaServices;

// The publishing of a kept take (its MP4 prepared, uploaded and its link copied) and the
// library's operations on one entry, as the publication reaches them. Publishing implements it
// and the recording feature gives it; recording includes nothing of publishing. Each operation
// reads the recordings through the host it is attached to and returns what it changed, which
// the publication applies; a long one applies what it changes as it goes through that host.
class RecordingPublishing {
public:
    virtual ~RecordingPublishing() = default;
    // Publishes the local take with that id; never throws: the outcome shows in the
    // publication's state and on the recordings page.
    virtual QCoro::Task<RecordingPublicationOutcome> publish(QUuid id) = 0;
    // Makes the share-ready MP4 of the local take with that id and switches its entry over to
    // it; nothing when the take is gone or its file is an MP4 already. Throws the failure's
    // sentence (RecordingError), the conversion's or the file system's error, or
    // MediaJob::Cancelled. Without publishing, there is nothing to prepare.
    virtual QCoro::Task<> prepareMP4(QUuid id);
    // Removes the local files of a take whose cloud copy is confirmed; a current link is copied
    // first. Nothing without publishing.
    virtual RecordingPublicationOutcome retryCleanup(QUuid id);
    // Whether the take's stored share link may still be used, and copying it when it may.
    virtual bool shareIsCurrent(const VelmoRecording& recording) const;
    virtual RecordingPublicationOutcome copyLocalShare(const VelmoRecording& recording);
    // The library's operations on one entry: a local take's title, a cloud recording's title,
    // its preview, its link and its deletion. Failures show on the page; none throws.
    virtual RecordingPublicationOutcome rename(QUuid id, QString title);
    virtual QCoro::Task<RecordingPublicationOutcome> renameCloud(CloudRecording recording, QString title);
    virtual QCoro::Task<RecordingPublicationOutcome> preview(CloudRecording recording);
    virtual RecordingPublicationOutcome copyLink(const CloudRecording& recording);
    virtual QCoro::Task<RecordingPublicationOutcome> deleteFromCloud(CloudRecording recording);
    // The recordings it publishes for, once they are made.
    virtual void attach(RecordingPublishingHost& host);
    // Velmo must quit now: a publication that runs ends at once as an unfinished upload (the
    // take keeps its files and the version it stamped, so Retry upload resumes it), an MP4
    // being prepared is cancelled (the capture stays), and none starts any more.
    virtual void stopForQuit();
};

// What the recordings show of publishing (the take being published, the conversion of its MP4
// and its progress, the upload, the last link copied, and the MP4s being prepared) and the
// operations publishing offers. Only publishing's outcomes change that state; a publication and
// an MP4 being prepared are held as activity, so they keep a take from starting and Velmo from
// quitting until they end. What an outcome changes outside it (the page's sentences, the local
// and cloud libraries, the player) goes to its host. Main thread.
class RecordingPublication final : public RecordingPublishingHost {
    Q_OBJECT
public:
    // The page around the publication, as it reaches it; the recording controller implements it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual RecordingAccount& account() = 0;
        virtual RecordingLibrary& library() = 0;
        virtual RecordingCloudLibrary& cloudLibrary() = 0;
        virtual bool studioRendering() const = 0;
        virtual bool studioEditing() const = 0;
        virtual bool isIdle() const = 0;
        virtual MediaJobs& mediaJobs() = 0;
        virtual RecordingMediaServices* media() = 0;
        virtual void setError(std::optional<QString> text) = 0;
        virtual void setMessage(std::optional<QString> text) = 0;
        // Closes what the page's player shows (a Studio session's draft written first).
        virtual void closePreview() = 0;
        virtual void play(const QString& path, const QString& failure) = 0;
        virtual QCoro::Task<> reloadCloudLibrary() = 0;
        // The local library changed.
        virtual void libraryChanged() = 0;
    };

    RecordingPublication(RecordingActivity& activity, std::shared_ptr<RecordingPublishing> publisher,
                         QObject* parent = nullptr);
    ~RecordingPublication() override;
    // Puts the publication in its page and hands it to the publisher; without a host only the
    // publication's own state changes.
    void attach(Host& host);

    // Publishes a kept take; nothing without a publisher (the take stays a local recovery copy).
    QCoro::Task<> publish(QUuid id);
    // Prepares a take's share-ready MP4 (RecordingPublishing::prepareMP4).
    QCoro::Task<> prepareMP4(QUuid id);
    // "Retry cleanup": removes the local files of a take whose cloud copy is confirmed.
    void retryCleanup(QUuid id);
    bool shareIsCurrent(const VelmoRecording& recording) const;
    void copyLocalShare(const VelmoRecording& recording);
    // The library's operations on one entry; failures show on the page.
    void rename(QUuid id, const QString& title);
    QCoro::Task<> renameCloud(CloudRecording recording, QString title);
    QCoro::Task<> preview(CloudRecording recording);
    void copyLink(const CloudRecording& recording);
    QCoro::Task<> deleteFromCloud(CloudRecording recording);
    // Velmo must quit now: what publishing runs stops, keeping the take (RecordingPublishing).
    void stopForQuit();

    // The take being published; one at a time.
    std::optional<QUuid> sharingID() const { return m_sharingID; }
    // The take whose MP4 is being converted, and how far the conversion is, 0 to 1; none while
    // it has reported nothing (a new take starts with none).
    std::optional<QUuid> processingID() const { return m_processingID; }
    std::optional<double> processingProgress() const { return m_processingProgress; }
    bool uploading() const { return m_uploading; }
    // The link the last publication copied and its expiry as the cloud wrote it.
    const std::optional<QUrl>& lastShareLink() const { return m_lastShareLink; }
    const std::optional<QString>& lastShareExpiry() const { return m_lastShareExpiry; }
    // The signed-in account changed: the last link is not this account's.
    void forgetLastShare();
    std::vector<QUuid> exportingIDs() const;

    // What publishing reaches (RecordingPublishingHost).
    RecordingAccount& account() override;
    const RecordingLibrary& library() const override;
    const RecordingCloudLibrary& cloudLibrary() const override;
    Situation situation() const override;
    // Applies an outcome: the page's sentences, the libraries and the preview first, the
    // publication's own state last, so that a quit waiting for a publication goes on only once
    // all it changed is in place.
    void apply(RecordingPublicationOutcome outcome) override;
    MediaJobs& mediaJobs() override;
    RecordingMediaServices* media() override;

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();
    // At once, when what the notch shows of a finishing take changes (the take being published,
    // its conversion or its upload).
    void statusChanged();

private:
    void setSharingID(std::optional<QUuid> id);
    void setProcessingID(std::optional<QUuid> id);
    void setProcessingProgress(std::optional<double> fraction);
    void setUploading(bool uploading);
    void setLastShare(QUrl link, QString expiry);
    void setExporting(const QUuid& id, bool exporting);
    Host& host() const;

    RecordingActivity& m_activity;
    std::shared_ptr<RecordingPublishing> m_publisher;
    Host* m_host = nullptr;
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
