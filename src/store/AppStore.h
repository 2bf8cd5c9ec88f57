#pragma once

#include "Clip.h"
#include "ClipStore.h"
#include "FocusTask.h"
#include "HistoryStore.h"
#include "IdIndexedList.h"
#include "Note.h"
#include "NoteStore.h"
#include "RecoveredItem.h"
#include "SavedState.h"
#include "SavedWorkspace.h"
#include "Settings.h"
#include "SettingsStore.h"
#include "StoreFiles.h"
#include "SyncedWorkspace.h"
#include "TaskStore.h"
#include "VelmoArchive.h"

#include "platform/FileSystem.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmo {

class StateRestReader;
struct WorkspaceWrite;

// The one workspace store: tasks and their timer, completed tasks, notes, clipboard history,
// settings, recently deleted items and saved interface state, kept in the data folder.
// Every persisted change schedules a save 0.25 s later; discrete user actions save at once.
// Storage failures are reported through lastError, never thrown.
class AppStore : public QObject {
    Q_OBJECT

    // The components keep no records of their own: they work on the store's one state, which
    // is loaded, saved and replaced as a whole.
    friend class TaskStore;
    friend class HistoryStore;
    friend class NoteStore;
    friend class ClipStore;
    friend class SettingsStore;
    friend class StoreFiles;

public:
    using ClockFunction = std::function<Date()>;

    using SavedClip = velmo::SavedClip;

    // The error of an archive file that was read but is not a sound archive.
    class ArchiveError : public std::runtime_error {
    public:
        ArchiveError() : std::runtime_error("invalid archive") {}
    };

    static constexpr double saveDelay = 0.25;
    static constexpr int maximumUnpinnedClips = 500;
    static constexpr int keptBackups = 14;

    // The user texts of the store.
    static const QString saveFailedMessage;
    static const QString backupFailedMessage;
    static const QString imageCleanupFailedMessage;
    static const QString imageLoadFailedMessage;
    static const QString recoveryMessage;
    static const QString preserveFailedMessage;

    // $XDG_DATA_HOME/Velmo (normally ~/.local/share/Velmo).
    static QString defaultDirectory();

    // Loads the workspace from `directory` (empty: the default folder). A checkpoint interval
    // above 0 saves that often while a task runs.
    AppStore(const QString& directory, ClockFunction now, double checkpointInterval,
             Scheduler& scheduler = Scheduler::main(), FileSystem& files = FileSystem::real(),
             QObject* parent = nullptr);
    ~AppStore() override;

    // ---- The aggregates of the workspace, each with its own change signals
    TaskStore& tasks() { return m_taskStore; }
    const TaskStore& tasks() const { return m_taskStore; }
    HistoryStore& history() { return m_historyStore; }
    const HistoryStore& history() const { return m_historyStore; }
    NoteStore& notes() { return m_noteStore; }
    const NoteStore& notes() const { return m_noteStore; }
    ClipStore& clips() { return m_clipStore; }
    const ClipStore& clips() const { return m_clipStore; }
    SettingsStore& settings() { return m_settingsStore; }
    const SettingsStore& settings() const { return m_settingsStore; }
    StoreFiles& files() { return m_storeFiles; }
    const StoreFiles& files() const { return m_storeFiles; }

    // ---- Observable state of the whole workspace
    // A large state file is read in two parts (see readRestInBackground): what the first page
    // shows is here when the store is made; the completed tasks, clips, notes, the selected
    // note and the recently deleted items are read after. Asking for one of those, or for a
    // change of one of them, while the rest is still being read waits for it (or reads it
    // then), so nobody ever sees them unread.
    const std::vector<RecoveredItem>& deletedItems() const
    {
        finishReading();
        return m_deletedItems;
    }
    std::optional<QString> lastError() const { return m_lastError; }
    bool recoveryRequired() const { return m_recoveryRequired; }

    // The saved interface state; views change single fields, which schedules a save.
    const SavedWorkspace& workspace() const { return m_workspace; }
    void updateWorkspace(const std::function<void(SavedWorkspace&)>& change);

    Date now() const { return m_clock(); }

    bool isLoading() const { return m_isLoading; }
    // Whether the rest of the state file is still to be taken in.
    bool isReadingRest() const { return m_rest != nullptr; }
    // Reads the rest of the state file on a thread of its own, once the first window is
    // drawn (or when a save comes first: it is written once the rest is in); what was read
    // joins the store on the main thread, with workspaceRead. Without a rest to read, a file
    // that was read whole because of its older order gets one save scheduled, which writes
    // it in the order read in two parts; otherwise nothing happens.
    void readRestInBackground();
    // Takes in the rest of the state file now: waits for its reading, or reads it in this
    // thread. Everything of the workspace is in the store afterwards.
    void finishReading() const
    {
        if (m_rest)
            const_cast<AppStore*>(this)->takeInRest();
    }
    bool canReplaceState() const { return m_canReplaceState; }
    bool hasPendingSave() const { return m_pendingSave.isScheduled(); }

