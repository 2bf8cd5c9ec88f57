#pragma once

#include "Clip.h"
#include "FocusTask.h"
#include "Note.h"
#include "RecoveredItem.h"
#include "SavedState.h"
#include "SavedWorkspace.h"
#include "Settings.h"

#include "common/Date.h"
#include "platform/FileSystem.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

// One save of the workspace: the state as it stood when the save was taken, what to write of
// it, and how the writing went. The store takes it on the main thread (the long lists are
// shared with the store, which copies a list only if it changes it while the save holds it),
// and it is written on a thread of its own, touching nothing of the store: the state file
// (encoded, written to a temporary file, flushed and renamed over the old one), then the day's
// backup when one is due, then the removal of clip images nothing refers to.
struct WorkspaceWrite {
    // ---- The state taken
    std::shared_ptr<const std::vector<FocusTask>> tasks;
    std::vector<Idea> ideas;
    std::shared_ptr<const std::vector<FocusTask>> completedTasks;
    std::shared_ptr<const std::vector<Clip>> clips;
    std::vector<std::optional<QString>> imageFilenames; // one per clip
    Settings settings;
    std::optional<QUuid> activeTaskID;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;
    QString writingText;
    std::shared_ptr<const std::vector<Note>> notes;
    std::optional<QUuid> selectedNoteID;
    SavedWorkspace workspace;
    std::vector<RecoveredItem> deletedItems;

    // ---- What to write
    QString dataFolder;
    // The state file; empty when the file on disk already holds this state.
    QString stateFile;
    // The day's backup; empty when none is due.
    QString backupFile;
    Date backupCreatedAt;
    // The image files to keep: those the clips name, and those of cleared clips that Undo
    // may still bring back.
    QSet<QString> keptImages;
    // The store's change counts of this state (see AppStore).
    quint64 changes = 0;
    quint64 archiveChanges = 0;
    quint64 backupRequests = 0;
    // Set from the main thread when a newer state is about to be written anyway (a quit after
    // a change): the write stops where it is, its temporary file goes, and the files on disk
    // stay as they were.
    std::atomic<bool> abandon = false;

    // ---- How it went
    bool abandoned = false;
    bool stateFailed = false;
    qint64 stateSize = -1; // of the file written, -1 when unknown
    bool backupWritten = false; // the archive stands under backupFile
    bool backupFinished = false; // and the old backups were pruned
    bool backupFailed = false;
    bool cleanupFailed = false;

    // Writes what is to be written. Never throws: the outcome is in the fields above.
    void run(FileSystem& files);

    WorkspaceWrite() = default;
    WorkspaceWrite(const WorkspaceWrite&) = delete;
    WorkspaceWrite& operator=(const WorkspaceWrite&) = delete;

private:
    // What the encoders hand on, unless the write is abandoned.
    FileSystem::ByteSink unlessAbandoned(const FileSystem::ByteSink& sink);
    SavedStateContent stateContent() const;
    void writeState(FileSystem& files);
    void stateWritten(FileSystem& files);
    // Both files from one encoding of the lists they share.
    void writeStateAndBackup(FileSystem& files);
    void writeBackup(FileSystem& files);
    void pruneBackups(FileSystem& files);
    void removeOrphanImages(FileSystem& files);
};

} // namespace velmo
