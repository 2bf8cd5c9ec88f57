#include "AppStore.h"

#include "StateRestReader.h"
#include "WorkspaceWrite.h"

#include "common/JsonParser.h"
#include "platform/DataFolderFiles.h"
#include "platform/linux/HeapReservation.h"

#include <QPointer>
#include <QStandardPaths>

#include <limits>
#include <utility>

namespace velmo {

using namespace json;

const QString AppStore::saveFailedMessage =
    QStringLiteral("Your changes could not be saved. Check that Velmo's local storage is available.");
const QString AppStore::backupFailedMessage =
    QStringLiteral("Changes are saved, but the automatic backup could not be updated.");
const QString AppStore::imageCleanupFailedMessage =
    QStringLiteral("Some removed clipboard images could not be deleted from local storage.");
const QString AppStore::imageLoadFailedMessage =
    QStringLiteral("Some clipboard images could not be loaded from local storage.");
const QString AppStore::recoveryMessage = QStringLiteral(
    "Velmo could not read your workspace. Saving and cloud sync are paused. Open Recovery to import a backup; "
    "your original files are kept.");
const QString AppStore::preserveFailedMessage =
    QStringLiteral("Velmo could not preserve the original workspace. Check local storage, then try importing again.");

QString AppStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1String("/Velmo");
}

AppStore::AppStore(const QString& directory, ClockFunction now, double checkpointInterval, Scheduler& scheduler,
                   FileSystem& files, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_scheduler(scheduler)
    , m_clock(std::move(now))
    , m_directory(directory.isEmpty() ? defaultDirectory() : directory)
{
    load();
    m_isLoading = false;
    // A workspace read whole is what the state file holds, unless loading changed it (clips
    // trimmed, pictures to move out of the file), which counted as changes.
    if (m_canReplaceState && !m_needsMigrationSave && m_changes == 0 && m_files.exists(m_storeFiles.stateFilePath())) {
        m_savedChanges = m_changes;
        rememberStateFileSize();
    }
    if (m_needsMigrationSave) {
        m_rewriteInParts = false; // written at once, in the current order
        save();
    }
    if (checkpointInterval > 0) {
        // Banks the running task's time into the state file while it runs.
        m_checkpointTimer = m_scheduler.every(checkpointInterval, 1.0, [this] {
            if (m_isRunning)
                save();
        });
    }
}

AppStore::~AppStore()
{
    // A write in progress lands before the store goes: its thread uses the file system given.
    if (m_writer.joinable())
        m_writer.join();
    m_checkpointTimer.cancel();
    m_pendingSave.cancel();
    m_rest.reset(); // stops and waits for a read in progress
}

// ---- Observable properties

void AppStore::tasksDidChange()
{
    ++m_archiveChanges;
    Q_EMIT m_taskStore.changed();
    m_tasks.announced();
    scheduleSave();
}

void AppStore::ideasDidChange()
{
    Q_EMIT m_taskStore.ideasChanged();
    scheduleSave();
}

void AppStore::completedTasksDidChange()
{
    ++m_archiveChanges;
    Q_EMIT m_historyStore.changed();
    m_completedTasks.announced();
    scheduleSave();
}

void AppStore::clipsDidChange()
{
    Q_EMIT m_clipStore.changed();
    m_clips.announced();
    scheduleSave();
}

void AppStore::settingsDidChange(const Settings& before)
{
    const std::vector<SettingKey> changed = changedSettings(before, m_settings);
    Q_EMIT m_settingsStore.changed();
    for (const SettingKey key : changed)
        Q_EMIT m_settingsStore.settingChanged(key);
    scheduleSave();
}

void AppStore::writingTextDidChange()
{
    Q_EMIT m_noteStore.writingTextChanged();
    scheduleSave();
}

void AppStore::notesDidChange()
{
    ++m_archiveChanges;
    Q_EMIT m_noteStore.changed();
    m_notes.announced();
    scheduleSave();
}

void AppStore::deletedItemsDidChange()
{
    ++m_archiveChanges;
    Q_EMIT deletedItemsChanged();
    scheduleSave();
}

void AppStore::setSelectedNoteID(const std::optional<QUuid>& id)
{
    finishReading();
    m_selectedNoteID = id;
    Q_EMIT m_noteStore.selectedIDChanged();
    scheduleSave();
}

void AppStore::setActiveTaskID(const std::optional<QUuid>& id)
{
    if (m_activeTaskID == id)
        return;
    m_activeTaskID = id;
    ++m_changes;
    Q_EMIT m_taskStore.activeIDChanged();
}

void AppStore::setPinnedTaskID(const std::optional<QUuid>& id)
{
    if (m_pinnedTaskID == id)
        return;
    m_pinnedTaskID = id;
    ++m_changes;
    Q_EMIT m_taskStore.pinnedIDChanged();
}

void AppStore::setSecondPinnedTaskID(const std::optional<QUuid>& id)
{
    if (m_secondPinnedTaskID == id)
        return;
    m_secondPinnedTaskID = id;
    ++m_changes;
    Q_EMIT m_taskStore.secondPinnedIDChanged();
}

void AppStore::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT m_taskStore.isRunningChanged();
}

