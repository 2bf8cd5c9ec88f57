#include "AppStore.h"

#include <QStandardPaths>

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
const QString AppStore::preserveFailedMessage = QStringLiteral(
    "Velmo could not preserve the original workspace. Check local storage, then try importing again.");

const QString AppStore::velmoCaptureWorkspace = QStringLiteral("VelmoCaptureWorkspace");
const QString AppStore::velmoRestoreWorkspace = QStringLiteral("VelmoRestoreWorkspace");
const QString AppStore::velmoWorkspaceReplaced = QStringLiteral("VelmoWorkspaceReplaced");

namespace {

constexpr int stateVersion = 6;

// The state file as read, before anything of the store is touched.
struct SavedState {
    std::vector<FocusTask> tasks;
    std::vector<Idea> ideas;
    std::vector<FocusTask> completedTasks;
    std::vector<AppStore::SavedClip> clips;
    Settings settings;
    std::optional<QUuid> activeTaskID;
    std::optional<QUuid> pinnedTaskID;
    std::optional<QUuid> secondPinnedTaskID;
    QString writingText;
    std::optional<std::vector<Note>> notes;
    std::optional<QUuid> selectedNoteID;
    SavedWorkspace workspace;
    std::vector<RecoveredItem> deletedItems;
};

AppStore::SavedClip readSavedClip(const Json& j, DateForm dates)
{
    AppStore::SavedClip saved;
    Clip& c = saved.clip;
    c.id = readUuid(j, "id");
    c.kind = readClipKind(require(j, "kind"));
    c.text = readString(j, "text");
    c.imageData = readOptionalData(j, "imageData");
    saved.imageFilename = readOptionalString(j, "imageFilename");
    c.fileURLs = toStringList(require(j, "fileURLs"));
    c.source = readString(j, "source");
    c.sourceBundleID = readOptionalString(j, "sourceBundleID");
    c.copiedAt = readDate(j, "copiedAt", dates);
    c.pinned = readBool(j, "pinned");
    return saved;
}

Json savedClipJson(const Clip& c, const std::optional<QString>& imageFilename)
{
    Json j = Json::object();
    j["id"] = fromUuid(c.id);
    j["kind"] = clipKindJson(c.kind);
    j["text"] = fromString(c.text);
    if (imageFilename)
        j["imageFilename"] = fromString(*imageFilename);
    Json urls = Json::array();
    for (const QString& url : c.fileURLs)
        urls.push_back(fromString(url));
    j["fileURLs"] = std::move(urls);
    j["source"] = fromString(c.source);
    if (c.sourceBundleID)
        j["sourceBundleID"] = fromString(*c.sourceBundleID);
    j["copiedAt"] = fromDate(c.copiedAt);
    j["pinned"] = c.pinned;
    return j;
}

SavedState decodeState(const QByteArray& bytes)
{
    constexpr DateForm dates = DateForm::secondsOrIso8601;
    const Json j = parse(bytes);
    SavedState s;
    readInt(j, "version"); // any version is read the same way, but it must be there
    const auto task = [](const Json& e) { return readFocusTask(e, dates); };
    s.tasks = readArray<FocusTask>(require(j, "tasks"), task);
    s.ideas = readArray<Idea>(require(j, "ideas"), [](const Json& e) { return readIdea(e, dates); });
    s.completedTasks = readArray<FocusTask>(require(j, "completedTasks"), task);
    s.clips = readArray<AppStore::SavedClip>(require(j, "clips"), [](const Json& e) { return readSavedClip(e, dates); });
    s.settings = readSettings(require(j, "settings"));
    s.activeTaskID = readOptionalUuid(j, "activeTaskID");
    s.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    s.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    s.writingText = readOptionalString(j, "writingText").value_or(QString());
    if (const Json* notes = find(j, "notes"))
        s.notes = readArray<Note>(*notes, [](const Json& e) { return readNote(e, dates); });
    s.selectedNoteID = readOptionalUuid(j, "selectedNoteID");
    if (const Json* workspace = find(j, "workspace"))
        s.workspace = readSavedWorkspace(*workspace);
    if (const Json* deleted = find(j, "deletedItems"))
        s.deletedItems = readArray<RecoveredItem>(*deleted, [](const Json& e) { return readRecoveredItem(e, dates); });
    return s;
}

} // namespace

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
    if (m_needsMigrationSave)
        save();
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
    m_checkpointTimer.cancel();
    m_pendingSave.cancel();
}

QString AppStore::stateFilePath() const
{
    return m_directory + QLatin1String("/state.json");
}