    // ---- Persistence
    // Takes the workspace as it stands and writes it. With writes in the background the
    // encoding and writing run on a thread of their own and lastError follows when they are
    // done; a save asked while one is being written is written next, once, with the newest
    // state. Otherwise the save is written before it returns.
    void save();
    // A save that returns once everything asked so far is written, lastError then telling how
    // it went (an archive import, opening the backups folder).
    void saveAndWait();
    void scheduleSave();
    // Whether saves are written on a thread of their own (the application's store) or before
    // save() returns (the default).
    void setWritesInBackground(bool background) { m_writesInBackground = background; }
    // Whether a save is being written on its thread.
    bool isWriting() const { return m_write != nullptr; }
    // Waits for the write in progress and for a save asked while it was written.
    void waitForWrites();
    // The save of a quit: the running task's timer stops with its time banked, as pausing
    // does, then the workspace is saved and the day's backup brought up to date whenever it
    // was last written; but a state file or a backup that already holds the workspace as it
    // is now is left as it is, so quitting a large workspace that did not change is quick.
    void saveForQuit();

    // ---- Recently deleted tasks and notes
    void restoreDeletedItem(const QUuid& id);
    // Empties the recently deleted list for good and saves at once.
    void clearDeletedItems();

    // ---- Archive
    VelmoArchive archive(bool includeClipboard) const;
    // Saves, then writes the archive atomically with mode 0600. Throws FileError/JsonError.
    void exportArchive(const QString& path, bool includeClipboard);
    // Reads and checks a file; throws FileError, JsonError or ArchiveError. A file the user
    // chose may be reached through a link; the store's own backups never are.
    static VelmoArchive readArchive(const QString& path, FileSystem& files = FileSystem::real(),
                                    FileSystem::Links links = FileSystem::Links::follow);
    // The soundness checks of readArchive on a decoded archive; throws ArchiveError.
    static void checkArchive(const VelmoArchive& archive);
    std::optional<VelmoArchive> latestRecoveryArchive() const;
    int importArchive(const VelmoArchive& archive);

    // ---- The synced part of the workspace (the cloud snapshot's content)
    // A pin names an open task or nothing; the two pins are not compared.
    SyncedWorkspace syncedWorkspace() const;
    // Installs `content` in place of the synced part, which the caller has checked, and saves
    // at once. The running task keeps running only with `preserveRunningTask` and when
    // `content` still holds it; `resetDrafts` clears the drafts and positions of the saved
    // interface state and posts "VelmoWorkspaceReplaced". Returns false when that save left
    // lastError set; the installed content stays either way.
    bool installSyncedWorkspace(SyncedWorkspace content, bool resetDrafts, bool preserveRunningTask);

Q_SIGNALS:
    // The aggregates' own changes are signalled by their components; these are the
    // workspace's.
    void deletedItemsChanged();
    void lastErrorChanged();
    void recoveryRequiredChanged();
    // The whole workspace is in the store: the rest of a state file read in two parts has
    // joined it (emitted on a later turn of the event loop than the joining itself).
    void workspaceRead();

private:
    // A change of a persisted list: notify, then schedule the debounced save.
    void tasksDidChange();
    void ideasDidChange();
    void completedTasksDidChange();
    void clipsDidChange();
    void settingsDidChange(const Settings& before);
    void writingTextDidChange();
    void notesDidChange();
    void deletedItemsDidChange();
    // Timer and pin state: notify only.
    void setActiveTaskID(const std::optional<QUuid>& id);
    void setPinnedTaskID(const std::optional<QUuid>& id);
    void setSecondPinnedTaskID(const std::optional<QUuid>& id);
    void setIsRunning(bool running);
    void setLastError(const std::optional<QString>& error);
    void setRecoveryRequired(bool required);
    void setSelectedNoteID(const std::optional<QUuid>& id);
    void stopTimer();

    // Lookups.
    qsizetype indexOfTask(const QUuid& id) const;
    qsizetype indexOfCompletedTask(const QUuid& id) const;
    qsizetype indexOfNote(const QUuid& id) const;
    qsizetype indexOfClip(const QUuid& id) const;
    const FocusTask* openTask(const QUuid& id) const;
    // The open task for a change, which its caller announces (tasksDidChange): the list is
    // copied here when a save shares it, so a check that may change nothing uses openTask.
    FocusTask* taskToChange(const QUuid& id);