void AppStore::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void AppStore::setRecoveryRequired(bool required)
{
    if (m_recoveryRequired == required)
        return;
    m_recoveryRequired = required;
    Q_EMIT recoveryRequiredChanged();
}

void AppStore::stopTimer()
{
    m_runningSince.reset();
    m_sessionStartingTime.reset();
    setIsRunning(false);
}

void AppStore::settle(Date at)
{
    if (!m_isRunning || !m_runningSince || !m_activeTaskID)
        return;
    FocusTask* task = taskToChange(*m_activeTaskID);
    if (!task)
        return;
    task->accumulatedTime += std::max(0.0, at - *m_runningSince);
    tasksDidChange();
    m_runningSince = std::max(at, *m_runningSince);
}

void AppStore::removePinnedIdentity(const QUuid& id)
{
    if (m_pinnedTaskID == id) {
        setPinnedTaskID(m_secondPinnedTaskID);
        setSecondPinnedTaskID(std::nullopt);
    } else if (m_secondPinnedTaskID == id) {
        setSecondPinnedTaskID(std::nullopt);
    }
}

void AppStore::updateWorkspace(const std::function<void(SavedWorkspace&)>& change)
{
    const SavedWorkspace before = m_workspace;
    change(m_workspace);
    // Views write back what they show (the panel's size, a scroll offset, the page opened at
    // start-up) also when it did not move; the same values schedule no save, which for a large
    // workspace would rewrite the whole file for nothing.
    if (m_workspace == before)
        return;
    scheduleSave();
}

// ---- Lookups

qsizetype AppStore::indexOfTask(const QUuid& id) const
{
    return m_tasks.indexOf(id);
}

qsizetype AppStore::indexOfCompletedTask(const QUuid& id) const
{
    return m_completedTasks.indexOf(id);
}

qsizetype AppStore::indexOfNote(const QUuid& id) const
{
    return m_notes.indexOf(id);
}

qsizetype AppStore::indexOfClip(const QUuid& id) const
{
    return m_clips.indexOf(id);
}

FocusTask* AppStore::taskToChange(const QUuid& id)
{
    const qsizetype i = indexOfTask(id);
    return i < 0 ? nullptr : &m_tasks.item(size_t(i));
}

const FocusTask* AppStore::openTask(const QUuid& id) const
{
    const qsizetype i = indexOfTask(id);
    return i < 0 ? nullptr : &m_tasks[size_t(i)];
}

// ---- Saving

void AppStore::scheduleSave()
{
    // Every change of what is saved comes through here (or one of the pin and timer setters).
    ++m_changes;
    if (m_isLoading || m_isSaving)
        return;
    m_pendingSave = m_scheduler.after(saveDelay, [this] { save(); });
}

void AppStore::save()
{
    writeWorkspace(false, false, false);
}

