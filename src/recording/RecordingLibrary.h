#pragma once

#include "platform/FileSystem.h"
#include "recording/VelmoRecording.h"

#include <QString>
#include <QUuid>

#include <exception>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace velmo {

class Clock;

// The local recordings library: the takes kept in the recordings folder, their
// "recordings.json", and what a start-up settles of work a crash cut short (staged
// deletions, Studio saves, temporary files, capture movies no entry claims).
class RecordingLibrary {
public:
    // The sentences this library shows.
    static QString unreadableMessage();
    static QString cleanupMessage();
    static QString deletionRecoveryMessage(const QString& folder);
    static QString studioRecoveryMessage(const QString& folder);
    static QString notConfirmedMessage();
    // A take whose entry Velmo could not use (an id that is no plain identifier, a file name
    // that is a path, an id listed twice), named by its title when it has one.
    static QString setAsideMessage(const QString& title);
    // A take whose movie or Studio folder was a link to something elsewhere.
    static QString linkedFilesMessage(const QString& title);
    // A take one of whose own files (its movie, or a source, project or draft of its Studio
    // folder) turned out, as it was opened, to be no regular file Velmo made: a link, a FIFO,
    // a device. Nothing was read through it.
    static QString unsafeFilesMessage(const QString& title);
    // Whether a failure is the refusal of such a file: the opening's own error, or its
    // sentence as it comes back from the media services (which hand over sentences only).
    static bool isUnsafeFileFailure(const std::exception& failure);
    static bool isUnsafeFileSentence(const QString& sentence);
    // A take the Trash would not take: it stays listed.
    static QString trashRefusedMessage(const QString& title);
    // A deletion the Trash gave no answer for; its files wait in their folder for the next start.
    static QString trashSilentMessage();
    // A sentence, then on a line of its own the folder that holds the take's files: the
    // sentence says what happened, the folder line where to look.
    static QString withFolder(const QString& sentence, const QString& folder);

    RecordingLibrary(QString directory, FileSystem& files, const Clock& clock);

    const QString& directory() const { return m_directory; }

    // Creates the folder (0700), reads the library, settles interrupted deletions and Studio
    // saves, removes what confirmed uploads left and stale temporaries, adopts orphan
    // captures and selects the first entry. Never throws: failures become `error`.
    //
    // Nothing here follows a link: a link found where a take's file or folder, a staged
    // deletion or a Studio save's folder should be is moved aside, renamed to
    // "<name>-link-<UUID>" in the recordings folder, and the take is blocked. A journal or an
    // entry touches only the files of its own take ("<id>.capture.mov", "<id>.mp4",
    // "<id>.studio"); one naming anything else blocks its take and touches nothing.
    void loadAtStart();

    // Sets a take aside as needing attention once one of its files was refused as it was
    // opened (see unsafeFilesMessage). It stays listed with its entry whole (title, share
    // fields, account) and nothing on disk changes: the file may be one the user put there,
    // and what it points to is not Velmo's. Noted in `setAside` and `error`; returns the
    // sentence, which names the take and, on a line of its own, `folder`, where its files are.
    QString setAsideUnsafeFiles(const QUuid& id, const QString& folder);

    // Whether a file name is one of a take's own movies: "<id>.capture.mov" or "<id>.mp4".
    static bool isMovieOf(const QUuid& id, const QString& name);

    // Writes "recordings.json" atomically, 0600: the listed takes, then every entry that was
    // set aside, as it was read, so no title or share link of a take Velmo could not use is
    // lost to a write. A library file that could not be read at all is never written over:
    // this run's changes stay in memory (a new take's movie stays in the folder, found at the
    // next start). What is not a regular file there (a folder, a FIFO, a link) is moved aside
    // by its name, since it cannot be read, copied or replaced.
    void persist();