    // Loading and saving.
    void load();
    void adopt(SavedState state);
    // The two parts of adopt: what the first page needs, then the rest.
    void adoptFirstPart(SavedState& state);
    void adoptRest(SavedState& state);
    // Joins the rest of the state file to the store (see finishReading).
    void takeInRest();
    // Back to the values at creation, when the rest of a file whose first part was taken in
    // turns out unreadable; recovery mode follows.
    void forgetFirstPart();
    // Every change signal, on the next turn of the event loop: after the rest replaced what
    // was shown, nobody is called back from inside a read of the store.
    void announceEverything();
    // Takes the workspace and writes the state file, then the automatic backup; see
    // saveForQuit for `forQuit`. `onlyWhatChanged` leaves a state file that holds the
    // workspace as it is (a quit, a save that follows a write). `wait` writes before it
    // returns, whatever setWritesInBackground says.
    void writeWorkspace(bool forQuit, bool onlyWhatChanged, bool wait);
    // The workspace as it stands, for a write; `current`: the state file holds it already.
    std::shared_ptr<WorkspaceWrite> takeWrite(bool forQuit, bool current,
                                              std::vector<std::optional<QString>> imageFilenames);
    // The day's backup file when one is due now, else empty.
    QString dueBackup(bool forQuit, Date now);
    void startWrite(std::shared_ptr<WorkspaceWrite> write);
    // A write's outcome joins the store: what is on disk now, and lastError.
    void writeLanded(quint64 generation);
    void takeOutcome(const WorkspaceWrite& write);
    // Waits for the write in progress, if any, and takes its outcome.
    void joinWrite();
    void enterRecoveryMode();
    void settle(Date at);
    void removePinnedIdentity(const QUuid& id);
    void removeDeletedEntries(const QUuid& id);
    void recordDeletion(RecoveredItem entry);

    // Whether the state file on disk holds the workspace as it is now: nothing changed since
    // it was read or last written (what loading mends counts as a change), no picture waits
    // for its file, and the file is still the size it was left at (not removed or replaced).
    bool stateFileIsCurrent() const;
    void rememberStateFileSize();

    // Data folder files.
    void preparePrivateDirectory(const QString& path);
    // Names an image clip's file from its bytes, when it has bytes and no name yet.
    static void nameImage(Clip& clip);
    // Writes the clip's image to its file, when its bytes are still held, and drops them.
    std::optional<QString> persistImage(Clip& clip);
    Clip restoreClip(const SavedClip& saved);
    void preserveUnreadableState();
    void removeStaleTemporaryFiles();
    void writeArchive(const QString& path, bool includeClipboard);
    // The history with every image's bytes in its clip and no file names: an archive's form.
    std::vector<Clip> clipsWithImagesInline() const;

    FileSystem& m_files;
    Scheduler& m_scheduler;
    ClockFunction m_clock;
    QString m_directory;

    IdIndexedList<FocusTask> m_tasks;
    std::vector<Idea> m_ideas;
    IdIndexedList<FocusTask> m_completedTasks;
    IdIndexedList<Clip> m_clips;
    Settings m_settings;
    QString m_writingText;
    IdIndexedList<Note> m_notes;
    std::optional<QUuid> m_selectedNoteID;
    std::vector<RecoveredItem> m_deletedItems;
    std::optional<QUuid> m_activeTaskID;
    std::optional<QUuid> m_pinnedTaskID;
    std::optional<QUuid> m_secondPinnedTaskID;
    bool m_isRunning = false;
    std::optional<QString> m_lastError;
    bool m_recoveryRequired = false;

    SavedWorkspace m_workspace;
    std::optional<Date> m_lastBackupAt;
    quint64 m_backupRequests = 0;
    std::optional<Date> m_runningSince;
    std::optional<double> m_sessionStartingTime;
    ScheduledWork m_checkpointTimer;
    ScheduledWork m_pendingSave;
    bool m_isLoading = true;
    // The rest of the state file while it is still to be taken in.
    std::unique_ptr<StateRestReader> m_rest;
    // m_changes when the first part was taken in: what changed while the rest was read.
    quint64 m_changesBeforeRest = 0;
    // A debounced save came while the rest was being read: it follows once it is in.
    bool m_saveWhenRead = false;
    bool m_isSaving = false;
    // The save being written on its thread, and the thread; a save asked meanwhile follows it.
    bool m_writesInBackground = false;
    std::shared_ptr<WorkspaceWrite> m_write;
    std::thread m_writer;
    quint64 m_writeGeneration = 0;
    bool m_saveAfterWrite = false;
    bool m_canReplaceState = true;
    bool m_unreadableStatePreserved = false;
    bool m_needsMigrationSave = false;
    // The state file was read whole (not in the order that puts the long lists last): the
    // first readRestInBackground schedules a save that writes it in that order.
    bool m_rewriteInParts = false;
    // Every change of what is saved counts one; the counts of the content last written to the
    // state file and to a backup tell whether writing again would write anything new.
    // Changes of what a backup holds (tasks, completed tasks, notes, recently deleted) count
    // apart as well: the interface state or the settings alone leave the day's backup as it is.
    quint64 m_changes = 0;
    quint64 m_archiveChanges = 0;
    std::optional<quint64> m_savedChanges;
    qint64 m_savedStateSize = -1;
    std::optional<quint64> m_backedUpChanges;
    QString m_lastBackupPath;
    // Image files of cleared clips that Undo may still bring back: kept on disk meanwhile.
    QSet<QString> m_clearedImageFiles;

    TaskStore m_taskStore{*this};
    HistoryStore m_historyStore{*this};
    NoteStore m_noteStore{*this};
    ClipStore m_clipStore{*this};
    SettingsStore m_settingsStore{*this};
    StoreFiles m_storeFiles{*this};
};

} // namespace velmo