void AppStore::saveAndWait()
{
    writeWorkspace(false, false, true);
}

void AppStore::waitForWrites()
{
    // Whoever hears how a write went may ask for another.
    while (m_write || m_saveAfterWrite) {
        joinWrite();
        if (std::exchange(m_saveAfterWrite, false))
            writeWorkspace(false, true, true);
    }
}

void AppStore::saveForQuit()
{
    if (m_rest && !m_isRunning && stateFileIsCurrent()) {
        // Nothing changed since the file was read and its rest is still in it: the file holds
        // the workspace, so quitting writes nothing and does not wait for the rest. What was
        // never read must never be written over what the file holds: saving ends here.
        m_rest.reset();
        m_canReplaceState = false;
        return;
    }
    settle(m_clock());
    stopTimer();
    writeWorkspace(true, true, true);
}

void AppStore::writeWorkspace(bool forQuit, bool onlyWhatChanged, bool wait)
{
    if (m_isLoading || m_isSaving || !m_canReplaceState)
        return;
    // The file is written with the whole workspace in it, the rest of a file read in two
    // parts included. A save before the rest is in follows once it is, read on its thread,
    // rather than holding up the interface; a quit's, or one that waits, waits for it.
    if (m_rest && !forQuit && !wait) {
        m_saveWhenRead = true;
        readRestInBackground();
        return;
    }
    finishReading();
    if (!m_canReplaceState)
        return;
    m_pendingSave.cancel();
    const bool inBackground = m_writesInBackground && !wait;
    if (m_write) {
        if (inBackground) {
            // One write at a time, in the order asked: this one follows the write in progress,
            // with the state as it stands then, however many saves are asked meanwhile.
            m_saveAfterWrite = true;
            return;
        }
        // The write in progress lands first, so that it never lands over this one; if nothing
        // changed since it was taken, the file it leaves holds the workspace already. A quit
        // after a change writes the newer state at once: the write in progress is abandoned
        // (the files stay as they were until the newer state replaces them) rather than
        // finished and then written again. A save asked by whoever hears how it went is this one.
        if (forQuit && m_write->changes != m_changes)
            m_write->abandon = true;
        m_isSaving = true;
        joinWrite();
        m_isSaving = false;
        m_saveAfterWrite = false;
        onlyWhatChanged = true;
    }
    m_isSaving = true;
    settle(m_clock());

    std::shared_ptr<WorkspaceWrite> write;
    try {
        preparePrivateDirectory(m_directory);
        preparePrivateDirectory(m_storeFiles.imagesDirectory());
        // Before the pictures are written: one still waiting for its file is a change.
        const bool current = onlyWhatChanged && stateFileIsCurrent();
        std::vector<std::optional<QString>> imageFilenames;
        imageFilenames.reserve(m_clips.size());
        // Writing a picture to its file changes neither the clip's id nor its place.
        for (size_t i = 0; i < m_clips.size(); ++i)
            imageFilenames.push_back(m_clips[i].imageData ? persistImage(m_clips.item(i)) : m_clips[i].imageFile);
        write = takeWrite(forQuit, current, std::move(imageFilenames));
    } catch (const std::exception&) {
        setLastError(saveFailedMessage);
        m_isSaving = false;
        return;
    }
    m_isSaving = false;
    if (inBackground) {
        startWrite(std::move(write));
        return;
    }
    write->run(m_files);
    takeOutcome(*write);
}