    // The share-ready MP4 of a capture: "<base>.mp4" in the recordings folder.
    QString preparedFile(const QString& capturePath) const;
    // The Studio folder of a capture: "<base>.studio" beside it, a base ending in ".capture"
    // losing that ending.
    static QString studioDirectory(const QString& capturePath);
    QString pathOf(const QString& name) const;

    // Removes the local files and the entry of a take whose cloud copy is confirmed.
    // Throws RecordingError when it is not, FileError when a removal or the save fails.
    void removePublishedTemporaryFiles(const QUuid& id);

    const VelmoRecording* find(const QUuid& id) const;

    // Moves a take to the desktop's Trash: the entry is first kept beside the staging folder
    // (".<staging name>.json"), then its file and its Studio folder, whichever exist, are moved
    // in that order into a staging folder "Velmo recording - <id>-<UUID>", the entry removed
    // and the library written, then the staging folder trashed whole. Any failure puts back
    // every move in reverse order and the library as it was, removes the staging folder when
    // empty and throws (a RecordingError saying so when it was the Trash that refused). The
    // next start settles an interruption: before the library was written, the files go back;
    // after it, the staging folder goes on to the Trash, or, when the Trash refuses it, the
    // take comes back to the list with the entry it had.
    void trash(const QUuid& id);
    // The sentence a failed trash shows.
    static QString trashMessage();

    // Puts a Studio save in place as one unit: the staged render becomes the take's share-ready
    // MP4, `saveProject` writes the new "project.json" and the entry gets the MP4, `duration`
    // and a fresh upload version. What undoes it is written first into ".studio-commit-<id>"
    // (the old project, the journal, the old MP4 moved aside); a failure is undone at once, an
    // interruption by the next start, and a failed undo blocks the take. Throws the failure
    // (MediaJob::Cancelled when the take is gone); only renames move the movies.
    void commitStudioRender(const QUuid& id, const QString& staging, double duration,
                            const std::function<void()>& saveProject);
    // Deletes the take's "draft.json" when it is of that take and made from `baselineDigest`.
    void removeCommittedDraft(const VelmoRecording& entry, const QString& baselineDigest);
    static QString commitPendingMessage();
    static QString rollbackFailedMessage();
    // Told each step of a commit as it completes (tests stop the process there).
    std::function<void(int step)> afterCommitStep;

    // Whether a take belongs to the signed-in user: recorded signed out, or by that user
    // (the identifier compared without regard to letter case).
    static bool belongsTo(const VelmoRecording& entry, const std::optional<QUuid>& signedInUser);
    // The same with the user's identifier already as text (`uuidText`; empty when signed
    // out), for a pass over the whole library.
    static bool belongsTo(const VelmoRecording& entry, QStringView signedInUserText);

    std::vector<VelmoRecording> recordings;
    std::optional<QUuid> selectedID;
    std::optional<QString> error;
    // The takes whose entries could not be used, set aside by themselves this start: their
    // titles (empty when the entry has none) and the folder that holds their files.
    struct SetAside {
        QString title;
        QString folder;
        // The listed take it is, when one stays listed (a refused file); none for an entry
        // that could not be used at all.
        std::optional<QUuid> id;
    };
    std::vector<SetAside> setAside;
    // Recordings whose interrupted deletion or Studio save could not be settled.
    std::set<QUuid> studioRecoveryBlockedIDs;

    // Called before a take's files go, with its id (the player showing it closes).
    std::function<void(const QUuid&)> willRemoveFiles;
    // Called once a take's files are gone (cached Studio availability is forgotten).
    std::function<void(const QUuid&)> filesRemoved;
    // Whether an entry belongs to the signed-in account (or to none); what is selected after
    // a removal. Without it every entry counts.
    std::function<bool(const VelmoRecording&)> isPending;

