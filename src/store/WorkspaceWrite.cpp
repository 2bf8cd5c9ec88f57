#include "WorkspaceWrite.h"

#include "AppStore.h"
#include "SavedState.h"
#include "VelmoArchive.h"

#include "common/JsonTextWriter.h"
#include "platform/DataFolderFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace velmo {

namespace {

bool hasJsonExtension(const QString& name)
{
    return QFileInfo(name).suffix() == QLatin1String("json");
}

// Thrown through a write that was abandoned: its temporary file is removed on the way out.
struct WriteAbandoned {};

} // namespace

void WorkspaceWrite::run(FileSystem& files)
{
    if (!stateFile.isEmpty() && !backupFile.isEmpty())
        writeStateAndBackup(files);
    else if (!stateFile.isEmpty())
        writeState(files);
    else if (!backupFile.isEmpty())
        writeBackup(files);
    if (stateFailed || abandoned)
        return;
    removeOrphanImages(files);
}

FileSystem::ByteSink WorkspaceWrite::unlessAbandoned(const FileSystem::ByteSink& sink)
{
    return [this, &sink](const char* data, size_t size) {
        if (abandon.load(std::memory_order_relaxed))
            throw WriteAbandoned();
        sink(data, size);
    };
}

SavedStateContent WorkspaceWrite::stateContent() const
{
    return SavedStateContent{
        *tasks,       ideas,        *completedTasks,    *clips,      imageFilenames, settings,
        activeTaskID, pinnedTaskID, secondPinnedTaskID, writingText, *notes,         selectedNoteID,
        workspace,    deletedItems};
}

void WorkspaceWrite::writeState(FileSystem& files)
{
    try {
        const SavedStateContent content = stateContent();
        // Streamed into the file as it is encoded: no second copy of the workspace is made.
        files.writeAtomically(stateFile, [&](const FileSystem::ByteSink& sink) {
            JsonTextWriter writer(unlessAbandoned(sink));
            write(writer, content);
            writer.finish();
        });
        files.makePrivateFile(stateFile);
    } catch (const WriteAbandoned&) {
        abandoned = true;
        return;
    } catch (const std::exception&) {
        stateFailed = true;
        return;
    }
    stateWritten(files);
}

void WorkspaceWrite::stateWritten(FileSystem& files)
{
    try {
        stateSize = files.regularFileSize(stateFile);
    } catch (const std::exception&) {
        stateSize = -1;
    }
}

namespace {

// The archive's members before its lists: an archive of the same lists, written whole, begins
// with exactly this text.
void writeArchiveHead(const FileSystem::ByteSink& sink, Date createdAt)
{
    JsonTextWriter head(sink);
    head.beginObject();
    head.key("format");
    head.string(QString::fromLatin1(VelmoArchive::formatTag));
    head.key("version");
    head.integer(VelmoArchive::currentVersion);
    head.key("createdAt");
    json::writeDate(head, createdAt);
    head.finish();
}

} // namespace

void WorkspaceWrite::writeStateAndBackup(FileSystem& files)
{
    // The backup holds the state file's tasks, completed tasks, notes and recently deleted
    // items, the bulk of both: they are encoded once, for both files. The backup is replaced
    // only once the state file has been.
    const QString folder = QFileInfo(backupFile).path();
    try {
        files.makePrivateDirectory(folder);
    } catch (const std::exception&) {
        backupFailed = true;
        writeState(files);
        return;
    }
    bool stateBegun = false;
    try {
        files.writeAtomically(backupFile, [&](const FileSystem::ByteSink& backup) {
            writeArchiveHead(backup, backupCreatedAt);
            stateBegun = true;
            try {
                const SavedStateContent content = stateContent();
                files.writeAtomically(stateFile, [&](const FileSystem::ByteSink& state) {
                    bool shared = false;
                    const FileSystem::ByteSink both = [&](const char* data, size_t size) {
                        state(data, size);
                        if (shared)
                            backup(data, size);
                    };
                    JsonTextWriter writer(unlessAbandoned(both));
                    write(writer, content, [&](bool begins) {
                        writer.finish(); // what came before goes to the state file alone
                        shared = begins;
                    });
                    writer.finish();
                });
                files.makePrivateFile(stateFile);
            } catch (const WriteAbandoned&) {
                abandoned = true;
                throw;
            } catch (const std::exception&) {
                stateFailed = true;
                throw;
            }
            stateWritten(files);
            backup("}", 1);
        });
        files.makePrivateFile(backupFile);
        backupWritten = true;
        pruneBackups(files);
    } catch (const WriteAbandoned&) {
        abandoned = true;
    } catch (const std::exception&) {
        if (stateFailed)
            return;
        backupFailed = true;
        // The backup failed before the state file was written: that is written on its own.
        if (!stateBegun)
            writeState(files);
    }
}

void WorkspaceWrite::writeBackup(FileSystem& files)
{
    try {
        const QString folder = QFileInfo(backupFile).path();
        files.makePrivateDirectory(folder);
        const QString format = QString::fromLatin1(VelmoArchive::formatTag);
        const VelmoArchiveContent content{
            format, VelmoArchive::currentVersion, backupCreatedAt, *tasks, *completedTasks, *notes, deletedItems,
            nullptr};
        files.writeAtomically(backupFile, [&](const FileSystem::ByteSink& sink) {
            JsonTextWriter writer(unlessAbandoned(sink));
            write(writer, content);
            writer.finish();
        });
        files.makePrivateFile(backupFile);
        backupWritten = true;
        pruneBackups(files);
    } catch (const WriteAbandoned&) {
        abandoned = true;
    } catch (const std::exception&) {
        backupFailed = true;
    }
}

void WorkspaceWrite::pruneBackups(FileSystem& files)
{
    // Throws on to the caller, which reports the backup as failed.
    const QString folder = QFileInfo(backupFile).path();
    QStringList backups;
    for (const QString& name : files.list(folder))
        if (name.startsWith(QLatin1String("velmo-")) && hasJsonExtension(name))
            backups.append(name);
    std::sort(backups.begin(), backups.end(), std::greater<QString>());
    for (qsizetype i = AppStore::keptBackups; i < backups.size(); ++i)
        files.remove(folder + QLatin1Char('/') + backups.at(i));
    backupFinished = true;
}

void WorkspaceWrite::removeOrphanImages(FileSystem& files)
{
    try {
        // While a copy of an unreadable state file exists, its clips may still need their images.
        for (const QString& name : files.list(dataFolder))
            if (name.startsWith(DataFolderFiles::unreadableStatePrefix) && hasJsonExtension(name))
                return;
        const QString folder = dataFolder + QLatin1Char('/') + DataFolderFiles::clipboardImagesFolder;
        for (const QString& name : files.list(folder))
            if (StoreFiles::isImageFilename(name) && !keptImages.contains(name))
                files.remove(folder + QLatin1Char('/') + name);
    } catch (const std::exception&) {
        cleanupFailed = true;
    }
}

} // namespace velmo