std::shared_ptr<WorkspaceWrite> AppStore::takeWrite(bool forQuit, bool current,
                                                    std::vector<std::optional<QString>> imageFilenames)
{
    auto write = std::make_shared<WorkspaceWrite>();
    // The long lists are shared, not copied: the store copies one only if it changes it
    // while the write still holds it.
    write->tasks = m_tasks.shared();
    write->ideas = m_ideas;
    write->completedTasks = m_completedTasks.shared();
    write->clips = m_clips.shared();
    write->settings = m_settings;
    write->activeTaskID = m_activeTaskID;
    write->pinnedTaskID = m_pinnedTaskID;
    write->secondPinnedTaskID = m_secondPinnedTaskID;
    write->writingText = m_writingText;
    write->notes = m_notes.shared();
    write->selectedNoteID = m_selectedNoteID;
    write->workspace = m_workspace;
    write->deletedItems = m_deletedItems;

    write->dataFolder = m_directory;
    // A quit with nothing changed leaves the file as it is: rewriting a large workspace
    // would only hold up the end of the process.
    if (!current)
        write->stateFile = m_storeFiles.stateFilePath();
    write->changes = m_changes;
    write->archiveChanges = m_archiveChanges;
    write->backupRequests = m_backupRequests;
    const Date now = m_clock();
    write->backupFile = dueBackup(forQuit, now);
    write->backupCreatedAt = now;
    for (const auto& name : imageFilenames)
        if (name)
            write->keptImages.insert(*name);
    write->keptImages.unite(m_clearedImageFiles);
    write->imageFilenames = std::move(imageFilenames);
    return write;
}

void AppStore::startWrite(std::shared_ptr<WorkspaceWrite> write)
{
    if (m_writer.joinable())
        m_writer.join();
    m_write = std::move(write);
    const quint64 generation = ++m_writeGeneration;
    // The thread touches nothing of the store but the write, which the store keeps (and does
    // not change) until the thread has been joined. The store joins it before it goes.
    WorkspaceWrite* const job = m_write.get();
    FileSystem* const files = &m_files;
    m_writer = std::thread([this, job, files, generation] {
        job->run(*files);
        QMetaObject::invokeMethod(
            this, [this, generation] { writeLanded(generation); }, Qt::QueuedConnection);
    });
}

void AppStore::writeLanded(quint64 generation)
{
    // A write joined earlier (a quit, a save that waited) has landed already.
    if (generation != m_writeGeneration || !m_write)
        return;
    joinWrite();
    if (std::exchange(m_saveAfterWrite, false))
        writeWorkspace(false, true, false);
}

void AppStore::joinWrite()
{
    if (!m_write)
        return;
    if (m_writer.joinable())
        m_writer.join();
    // The lists are released before the outcome is told, so that whoever is told may change
    // them without copying them.
    const std::shared_ptr<WorkspaceWrite> landed = std::move(m_write);
    landed->tasks.reset();
    landed->completedTasks.reset();
    landed->clips.reset();
    landed->notes.reset();
    takeOutcome(*landed);
}

void AppStore::takeOutcome(const WorkspaceWrite& write)
{
    // An abandoned write left the files as they were.
    if (write.abandoned)
        return;
    if (write.stateFailed) {
        setLastError(saveFailedMessage);
        return;
    }
    if (!write.stateFile.isEmpty()) {
        m_savedChanges = write.changes;
        m_savedStateSize = write.stateSize;
    }
    if (write.backupWritten) {
        m_backedUpChanges = write.archiveChanges;
        m_lastBackupPath = write.backupFile;
    }
    if (write.backupFinished && write.backupRequests == m_backupRequests)
        m_lastBackupAt = write.backupCreatedAt;
    std::optional<QString> error;
    if (write.backupFailed)
        error = backupFailedMessage;
    if (write.cleanupFailed)
        error = imageCleanupFailedMessage;
    setLastError(error);
}

bool AppStore::stateFileIsCurrent() const
{
    if (m_savedChanges != m_changes || m_savedStateSize < 0)
        return false;
    for (const Clip& clip : m_clips)
        if (clip.imageData)
            return false;
    try {
        return m_files.regularFileSize(m_storeFiles.stateFilePath()) == m_savedStateSize;
    } catch (const std::exception&) {
        return false;
    }
}

void AppStore::rememberStateFileSize()
{
    try {
        m_savedStateSize = m_files.regularFileSize(m_storeFiles.stateFilePath());
    } catch (const std::exception&) {
        m_savedStateSize = -1;
    }
}

// ---- Loading