QString AppStore::imagesDirectory() const
{
    return m_directory + QLatin1String("/clipboard-images");
}

QString AppStore::backupsDirectory() const
{
    return m_directory + QLatin1String("/backups");
}

// ---- Observable properties

void AppStore::tasksDidChange()
{
    Q_EMIT tasksChanged();
    scheduleSave();
}

void AppStore::ideasDidChange()
{
    Q_EMIT ideasChanged();
    scheduleSave();
}

void AppStore::completedTasksDidChange()
{
    Q_EMIT completedTasksChanged();
    scheduleSave();
}

void AppStore::clipsDidChange()
{
    Q_EMIT clipsChanged();
    scheduleSave();
}

void AppStore::settingsDidChange()
{
    Q_EMIT settingsChanged();
    scheduleSave();
}

void AppStore::writingTextDidChange()
{
    Q_EMIT writingTextChanged();
    scheduleSave();
}

void AppStore::notesDidChange()
{
    Q_EMIT notesChanged();
    scheduleSave();
}

void AppStore::deletedItemsDidChange()
{
    Q_EMIT deletedItemsChanged();
    scheduleSave();
}

void AppStore::setSelectedNoteID(const std::optional<QUuid>& id)
{
    m_selectedNoteID = id;
    Q_EMIT selectedNoteIDChanged();
    scheduleSave();
}

void AppStore::setActiveTaskID(const std::optional<QUuid>& id)
{
    if (m_activeTaskID == id)
        return;
    m_activeTaskID = id;
    Q_EMIT activeTaskIDChanged();
}

void AppStore::setPinnedTaskID(const std::optional<QUuid>& id)
{
    if (m_pinnedTaskID == id)
        return;
    m_pinnedTaskID = id;
    Q_EMIT pinnedTaskIDChanged();
}

void AppStore::setSecondPinnedTaskID(const std::optional<QUuid>& id)
{
    if (m_secondPinnedTaskID == id)
        return;
    m_secondPinnedTaskID = id;
    Q_EMIT secondPinnedTaskIDChanged();
}

void AppStore::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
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

void AppStore::setSettings(const Settings& settings)
{
    m_settings = settings;
    settingsDidChange();
}

void AppStore::updateSettings(const std::function<void(Settings&)>& change)
{
    change(m_settings);
    settingsDidChange();
}

void AppStore::updateWorkspace(const std::function<void(SavedWorkspace&)>& change)
{
    change(m_workspace);
    scheduleSave();
}

// ---- Lookups

namespace {

template <class List>
qsizetype indexByID(const List& list, const QUuid& id)
{
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        if (list[size_t(i)].id == id)
            return i;
    return -1;
}

} // namespace

qsizetype AppStore::indexOfTask(const QUuid& id) const { return indexByID(m_tasks, id); }
qsizetype AppStore::indexOfCompletedTask(const QUuid& id) const { return indexByID(m_completedTasks, id); }
qsizetype AppStore::indexOfNote(const QUuid& id) const { return indexByID(m_notes, id); }
qsizetype AppStore::indexOfClip(const QUuid& id) const { return indexByID(m_clips, id); }

FocusTask* AppStore::openTask(const QUuid& id)
{
    const qsizetype i = indexOfTask(id);
    return i < 0 ? nullptr : &m_tasks[size_t(i)];
}

const FocusTask* AppStore::openTask(const QUuid& id) const
{
    const qsizetype i = indexOfTask(id);
    return i < 0 ? nullptr : &m_tasks[size_t(i)];
}

// ---- Saving

void AppStore::scheduleSave()
{
    if (m_isLoading || m_isSaving)
        return;
    m_pendingSave = m_scheduler.after(saveDelay, [this] { save(); });
}

Json AppStore::encodeState(const std::vector<std::optional<QString>>& imageFilenames) const
{
    const auto task = [](const FocusTask& t) { return toJson(t); };
    Json j = Json::object();
    j["version"] = stateVersion;
    j["tasks"] = writeArray(m_tasks, task);
    j["ideas"] = writeArray(m_ideas, [](const Idea& i) { return toJson(i); });
    j["completedTasks"] = writeArray(m_completedTasks, task);
    Json clips = Json::array();
    for (size_t i = 0; i < m_clips.size(); ++i)
        clips.push_back(savedClipJson(m_clips[i], imageFilenames[i]));
    j["clips"] = std::move(clips);
    j["settings"] = toJson(m_settings);
    if (m_activeTaskID)
        j["activeTaskID"] = fromUuid(*m_activeTaskID);
    if (m_pinnedTaskID)
        j["pinnedTaskID"] = fromUuid(*m_pinnedTaskID);
    if (m_secondPinnedTaskID)
        j["secondPinnedTaskID"] = fromUuid(*m_secondPinnedTaskID);
    j["writingText"] = fromString(m_writingText);
    j["notes"] = writeArray(m_notes, [](const Note& n) { return toJson(n); });
    if (m_selectedNoteID)
        j["selectedNoteID"] = fromUuid(*m_selectedNoteID);
    j["workspace"] = toJson(m_workspace);
    j["deletedItems"] = writeArray(m_deletedItems, [](const RecoveredItem& r) { return toJson(r); });
    return j;
}

