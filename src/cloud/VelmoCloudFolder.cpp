/*
 * Keeps the sync files of one folder, passing all file access through write() and read(), which
 * turn a FileError into the storage error. The sync state and the before-cloud copy have fixed
 * names and are replaced in place, while backups get a new name each time. Encoding is done
 * outside those two methods, so a JsonError from it reaches the caller unchanged.
 */
#include "VelmoCloudFolder.h"

#include "VelmoCloudError.h"

#include "common/JsonTextWriter.h"
#include "common/UuidText.h"
#include "platform/Clock.h"
#include "platform/DataFolderFiles.h"
#include "platform/FileSystem.h"
#include "store/VelmoArchive.h"

namespace velmo {

namespace {

// Being noreturn, it can end a catch block in functions that return a value.
[[noreturn]] void storageFailure()
{
    throw VelmoCloudError(VelmoCloudError::Code::storage);
}

} // namespace

VelmoCloudFolder::VelmoCloudFolder(const QString& dataDirectory, Clock& clock, FileSystem& files)
    : m_path(dataDirectory + QLatin1Char('/') + DataFolderFiles::cloudFolder)
    , m_clock(clock)
    , m_files(files)
{}

void VelmoCloudFolder::write(const QByteArray& bytes, const QString& name)
{
    try {
        // A folder that exists is taken as it is; only a missing one is created, 0700.
        if (!m_files.exists(m_path))
            m_files.makePrivateDirectory(m_path);
        // The name is joined on as it stands, so it must be a bare file name; the folder is the
        // only directory created here.
        m_files.writeAtomically(m_path + QLatin1Char('/') + name, bytes);
    } catch (const FileError&) {
        storageFailure();
    }
}

std::optional<QByteArray> VelmoCloudFolder::read(const QString& name) const
{
    const QString file = m_path + QLatin1Char('/') + name;
    try {
        // A missing file is an ordinary state and is told apart from a failed read, which throws.
        if (!m_files.exists(file))
            return std::nullopt;
        return m_files.readFile(file, maximumReadSize);
    } catch (const FileError&) {
        storageFailure();
    }
}

std::optional<VelmoCloudLocalState> VelmoCloudFolder::readLocalState() const
{
    const std::optional<QByteArray> bytes = read(syncStateName);
    if (!bytes)
        return std::nullopt;
    try {
        return readVelmoCloudLocalState(json::parse(*bytes));
    } catch (const JsonError&) {
        // A damaged state file is an error rather than nothing, since nothing would make a bound
        // computer look as if it had never synced.
        storageFailure();
    }
}

void VelmoCloudFolder::writeLocalState(const VelmoCloudLocalState& state)
{
    // The state is encoded before write() starts, so one that cannot be encoded leaves the
    // previous file in place.
    write(json::dump(toJson(state)), syncStateName);
}

void VelmoCloudFolder::writeBeforeCloud(const VelmoCloudSnapshot& snapshot)
{
    // Stored without validation; readBeforeCloud() validates when the copy is needed.
    write(snapshot.encoded(), beforeCloudName);
}

std::optional<VelmoCloudSnapshot> VelmoCloudFolder::readBeforeCloud() const
{
    const std::optional<QByteArray> bytes = read(beforeCloudName);
    if (!bytes)
        return std::nullopt;
    VelmoCloudSnapshot snapshot;
    try {
        snapshot = readVelmoCloudSnapshot(QByteArrayView(*bytes));
    } catch (const VelmoCloudError&) {
        // Our own file that no longer decodes is a storage fault; only a decoded snapshot that
        // fails validation keeps the validation's own error.
        storageFailure();
    }
    snapshot.validate();
    return snapshot;
}

QString VelmoCloudFolder::backup(const VelmoCloudSnapshot& snapshot, QLatin1String label)
{
    return writeBackup(backupArchive(snapshot, m_clock.now()), label);
}

QByteArray VelmoCloudFolder::backupArchive(const VelmoCloudSnapshot& snapshot, Date createdAt)
{
    const SyncedWorkspace& w = snapshot.workspace;
    const QString format = QString::fromLatin1(VelmoArchive::formatTag);
    // The pins and the pin switch are not handed over, so a backup holds the records but not which
    // tasks were pinned.
    const VelmoArchiveContent archive{
        format, VelmoArchive::currentVersion, createdAt, w.tasks, w.completedTasks, w.notes, w.deletedItems, nullptr};
    // The qualification is needed: a bare write would find the member function, which hides the
    // free ones.
    return JsonTextWriter::text([&](JsonWriter& out) { velmo::write(out, archive); });
}

QString VelmoCloudFolder::writeBackup(const QByteArray& archive, QLatin1String label)
{
    const QString name = label + QLatin1Char('-') + uuidText(QUuid::createUuid()) + QStringLiteral(".json");
    write(archive, name);
    return m_path + QLatin1Char('/') + name;
}

} // namespace velmo