void AppStore::load()
{
    removeStaleTemporaryFiles();
    const QString path = m_storeFiles.stateFilePath();
    if (!m_files.exists(path))
        return;
    SavedStateStart start;
    std::unique_ptr<FileSystem::OpenFile> file;
    try {
        preparePrivateDirectory(m_directory);
        m_files.makePrivateFile(path);
        // Records are made as the file is read: neither its bytes nor a tree of them are
        // ever held whole. They take about one and a half times the file's size.
        const HeapReservation reservation(m_files.regularFileSize(path) / 2 * 3);
        file = m_files.openForReading(path);
        qint64 position = 0;
        start = readSavedStateStart([&](char* buffer, size_t capacity) {
            const size_t n = file->readAt(position, buffer, capacity);
            position += qint64(n);
            return n;
        });
    } catch (const std::exception&) {
        enterRecoveryMode();
        return;
    }
    if (start.restOffset < 0) {
        adopt(std::move(start.state));
        // Read whole before the first window: a file of an older order, which put the long
        // lists before the settings. It is written once in the order read in two parts.
        m_rewriteInParts = true;
        return;
    }
    // The first part is what the first page shows; the rest (the long lists of completed
    // tasks, clips, notes and recently deleted items) is read from the same open file after
    // the first window is drawn, or as soon as something asks for it.
    adoptFirstPart(start.state);
    m_rest = std::make_unique<StateRestReader>(std::move(file), start.restKey, start.restOffset);
}

void AppStore::readRestInBackground()
{
    if (!m_rest) {
        // A file read whole is rewritten soon after the first window, so that the next launch
        // opens on its first part. The save changes nothing of the workspace: a quit before it
        // still writes nothing, and the next launch schedules it again.
        if (std::exchange(m_rewriteInParts, false) && m_canReplaceState && !m_pendingSave.isScheduled())
            m_pendingSave = m_scheduler.after(saveDelay, [this] { save(); });
        return;
    }
    const QPointer<AppStore> self(this);
    m_rest->start([self] {
        // On the reader's thread: the store takes the rest in on its own, unless something
        // asked for it first.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->finishReading();
            },
            Qt::QueuedConnection);
    });
}

void AppStore::takeInRest()
{
    // Taken out first: whatever runs from here on sees a store with nothing left to read.
    const std::unique_ptr<StateRestReader> rest = std::move(m_rest);
    const bool changedMeanwhile = m_changes != m_changesBeforeRest;
    try {
        SavedStateRest read = rest->take();
        if (read.needsWholeFile && !changedMeanwhile) {
            // The rest repeats a member of the first part, or the file is of the older form
            // without notes: what the file says is known only from reading it whole, as it
            // would have been read at once. Nothing has changed since its first part was
            // taken in, so nothing is lost by taking in the whole file instead.
            SavedState whole = rest->readWholeFile();
            forgetFirstPart();
            adopt(std::move(whole));
            announceEverything();
        } else {
            // A repeat of the first part found after it changed: the store's own state wins.
            adoptRest(read.state);
        }
    } catch (const std::exception&) {
        // The rest cannot be read: the file is unreadable, as if it had been read whole.
        forgetFirstPart();
        enterRecoveryMode();
        announceEverything();
    }
    if (m_needsMigrationSave) {
        m_needsMigrationSave = false;
        scheduleSave();
    }
    if (std::exchange(m_saveWhenRead, false))
        scheduleSave();
    QMetaObject::invokeMethod(this, &AppStore::workspaceRead, Qt::QueuedConnection);
}

void AppStore::forgetFirstPart()
{
    m_tasks = std::vector<FocusTask>();
    m_ideas.clear();
    m_completedTasks = std::vector<FocusTask>();
    m_clips = std::vector<Clip>();
    m_settings = Settings();
    m_writingText.clear();
    m_notes = std::vector<Note>();
    m_selectedNoteID.reset();
    m_deletedItems.clear();
    m_activeTaskID.reset();
    m_pinnedTaskID.reset();
    m_secondPinnedTaskID.reset();
    m_workspace = SavedWorkspace();
    m_isRunning = false;
    m_runningSince.reset();
    m_sessionStartingTime.reset();
}

