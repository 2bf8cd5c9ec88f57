#include "RecordingPublication.h"

#include "CloudRecording.h"
#include "VelmoRecording.h"

#include <algorithm>
#include <cmath>

namespace velmo {

QCoro::Task<> RecordingPublishing::prepareMP4(QUuid id)
{
    (void)id;
    co_return;
}

void RecordingPublishing::attach(RecordingController& controller)
{
    (void)controller;
}

void RecordingPublishing::retryCleanup(QUuid) {}

bool RecordingPublishing::shareIsCurrent(const VelmoRecording&) const
{
    return false;
}

void RecordingPublishing::copyLocalShare(const VelmoRecording&) {}

void RecordingPublishing::rename(QUuid, QString) {}

QCoro::Task<> RecordingPublishing::renameCloud(CloudRecording, QString)
{
    co_return;
}

QCoro::Task<> RecordingPublishing::preview(CloudRecording)
{
    co_return;
}

void RecordingPublishing::copyLink(const CloudRecording&) {}

QCoro::Task<> RecordingPublishing::deleteFromCloud(CloudRecording)
{
    co_return;
}

RecordingPublication::RecordingPublication(RecordingActivity& activity, std::shared_ptr<RecordingPublishing> publisher,
                                           QObject* parent)
    : QObject(parent)
    , m_activity(activity)
    , m_publisher(std::move(publisher))
{}

QCoro::Task<> RecordingPublication::publish(QUuid id)
{
    // Held for the whole publication: the recordings may go while it runs.
    if (const std::shared_ptr<RecordingPublishing> publisher = m_publisher)
        co_await publisher->uploadToPortal(id);
}

QCoro::Task<> RecordingPublication::prepareMP4(QUuid id)
{
    if (const std::shared_ptr<RecordingPublishing> publisher = m_publisher)
        co_await publisher->prepareMP4(id);
}

void RecordingPublication::setSharingID(std::optional<QUuid> id)
{
    m_sharingID = id;
    m_changes.request();
    Q_EMIT statusChanged();
    // Taken before the old hold goes, released last: a quit waiting for it goes on only once
    // the notch shows the take as it now is.
    if (id)
        m_sharing = m_activity.hold(RecordingActivity::Kind::sharing, *id);
    else
        m_sharing.release();
}

void RecordingPublication::setProcessingID(std::optional<QUuid> id)
{
    // Another conversion (or none) has not reported any progress yet.
    if (id != m_processingID)
        m_processingProgress.reset();
    m_processingID = id;
    m_changes.request();
    Q_EMIT statusChanged();
}

void RecordingPublication::setProcessingProgress(std::optional<double> fraction)
{
    if (fraction && std::isnan(*fraction))
        fraction.reset();
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == m_processingProgress)
        return;
    m_processingProgress = fraction;
    m_changes.request();
}

void RecordingPublication::setUploading(bool uploading)
{
    m_uploading = uploading;
    m_changes.request();
    Q_EMIT statusChanged();
}

void RecordingPublication::forgetLastShare()
{
    if (!m_lastShareLink && !m_lastShareExpiry)
        return;
    m_lastShareLink.reset();
    m_lastShareExpiry.reset();
    m_changes.request();
}

void RecordingPublication::setLastShare(QUrl link, QString expiry)
{
    m_lastShareLink = std::move(link);
    m_lastShareExpiry = std::move(expiry);
    m_changes.request();
}

void RecordingPublication::setExporting(const QUuid& id, bool exporting)
{
    if (exporting) {
        if (!m_exporting.contains(id))
            m_exporting.emplace(id, m_activity.hold(RecordingActivity::Kind::exporting, id));
    } else if (const auto found = m_exporting.find(id); found != m_exporting.end()) {
        RecordingActivity::Hold hold = std::move(found->second);
        m_exporting.erase(found);
        hold.release();
    }
    m_changes.request();
}

std::vector<QUuid> RecordingPublication::exportingIDs() const
{
    std::vector<QUuid> ids;
    for (const auto& [id, hold] : m_exporting)
        ids.push_back(id);
    return ids;
}

} // namespace velmo

#include "moc_RecordingPublication.cpp"
