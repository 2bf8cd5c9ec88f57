#pragma once

#include "ChangeCoalescer.h"
#include "VelmoRecording.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>

#include <vector>

namespace velmo {

class FileRevealer;
class FileSystem;
class MediaJobs;
class RecordingAccount;
class RecordingCloudLibrary;
class RecordingLibrary;
class RecordingPlayer;
class RecordingPublication;
class RecordingStatus;
class RecordingStudioSession;
class RecordingTake;

// The signed-in account's local takes as the recordings page shows them: the list of those
// still to publish, the one under review in the page's player, and what the user does to a
// whole take (the Trash, its recovery copy in the file manager). Failures show in the page's
// sentence. Main thread.
class RecordingReview : public QObject {
    Q_OBJECT
public:
    // What the review asks of the page around it.
    class Host {
    public:
        virtual ~Host() = default;
        // Closes what the page's player shows, ending a Studio session.
        virtual void closePreview() = 0;
    };

    // What the review works with; every reference outlives it.
    struct Parts {
        RecordingLibrary& library;
        RecordingCloudLibrary& cloud;
        RecordingPlayer& player;
        RecordingStatus& status;
        RecordingPublication& publication;
        RecordingStudioSession& studio;
        const RecordingTake& take;
        RecordingAccount& account;
    };
    struct Services {
        FileSystem& files;
        // Where a take's media work runs; a take going to the Trash cancels its jobs.
        MediaJobs& jobs;
        // Shows a recovery copy in the file manager; none shows nothing.
        FileRevealer* revealer = nullptr;
    };

    static QString recoveryCopyMissingMessage();

    RecordingReview(Host& host, Parts parts, Services services, QObject* parent = nullptr);
    ~RecordingReview() override;

    // The takes of the signed-in account, in the library's order: those recorded signed out
    // and those of that account (its id compared without regard to letter case).
    std::vector<VelmoRecording> pendingRecordings() const;
    // Whether any take is left on this computer for the signed-in account; copies nothing.
    bool hasPendingRecordings() const;
    // Opens a pending take in the page's player (its share-ready MP4 once prepared, else the
    // capture movie); nothing for a take that is not pending. A failure shows as the cloud
    // library's `previewError`.
    void previewLocal(const QUuid& id);
    // Prepares the take's MP4, then reviews it; a failure shows on the page, the player kept.
    QCoro::Task<> prepareLocalPreview(QUuid id);
    // Moves a take and its Studio project to the desktop's Trash, or leaves both where they
    // are with the page's failure sentence; nothing while the take is busy (shared, prepared,
    // recorded, or a Studio save runs).
    void trash(const VelmoRecording& recording);
    // Shows the take's file selected in the file manager, or says it is gone.
    void showRecoveryCopy(const VelmoRecording& recording);
    // The local takes changed outside the review (a take kept, published, renamed or prepared):
    // the views that list them redraw.
    void takesChanged() { m_changes.request(); }

Q_SIGNALS:
    // The takes listed or the one under review changed; once per turn of the event loop.
    void changed();

private:
    friend class RecordingController;
    // What the player shows closes: the review's watch on it ends.
    void stopWatching();

    Host& m_host;
    Parts m_parts;
    Services m_services;
    // The local review's watch on the player: its failure shows in the player's place.
    QMetaObject::Connection m_playbackObservation;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