void AppStore::save()
{
    if (m_isLoading || m_isSaving || !m_canReplaceState)
        return;
    m_pendingSave.cancel();
    m_isSaving = true;
    settle(m_clock());

    std::vector<std::optional<QString>> imageFilenames;
    try {
        preparePrivateDirectory(m_directory);
        preparePrivateDirectory(imagesDirectory());
        imageFilenames.reserve(m_clips.size());
        for (const Clip& clip : m_clips)
            imageFilenames.push_back(persistImage(clip));
        const QByteArray bytes = dump(encodeState(imageFilenames));
        m_files.writeAtomically(stateFilePath(), bytes);
        m_files.makePrivateFile(stateFilePath());
    } catch (const std::exception&) {
        setLastError(saveFailedMessage);
        m_isSaving = false;
        return;
    }
    setLastError(std::nullopt);

    try {
        writeAutomaticBackup();
    } catch (const std::exception&) {
        setLastError(backupFailedMessage);
    }

    QSet<QString> referenced;
    for (const auto& name : imageFilenames)
        if (name)
            referenced.insert(*name);
    QSet<QUuid> clipIDs;
    for (const Clip& clip : m_clips)
        clipIDs.insert(clip.id);
    for (auto it = m_imageReferences.begin(); it != m_imageReferences.end();) {
        if (clipIDs.contains(it.key()))
            ++it;
        else
            it = m_imageReferences.erase(it);
    }
    try {
        removeOrphanImages(referenced);
    } catch (const std::exception&) {
        setLastError(imageCleanupFailedMessage);
    }
    m_isSaving = false;
}

// ---- Loading

void AppStore::load()
{
    const QString path = stateFilePath();
    if (!m_files.exists(path))
        return;
    SavedState state;
    try {
        preparePrivateDirectory(m_directory);
        m_files.makePrivateFile(path);
        state = decodeState(m_files.readFile(path));
    } catch (const std::exception&) {
        enterRecoveryMode();
        return;
    }

    m_tasks = std::move(state.tasks);
    m_ideas = std::move(state.ideas);
    m_completedTasks = std::move(state.completedTasks);
    m_clips.clear();
    m_clips.reserve(state.clips.size());
    for (const SavedClip& saved : state.clips)
        m_clips.push_back(restoreClip(saved));
    m_settings = state.settings;
    m_workspace = std::move(state.workspace);
    m_deletedItems = std::move(state.deletedItems);
    m_writingText = state.writingText;

    if (state.notes) {
        m_notes = std::move(*state.notes);
    } else {
        // An older state kept ideas and a free writing text; both become notes.
        m_notes.clear();
        for (const Idea& idea : m_ideas) {
            Note note;
            note.id = idea.id;
            note.body = idea.title;
            note.createdAt = idea.createdAt;
            note.modifiedAt = idea.createdAt;
            m_notes.push_back(std::move(note));
        }
        if (!m_writingText.isEmpty()) {
            const Date now = m_clock();
            Note note;
            note.body = m_writingText;
            note.createdAt = now;
            note.modifiedAt = now;
            m_notes.insert(m_notes.begin(), std::move(note));
        }
        m_ideas.clear();
        m_writingText.clear();
        m_needsMigrationSave = true;
    }

    if (state.selectedNoteID && indexOfNote(*state.selectedNoteID) >= 0)
        m_selectedNoteID = state.selectedNoteID;
    else
        m_selectedNoteID = m_notes.empty() ? std::nullopt : std::optional(m_notes.front().id);

    QSet<QUuid> openIDs;
    openIDs.reserve(qsizetype(m_tasks.size()));
    for (const FocusTask& task : m_tasks)
        openIDs.insert(task.id);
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
    // A task's timer never resumes across launches.
    m_isRunning = false;
    m_runningSince.reset();
    m_sessionStartingTime.reset();
    trimClips();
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
