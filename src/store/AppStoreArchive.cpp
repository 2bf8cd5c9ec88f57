// The workspace archive: export, reading, the newest backup and the import.
#include "AppStore.h"

#include "common/JsonParser.h"
#include "common/JsonTextWriter.h"

#include <QFileInfo>

namespace velmo {

namespace {

// Adds the identifiers of `items` to `ids`; false as soon as one was already there.
template <class Item>
bool insertAll(QSet<QUuid>& ids, const std::vector<Item>& items)
{
    ids.reserve(ids.size() + qsizetype(items.size()));
    for (const Item& item : items) {
        const qsizetype before = ids.size();
        ids.insert(item.id);
        if (ids.size() == before)
            return false;
    }
    return true;
}

} // namespace

VelmoArchive AppStore::archive(bool includeClipboard) const
{
    finishReading();
    VelmoArchive a;
    a.createdAt = m_clock();
    a.tasks = m_tasks;
    a.completedTasks = m_completedTasks;
    a.notes = m_notes;
    a.deletedItems = m_deletedItems;
    if (includeClipboard)
        a.clips = clipsWithImagesInline();
    return a;
}

std::vector<Clip> AppStore::clipsWithImagesInline() const
{
    // An archive holds its images inline: read from their files for it, and dropped after.
    std::vector<Clip> clips = m_clips;
    for (Clip& clip : clips) {
        clip.imageData = m_clipStore.imageBytes(clip);
        clip.imageFile.reset();
    }
    return clips;
}

void AppStore::exportArchive(const QString& path, bool includeClipboard)
{
    finishReading();
    // A refused or failed save does not stop the export: the file is what the user asked for.
    save();
    writeArchive(path, includeClipboard);
}

void AppStore::writeArchive(const QString& path, bool includeClipboard)
{
    const QString format = QString::fromLatin1(VelmoArchive::formatTag);
    std::vector<Clip> clips;
    if (includeClipboard)
        clips = clipsWithImagesInline();
    const VelmoArchiveContent content{
        format,         VelmoArchive::currentVersion,       m_clock(), m_tasks, m_completedTasks, m_notes,
        m_deletedItems, includeClipboard ? &clips : nullptr};
    m_files.writeAtomically(path, [&](const FileSystem::ByteSink& sink) {
        JsonTextWriter writer(sink);
        write(writer, content);
        writer.finish();
    });
    m_files.makePrivateFile(path);
}

VelmoArchive AppStore::readArchive(const QString& path, FileSystem& files, FileSystem::Links links)
{
    if (files.regularFileSize(path) > VelmoArchive::maximumFileSize)
        throw ArchiveError();
    Json tree;
    try {
        // Parsed as it is read; the cap holds again while reading, for a file that grew after
        // its size was taken.
        files.readFileInPieces(path, VelmoArchive::maximumFileSize, links, [&](const FileSystem::ByteSource& source) {
            json::Parsed parsed = json::parseBounded(source);
            if (!parsed)
                throw JsonError(parsed.error.toStdString());
            tree = std::move(*parsed.value);
        });
    } catch (const FileTooLargeError&) {
        throw ArchiveError();
    }
    VelmoArchive archive = readVelmoArchive(tree);
    tree = Json();
    checkArchive(archive);
    return archive;
}

void AppStore::checkArchive(const VelmoArchive& archive)
{
    if (archive.format != QLatin1String(VelmoArchive::formatTag) || archive.version != VelmoArchive::currentVersion)
        throw ArchiveError();
    const qint64 items = qint64(archive.tasks.size()) + qint64(archive.completedTasks.size())
                         + qint64(archive.notes.size()) + qint64(archive.deletedItems.size());
    if (items > VelmoArchive::maximumItemCount)
        throw ArchiveError();

    // Open and completed tasks share one identifier space; notes and deleted items each
    // have their own. A task and a note may share an identifier.
    QSet<QUuid> taskIDs;
    taskIDs.reserve(qsizetype(archive.tasks.size() + archive.completedTasks.size()));
    if (!insertAll(taskIDs, archive.tasks) || !insertAll(taskIDs, archive.completedTasks))
        throw ArchiveError();
    QSet<QUuid> noteIDs;
    if (!insertAll(noteIDs, archive.notes))
        throw ArchiveError();
    QSet<QUuid> deletedIDs;
    if (!insertAll(deletedIDs, archive.deletedItems))
        throw ArchiveError();

    for (const auto* list : {&archive.tasks, &archive.completedTasks})
        for (const FocusTask& task : *list)
            if (!task.isValid())
                throw ArchiveError();

    for (const RecoveredItem& item : archive.deletedItems) {
        if (item.index < 0 || !item.deletedAt.isFinite())
            throw ArchiveError();
        if (item.task.has_value() == item.note.has_value())
            throw ArchiveError();
        if (item.note && item.note->id != item.id)
            throw ArchiveError();
        if (item.task && (item.task->id != item.id || !item.task->isValid()))
            throw ArchiveError();
    }
}

std::optional<VelmoArchive> AppStore::latestRecoveryArchive() const
{
    const QString folder = m_storeFiles.backupsDirectory();
    QStringList names;
    try {
        names = m_files.list(folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::optional<VelmoArchive> newest;
    for (const QString& name : std::as_const(names)) {
        if (!name.startsWith(QLatin1String("velmo-")) || QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        try {
            VelmoArchive candidate = readArchive(folder + QLatin1Char('/') + name, m_files, FileSystem::Links::refuse);
            if (!newest || candidate.createdAt > newest->createdAt)
                newest = std::move(candidate);
        } catch (const std::exception&) {
            // A damaged or unreadable backup is skipped; an older one may still do.
        }
    }
    return newest;
}

} // namespace velmo