    // How long a movie plays, in seconds, or nothing when it holds no frame a player can
    // show; throws when the movie cannot be examined at all. The program's comes from the
    // recording capture module (it opens FFmpeg), and tests fake it.
    using MovieDurationProbe = std::function<std::optional<double>(const QString& path)>;
    // Start-up gives a take a crash cut short (an entry still at duration 0, an orphan
    // capture) the length its movie holds, and lists none that holds no playable frame (its
    // files stay where they are). A length no take can have (past the longest take, not a
    // number) is read from the movie too. Without a probe such takes stay as they are.
    MovieDurationProbe probeMovie;

private:
    // What a start-up found at a place where a take's own file or folder may stand: nothing,
    // an entry of the kind Velmo keeps there, a link (moved aside), or something else.
    enum class Place { free, ours, link, other };
    // Looks at `path` without following it. A link is moved aside (see loadAtStart) and
    // `shown` becomes where it went; anything else of another kind than `wanted` is left.
    Place examine(const QString& path, FileSystem::Kind wanted, QString& shown);
    // Adds the take to the blocked ones with a sentence naming where its files are.
    void block(const QUuid& id, const QString& sentence);
    // Moves aside what stands at the takes' movies and Studio folders when it is a link.
    void setAsideLinkedTakeFiles();
    // True when a take came back to the list.
    bool restoreStagedLocalDeletes();
    // Finishes a deletion whose library write was saved: the staging folder goes to the Trash,
    // or its take comes back to the list, with the entry kept beside it, when the Trash
    // refuses it. True when the list changed.
    bool finishStagedDelete(const QUuid& id, const QString& staging);
    // Reads the entries of the library file one by one, setting aside each one that cannot be
    // used. False when the file is no list of entries at all.
    bool readEntries(const QByteArray& bytes);
    void setAsideEntry(const Json& raw);
    // The entry a deletion kept beside its staging folder, when it is readable and of `id`.
    std::optional<VelmoRecording> keptEntry(const QString& staging, const QUuid& id);
    static QString keptEntryPath(const QString& staging);
    // Looks at the entries deletions kept whose staging folder is gone: a take whose files are
    // back in the folder but whose entry is not listed (a restore a kill cut short) is listed
    // again; each such kept entry goes to `settled`, removed once the library is written.
    bool recoverKeptEntries(const QStringList& names, QStringList& settled);
    // Removes the temporary files Velmo's atomic writes leave when killed, in the recordings
    // folder and the Studio folders, made before `runStart`.
    void removeWriteTemporaries(const QStringList& names, double runStart);
    // Removes "<id>.capture.mov" where the entry names the "<id>.mp4" made from it, both of
    // them among `names` (the folder's listing).
    void removeReplacedCaptures(const QStringList& names);
    void reconcileStudioCommits();
    // Undoes the save a commit folder describes; the one undo of both a failing commit and the
    // start-up. Throws at the first failing step, leaving the rest.
    void rollbackStudioCommit(const VelmoRecording& before, const VelmoRecording& after, bool hadDestination,
                              const QString& folder);
    void adoptOrphanCaptures(const QStringList& names);
    // Sets the length of entries a crash left at 0 from their movies; true when any changed.
    bool settleUnfinishedTakes();
    // The probe's answer for a movie: its length, nothing for no playable frame, or no answer.
    enum class Playable { yes, no, unknown };
    Playable probe(const QString& name, double& duration) const;
    // The names in the recordings folder; none when it cannot be listed.
    std::optional<QStringList> listDirectory() const;
    void moveEntry(const QString& from, const QString& to);
    void removeTree(const QString& path);

    QString m_directory;
    FileSystem& m_files;
    const Clock& m_clock;
    // The library file existed but could not be read or decoded this run.
    bool m_loadFailed = false;
    // The library file was read this run: a take missing from it was deleted.
    bool m_loaded = false;
    // The entries set aside, as read, written back after the listed ones; the ids and file
    // names they hold, which start-up leaves alone.
    std::vector<Json> m_unread;
    std::set<QUuid> m_unreadIDs;
    QStringList m_unreadNames;
};

} // namespace velmo
