#include "RecordingCloudLibrary.h"

#include "RecordingAccount.h"

#include "common/AsyncOutcome.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace velmo {

RecordingCloudLibrary::RecordingCloudLibrary(RecordingAccount& account, std::shared_ptr<RecordingCloudServing> service,
                                             QObject* parent)
    : QObject(parent)
    , m_account(account)
    , m_service(std::move(service))
{}

QString RecordingCloudLibrary::describe(const std::exception_ptr& failure) const
{
    // The cloud's failures and ours carry their sentence.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return describe(m_account.failure(RecordingAccount::Failure::unavailable));
    }
}

QCoro::Task<> RecordingCloudLibrary::load()
{
    const QPointer<RecordingCloudLibrary> self(this);
    const quint64 request = ++m_request;
    const int generation = m_generation;
    m_loading = true;
    m_error.reset();
    m_changes.request();
    const Outcome<std::vector<CloudRecording>> listed = co_await awaitOutcome(fetch());
    if (!self)
        co_return;
    if (request == m_request && generation == m_generation) {
        if (listed) {
            m_list = listed.value();
        } else {
            m_account.reportAuthenticationFailure(listed.error());
            m_error = describe(listed.error());
        }
    }
    if (request == m_request)
        m_loading = false;
    m_changes.request();
}

QCoro::Task<std::vector<CloudRecording>> RecordingCloudLibrary::fetch()
{
    if (!m_service)
        std::rethrow_exception(m_account.failure(RecordingAccount::Failure::notConfigured));
    // Held for the whole request: the library may go while it runs.
    const std::shared_ptr<RecordingCloudServing> service = m_service;
    const RecordingAccount::Identity identity = co_await m_account.recordingIdentity();
    co_return co_await service->list(identity.token);
}

void RecordingCloudLibrary::accountChanged()
{
    ++m_generation;
    m_list.clear();
    m_thumbnails.clear();
    m_thumbnailLoading.clear();
    m_changes.request();
}

void RecordingCloudLibrary::closePreview()
{
    if (!m_previewFile.isEmpty())
        QFile::remove(std::exchange(m_previewFile, QString()));
    ++m_previewGeneration;
    m_preview.reset();
    m_localPreviewID.reset();
    m_previewError.reset();
    m_changes.request();
}

void RecordingCloudLibrary::insertPublished(CloudRecording entry)
{
    ++m_request;
    m_loading = false;
    m_error.reset();
    std::erase_if(m_list, [&](const CloudRecording& r) { return r.id == entry.id; });
    m_list.insert(m_list.begin(), std::move(entry));
    m_changes.request();
}

void RecordingCloudLibrary::renameEntry(const QUuid& id, const QString& title)
{
    for (CloudRecording& entry : m_list)
        if (entry.id == id)
            entry.title = title;
    if (m_preview && m_preview->id == id)
        m_preview->title = title;
    m_changes.request();
}

void RecordingCloudLibrary::setError(std::optional<QString> sentence)
{
    m_error = std::move(sentence);
    m_changes.request();
}

void RecordingCloudLibrary::openPreview(CloudRecording entry)
{
    m_preview = std::move(entry);
    m_changes.request();
}

void RecordingCloudLibrary::openLocalPreview(const QUuid& id)
{
    m_localPreviewID = id;
    m_changes.request();
}

bool RecordingCloudLibrary::beginThumbnail(const QUuid& id)
{
    if (m_thumbnails.count(id) || !m_thumbnailLoading.insert(id).second)
        return false;
    m_changes.request();
    return true;
}

void RecordingCloudLibrary::endThumbnail(const QUuid& id)
{
    if (m_thumbnailLoading.erase(id))
        m_changes.request();
}

void RecordingCloudLibrary::storeThumbnail(const QUuid& id, QImage image)
{
    m_thumbnails[id] = std::move(image);
    m_changes.request();
}

void RecordingCloudLibrary::setPreviewError(std::optional<QString> sentence)
{
    m_previewError = std::move(sentence);
    m_changes.request();
}

} // namespace velmo

#include "moc_RecordingCloudLibrary.cpp"
