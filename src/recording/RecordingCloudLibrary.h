#pragma once

#include "ChangeCoalescer.h"
#include "CloudRecording.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace velmo {

class MediaJobs;
class RecordingAccount;
class RecordingMediaServices;

// The signed-in account's recordings in the cloud, as the recordings page lists them: the list,
// whether it is loading and the last failure. Only the newest request settles the list, and a
// change of account drops what an older account's request brings. The card thumbnails and the
// recording open in the preview are kept here too, for the library's views; the thumbnails are
// fetched and decoded here, as media jobs of the recording they show. Main thread.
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

    // ---- The cards' pictures
    // How much of a cloud recording is fetched first for its card's picture: the share-ready
    // MP4s have their index in front, and the picture wanted is near the start.
    static constexpr qint64 thumbnailPartBytes = 4'194'304;
    // The largest card picture; a picture of another shape fits inside, its shape kept.
    static QSize thumbnailBound() { return {640, 360}; }
    // The private file of the recordings folder a cloud recording is fetched into for its
    // picture (".cloud-thumbnail-<UUID>.mp4"), removed once decoded, or at the next start.
    static QString thumbnailFileName();
    // When a recording of `duration` seconds is sampled for its picture: at 0.1 s, or halfway
    // through a clip shorter than 0.2 s.
    static double thumbnailTime(double duration);
    // What decoding a picture needs: the media work (none decodes nothing), the jobs it runs
    // on, and the recordings folder the fetched file goes into.
    void attachThumbnails(RecordingMediaServices* media, MediaJobs& jobs, QString directory);
    // The card thumbnails, by cloud recording, and those being fetched.
    const std::map<QUuid, QImage>& thumbnails() const { return m_thumbnails; }
    const std::set<QUuid>& thumbnailLoading() const { return m_thumbnailLoading; }
    // Loads a ready cloud recording's card picture into `thumbnails()`, once per recording at
    // a time (two cards asking at once make one load); failures leave the card without one.
    QCoro::Task<> loadThumbnail(CloudRecording recording);
    // The card went out of view: a load still running for it stops.
    void cancelThumbnail(const QUuid& id);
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

    const QString& previewFile() const { return m_previewFile; }

Q_SIGNALS:
    // Something above changed; once per turn of the event loop.
    void changed();

private:
    // What publishing (through the publication's outcomes) and a take's review change; no
    // view writes here.
    friend class RecordingPublication;
    friend class RecordingReview;
    friend class RecordingCloudLibraryTestPeer;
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

    // One load of a card's picture; cancelling it stops its transfer and its decoding.
    struct ThumbnailLoad {
        std::stop_source stop;
    };
    QCoro::Task<std::optional<QImage>> fetchThumbnail(CloudRecording recording, std::shared_ptr<ThumbnailLoad> load);
    QCoro::Task<std::optional<QImage>> decodeThumbnail(QUuid id, QString path, double seconds, bool partial);
    void cancelThumbnails();
    // Marks the recording's thumbnail as being fetched; false when it has one or one is on its
    // way already.
    bool beginThumbnail(const QUuid& id);
    // The load of the recording's thumbnail ended, with a picture or without.
    void endThumbnail(const QUuid& id);
    void storeThumbnail(const QUuid& id, QImage image);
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
    RecordingMediaServices* m_media = nullptr;
    MediaJobs* m_mediaJobs = nullptr;
    QString m_directory;
    // The cards' pictures on their way, by cloud recording.
    std::map<QUuid, std::shared_ptr<ThumbnailLoad>> m_thumbnailLoads;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
