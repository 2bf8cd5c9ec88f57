#pragma once

#include "recording/CloudRecording.h"
#include "recording/RecordingPublication.h"
#include "recording/RecordingPublishingHost.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace velmo {

class Clock;
class Pasteboard;

// Publishing a kept take and the operations on single entries of the library. A take is
// published at once when it is kept ("Retry upload" publishes it again): its share-ready MP4 is
// prepared, sent to the cloud under its upload version, the cloud's answer checked, the link
// copied, the new entry put first in the cloud library and opened in the preview, the take
// confirmed, and only then its local files removed. A failure leaves the take, its files and
// its stamped version, so that publishing again resumes. Every flow drops what it brings back
// once the signed-in account has changed (the cloud library's generation). It reads the
// recordings through its host and changes nothing of them itself: each step returns what it
// changed, and a long flow hands the host what it changes as it goes. Main thread.
class RecordingPublisher final : public RecordingPublishing {
public:
    // The longest title kept, in user-perceived characters.
    static constexpr int longestTitle = 200;

    // Without a service every cloud operation fails as an unconfigured cloud.
    RecordingPublisher(std::shared_ptr<RecordingCloudServing> service, std::shared_ptr<Pasteboard> pasteboard,
                       const Clock& clock);

    void attach(RecordingPublishingHost& host) override { m_host = &host; }

    QCoro::Task<RecordingPublicationOutcome> publish(QUuid id) override;
    QCoro::Task<> prepareMP4(QUuid id) override;
    RecordingPublicationOutcome retryCleanup(QUuid id) override;
    bool shareIsCurrent(const VelmoRecording& recording) const override;
    RecordingPublicationOutcome copyLocalShare(const VelmoRecording& recording) override;
    RecordingPublicationOutcome rename(QUuid id, QString title) override;
    QCoro::Task<RecordingPublicationOutcome> renameCloud(CloudRecording recording, QString title) override;
    QCoro::Task<RecordingPublicationOutcome> preview(CloudRecording recording) override;
    RecordingPublicationOutcome copyLink(const CloudRecording& recording) override;
    QCoro::Task<RecordingPublicationOutcome> deleteFromCloud(CloudRecording recording) override;
    void stopForQuit() override;

    // A title as the user typed it, as kept: trimmed, at most `longestTitle` characters.
    static QString titleRule(const QString& title);
    // The cloud library's entry for a publication just made of `take`.
    static CloudRecording publishedEntry(const PublishedRecording& published, const VelmoRecording& take);
    // The name of the private file a cloud recording's preview is fetched into.
    static QString previewFileName();

private:
    enum class Stage { preparing, uploading };
    QCoro::Task<std::optional<PublishedRecording>> publishSteps(QUuid id, int generation, Stage& stage);
    RecordingPublicationOutcome finishPublication(QUuid id, int generation, const PublishedRecording& published);
    // A take of the signed-in account (or of none).
    std::optional<VelmoRecording> pendingTake(const QUuid& id) const;
    // The sentence of a failure, as the page shows it.
    // The sentence of a failure; `noAnswer` is what a cloud that did not answer (or cut the
    // transfer short) means for the operation at hand.
    QString describe(const std::exception_ptr& failure, const QString& noAnswer) const;
    void copyText(const QString& text);
    Date now() const;

    std::shared_ptr<RecordingCloudServing> m_service;
    std::shared_ptr<Pasteboard> m_pasteboard;
    const Clock& m_clock;
    QPointer<RecordingPublishingHost> m_host;
    // Raised once Velmo must quit now: the upload in flight ends and none starts afterwards.
    std::stop_source m_quit;
};

} // namespace velmo