void AppStore::announceEverything()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT m_taskStore.changed();
            Q_EMIT m_taskStore.ideasChanged();
            Q_EMIT m_historyStore.changed();
            Q_EMIT m_clipStore.changed();
            Q_EMIT m_settingsStore.changed();
            for (const SettingKey key : changedSettings(Settings(), m_settings))
                Q_EMIT m_settingsStore.settingChanged(key);
            Q_EMIT m_noteStore.writingTextChanged();
            Q_EMIT m_noteStore.changed();
            Q_EMIT m_noteStore.selectedIDChanged();
            Q_EMIT deletedItemsChanged();
            Q_EMIT m_taskStore.activeIDChanged();
            Q_EMIT m_taskStore.pinnedIDChanged();
            Q_EMIT m_taskStore.secondPinnedIDChanged();
            Q_EMIT m_taskStore.isRunningChanged();
            Q_EMIT lastErrorChanged();
            Q_EMIT recoveryRequiredChanged();
            m_tasks.announced();
            m_completedTasks.announced();
            m_clips.announced();
            m_notes.announced();
        },
        Qt::QueuedConnection);
}

namespace {

// A hand-edited or merged file can repeat an identifier. Lookups by identifier find the
// first record, so the first keeps it and each later one gets a fresh identifier: whatever
// refers to an identifier (pins, the active task, the selection, note positions, a task's
// note) still finds what it found, and no two records share what is kept under their
// identifier (a clip's image file, a completion's corrections).
// Returns how many were renamed.
template <class Item, class Renamed>
quint64 renewRepeatedIDs(QSet<QUuid>& seen, std::vector<Item>& items, Renamed renamed)
{
    quint64 count = 0;
    for (Item& item : items) {
        if (seen.contains(item.id)) {
            const QUuid old = item.id;
            item.id = QUuid::createUuid();
            renamed(item, old);
            ++count;
        }
        seen.insert(item.id);
    }
    return count;
}

template <class Item>
quint64 renewRepeatedIDs(QSet<QUuid>& seen, std::vector<Item>& items)
{
    return renewRepeatedIDs(seen, items, [](Item&, const QUuid&) {});
}

quint64 renewRepeatedCompletionIDs(FocusTask& task)
{
    if (task.completions.size() < 2)
        return 0;
    QSet<QUuid> seen;
    return renewRepeatedIDs(seen, task.completions);
}

} // namespace

void AppStore::adopt(SavedState state)
{
    adoptFirstPart(state);
    adoptRest(state);
}

void AppStore::adoptFirstPart(SavedState& state)
{
    m_tasks = std::move(state.tasks);
    m_ideas = std::move(state.ideas);
    m_settings = state.settings;
    m_workspace = std::move(state.workspace);
    m_writingText = state.writingText;

    // Open and completed tasks share one set of identifiers, as in an archive: the open ones
    // keep theirs. Whatever loading mends counts as a change, so that a quit writes it.
    QSet<QUuid> openIDs;
    {
        quint64 mended = 0;
        openIDs.reserve(qsizetype(m_tasks.size()));
        mended += renewRepeatedIDs(openIDs, m_tasks.edit());
        for (FocusTask& task : m_tasks.edit())
            mended += renewRepeatedCompletionIDs(task);
        m_changes += mended;
        m_archiveChanges += mended;
    }

    const auto open = [&](const std::optional<QUuid>& id) { return id && openIDs.contains(*id) ? id : std::nullopt; };
    m_activeTaskID = open(state.activeTaskID);
    m_pinnedTaskID = open(state.pinnedTaskID);
    m_secondPinnedTaskID = open(state.secondPinnedTaskID);
    if (m_secondPinnedTaskID == m_pinnedTaskID)
        m_secondPinnedTaskID.reset();
    if (!m_pinnedTaskID && m_secondPinnedTaskID) {
        m_pinnedTaskID = m_secondPinnedTaskID;
        m_secondPinnedTaskID.reset();
    }
    if (m_activeTaskID != state.activeTaskID || m_pinnedTaskID != state.pinnedTaskID
        || m_secondPinnedTaskID != state.secondPinnedTaskID)
        ++m_changes;
    // A task's timer never resumes across launches.
    m_isRunning = false;
    m_runningSince.reset();
    m_sessionStartingTime.reset();
    m_changesBeforeRest = m_changes;
}

