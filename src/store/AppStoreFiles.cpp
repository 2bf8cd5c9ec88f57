// The store's files beside the state file: clip images, daily backups, copies of an
// unreadable state file, and the rule that keeps the store's folders private.
#include "AppStore.h"

#include "common/Sha256.h"
#include "common/UuidText.h"
#include "platform/DataFolderFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace velmo {

void AppStore::preparePrivateDirectory(const QString& path)
{
    m_files.makePrivateDirectory(path);
}

void AppStore::nameImage(Clip& clip)
{
    if (clip.imageData && !clip.imageFile)
        clip.imageFile = StoreFiles::imageFilename(*clip.imageData);
}

std::optional<QString> AppStore::persistImage(Clip& clip)
{
    if (!clip.imageData)
        return clip.imageFile;
    nameImage(clip);
    const QString path = m_storeFiles.imagesDirectory() + QLatin1Char('/') + *clip.imageFile;
    // Anything but a regular file under the name (a link, say) is replaced, never written
    // through or trusted to hold the bytes.
    if (!m_files.isRegularFile(path))
        m_files.writeAtomically(path, *clip.imageData);
    m_files.makePrivateFile(path);
    // From now on the file holds the picture; it is read again when shown or copied.
    clip.imageData.reset();
    return clip.imageFile;
}

Clip AppStore::restoreClip(const SavedClip& saved)
{
    Clip clip = saved.clip;
    // An older file may carry the bytes inline: they are named now and written by the next save.
    nameImage(clip);
    if (!clip.imageFile && saved.imageFilename) {
        const QString& name = *saved.imageFilename;
        if (!StoreFiles::isImageFilename(name)) {
            setLastError(imageLoadFailedMessage);
            ++m_changes; // the name is not written back
            return clip;
        }
        // The bytes are read when the picture is shown or copied; here only whether they are
        // there. The name is kept either way, so the next save keeps the name and the file.
        try {
            const QString path = m_storeFiles.imagesDirectory() + QLatin1Char('/') + name;
            preparePrivateDirectory(m_storeFiles.imagesDirectory());
            if (!m_files.isRegularFile(path))
                throw std::runtime_error("no image file");
            m_files.makePrivateFile(path);
        } catch (const std::exception&) {
            setLastError(imageLoadFailedMessage);
        }
        clip.imageFile = name;
    }
    return clip;
}

QString AppStore::dueBackup(bool forQuit, Date now)
{
    // A quit brings the day's backup up to date whenever the last one was written, after a
    // run that changed what a backup holds: with nothing of it changed since the state file
    // was read, the backups already hold what they would hold, and writing a large
    // workspace's backup again would only hold up the end of the process.
    if (forQuit && m_archiveChanges == 0 && !m_backedUpChanges)
        return {};
    if (!forQuit && m_lastBackupAt && !(now - *m_lastBackupAt >= 60))
        return {};
    const QString path = m_storeFiles.backupsDirectory() + QLatin1Char('/') + StoreFiles::backupFilename(now);
    // At a quit, a day's backup that already holds what the state file holds is kept:
    // encoding the workspace again would write the same tasks and notes.
    if (forQuit && m_backedUpChanges == m_archiveChanges && path == m_lastBackupPath && m_files.isRegularFile(path)) {
        m_lastBackupAt = now;
        return {};
    }
    return path;
}

void AppStore::removeStaleTemporaryFiles()
{
    // A write that was killed leaves its temporary file behind. Only names of our own
    // temporary files, beside the files Velmo writes, in its own folders.
    for (const DataFolderFiles::Entry& place : DataFolderFiles::atomicallyWritten()) {
        const QString folder = place.folder.isEmpty() ? m_directory : m_directory + QLatin1Char('/') + place.folder;
        QStringList names;
        try {
            names = m_files.list(folder);
        } catch (const std::exception&) {
            continue; // no such folder yet, or one that saving will report
        }
        for (const QString& name : std::as_const(names)) {
            const QString path = folder + QLatin1Char('/') + name;
            if (!FileSystem::isTemporaryFileName(name, place.namePattern) || !m_files.isRegularFile(path))
                continue;
            try {
                m_files.remove(path);
            } catch (const std::exception&) {
                // Left for the next start; it stands in nobody's way.
            }
        }
    }
}

void AppStore::preserveUnreadableState()
{
    if (m_unreadableStatePreserved)
        return;
    const QString copy = m_directory + QLatin1Char('/') + DataFolderFiles::unreadableStatePrefix
                         + uuidText(QUuid::createUuid()) + QLatin1String(".json");
    m_files.copyToNewFile(m_storeFiles.stateFilePath(), copy);
    // A state file that was a link is kept as that link; a link has no mode of its own.
    if (m_files.isRegularFile(copy))
        m_files.makePrivateFile(copy);
    m_unreadableStatePreserved = true;
}

} // namespace velmo
