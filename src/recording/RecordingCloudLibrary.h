#pragma once

#include "ChangeCoalescer.h"
#include "CloudRecording.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmo {

class RecordingAccount;

// The signed-in account's recordings in the cloud, as the recordings page lists them: the list,
// whether it is loading and the last failure. Only the newest request settles the list, and a
// change of account drops what an older account's request brings. The card thumbnails and the
// recording open in the preview are kept here too, for the library's views. Main thread.
class RecordingCloudLibrary : public QObject {
    Q_OBJECT
public:
    // Without a service every load fails as an unconfigured cloud.
    RecordingCloudLibrary(RecordingAccount& account, std::shared_ptr<RecordingCloudServing> service,
                          QObject* parent = nullptr);

    // Reloads the list with the account's identity; a failure keeps the list, shows the cloud's
    // sentence and tells the account (a rejected session asks for a new sign-in).
    QCoro::Task<> load();
    const std::vector<CloudRecording>& list() const { return m_list; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }

    // Another account (or none): the list and the thumbnails go, and every request made before
    // settles nothing any more.
    void accountChanged();
    int generation() const { return m_generation; }

    // The card thumbnails, by cloud recording, and those being fetched.
    const std::map<QUuid, QImage>& thumbnails() const { return m_thumbnails; }
    const std::set<QUuid>& thumbnailLoading() const { return m_thumbnailLoading; }
    // Marks the recording's thumbnail as being fetched; false when it has one or one is on its
    // way already, so that two cards asking at once make one load.
    bool beginThumbnail(const QUuid& id);
    // The load of the recording's thumbnail ended, with a picture or without.
    void endThumbnail(const QUuid& id);
    void storeThumbnail(const QUuid& id, QImage image);
    // The cloud's recordings function, held by whoever awaits it; none when not configured.
    const std::shared_ptr<RecordingCloudServing>& service() const { return m_service; }
    // What the page's player shows: a cloud recording, or a local take under review, and why it
    // could not open. Closing the preview forgets both and makes results still on their way
    // for it late.
    const std::optional<CloudRecording>& preview() const { return m_preview; }
    const std::optional<QUuid>& localPreviewID() const { return m_localPreviewID; }
    const std::optional<QString>& previewError() const { return m_previewError; }
    quint64 previewGeneration() const { return m_previewGeneration; }
    // Closes the preview; the file a cloud recording was fetched into goes with it.
    void closePreview();

    // What publishing and the library's operations change.
    // A fresh publication's entry, first; a refresh still in flight settles nothing any more.
    void insertPublished(CloudRecording entry);
    // The new title of an entry, in the list and in the preview.
    void renameEntry(const QUuid& id, const QString& title);
    void setError(std::optional<QString> sentence);
    // Shows a cloud recording in the preview (after closePreview()).
    void openPreview(CloudRecording entry);
    // Shows a local take in the preview (after closePreview()).
    void openLocalPreview(const QUuid& id);
    void setPreviewError(std::optional<QString> sentence);
    // The private file the preview's recording is fetched into, removed when it closes.
    void setPreviewFile(QString path) { m_previewFile = std::move(path); }
    const QString& previewFile() const { return m_previewFile; }

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();

private:
    QCoro::Task<std::vector<CloudRecording>> fetch();
    QString describe(const std::exception_ptr& failure) const;

    RecordingAccount& m_account;
    std::shared_ptr<RecordingCloudServing> m_service;
    std::vector<CloudRecording> m_list;
    bool m_loading = false;
    std::optional<QString> m_error;
    quint64 m_request = 0;
    int m_generation = 0;
    std::map<QUuid, QImage> m_thumbnails;
    std::set<QUuid> m_thumbnailLoading;
    std::optional<CloudRecording> m_preview;
    std::optional<QUuid> m_localPreviewID;
    std::optional<QString> m_previewError;
    quint64 m_previewGeneration = 0;
    QString m_previewFile;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