void AppStore::adoptRest(SavedState& state)
{
    {
        QSet<QUuid> seen;
        for (SavedClip& saved : state.clips) {
            if (seen.contains(saved.clip.id)) {
                saved.clip.id = QUuid::createUuid();
                ++m_changes;
            }
            seen.insert(saved.clip.id);
        }
    }

    m_completedTasks = std::move(state.completedTasks);
    {
        std::vector<Clip> clips;
        clips.reserve(state.clips.size());
        for (const SavedClip& saved : state.clips)
            clips.push_back(restoreClip(saved));
        m_clips = std::move(clips);
    }
    state.clips.clear();
    m_deletedItems = std::move(state.deletedItems);

    if (state.notes) {
        m_notes = std::move(*state.notes);
    } else {
        // An older state kept ideas and a free writing text; both become notes.
        std::vector<Note>& notes = m_notes.edit();
        notes.clear();
        for (const Idea& idea : m_ideas) {
            Note note;
            note.id = idea.id;
            note.body = idea.title;
            note.createdAt = idea.createdAt;
            note.modifiedAt = idea.createdAt;
            notes.push_back(std::move(note));
        }
        if (!m_writingText.isEmpty()) {
            const Date now = m_clock();
            Note note;
            note.body = m_writingText;
            note.createdAt = now;
            note.modifiedAt = now;
            notes.insert(notes.begin(), std::move(note));
        }
        m_ideas.clear();
        m_writingText.clear();
        m_needsMigrationSave = true;
    }

    {
        quint64 mended = 0;
        // Completed tasks take identifiers no open task has, and none another completed one has.
        QSet<QUuid> completed;
        completed.reserve(qsizetype(m_completedTasks.size()));
        for (FocusTask& task : m_completedTasks.edit()) {
            if (indexOfTask(task.id) >= 0 || completed.contains(task.id)) {
                task.id = QUuid::createUuid();
                ++mended;
            }
            completed.insert(task.id);
        }
        for (FocusTask& task : m_completedTasks.edit())
            mended += renewRepeatedCompletionIDs(task);
        QSet<QUuid> notes;
        mended += renewRepeatedIDs(notes, m_notes.edit());
        QSet<QUuid> deleted;
        mended += renewRepeatedIDs(deleted, m_deletedItems, [](RecoveredItem& item, const QUuid& old) {
            // An entry and the task or note it holds carry one identifier.
            if (item.task && item.task->id == old)
                item.task->id = item.id;
            if (item.note && item.note->id == old)
                item.note->id = item.id;
        });
        for (RecoveredItem& item : m_deletedItems)
            if (item.task)
                mended += renewRepeatedCompletionIDs(*item.task);
        m_changes += mended;
        m_archiveChanges += mended;
    }

    if (state.selectedNoteID && indexOfNote(*state.selectedNoteID) >= 0)
        m_selectedNoteID = state.selectedNoteID;
    else
        m_selectedNoteID = m_notes.empty() ? std::nullopt : std::optional(m_notes.front().id);
    if (m_selectedNoteID != state.selectedNoteID)
        ++m_changes;
    m_clipStore.trim();
}

void AppStore::enterRecoveryMode()
{
    // Nothing may overwrite the file that could not be read until an import succeeds.
    m_canReplaceState = false;
    m_recoveryRequired = true;
    m_settings.onboardingVersion = 1;
    try {
        preserveUnreadableState();
    } catch (const std::exception&) {
        // The import tries again, and stops if it still cannot keep a copy.
    }
    m_lastError = recoveryMessage;
}

} // namespace velmo

#include "moc_AppStore.cpp"
