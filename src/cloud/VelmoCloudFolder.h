#pragma once

#include "VelmoCloudLocalState.h"
#include "VelmoCloudSnapshot.h"

#include "common/Date.h"

#include <QLatin1String>
#include <QString>

#include <optional>

namespace velmo {

class Clock;
class FileSystem;

// The cloud's own files, in the folder "cloud" of the data folder: this computer's sync state,
// the copy of its own workspace from before it was first bound to an account, and the labelled
// backups taken before any replacement of the workspace. The folder is created 0700 when it is
// missing (an existing one is taken as it is); every file is written atomically through a
// temporary file created 0600. Nothing here is ever deleted: backups accumulate.
class VelmoCloudFolder {
public:
    static constexpr QLatin1String syncStateName{"sync-state.json"};
    static constexpr QLatin1String beforeCloudName{"before-cloud.json"};

    // The labels of the backups, each written before one kind of replacement.
    static constexpr QLatin1String beforeCloudUpdate{"before-cloud-update"};
    static constexpr QLatin1String beforeConnect{"before-connect"};
    static constexpr QLatin1String conflictMac{"conflict-mac"};
    static constexpr QLatin1String conflictCloud{"conflict-cloud"};
    static constexpr QLatin1String signedOutAccount{"signed-out-account"};

    // The largest sync-state or before-cloud file read back.
    static constexpr qint64 maximumReadSize = 8 * 1024 * 1024;

    VelmoCloudFolder(const QString& dataDirectory, Clock& clock, FileSystem& files);

    QString path() const { return m_path; }

    // The stored sync state; nothing when there is no file yet. Throws VelmoCloudError
    // storage when the file cannot be read or is no sync state.
    std::optional<VelmoCloudLocalState> readLocalState() const;
    // Throws VelmoCloudError storage, or JsonError for a state that cannot be encoded.
    void writeLocalState(const VelmoCloudLocalState& state);

    // This computer's own workspace, kept in its canonical encoding when it is first bound to
    // an account and restored at sign-out. Throws as writeLocalState().
    void writeBeforeCloud(const VelmoCloudSnapshot& snapshot);
    // Nothing when there is none. Throws VelmoCloudError storage when the file cannot be read
    // or decoded, or the validation's error when it decodes to no valid snapshot.
    std::optional<VelmoCloudSnapshot> readBeforeCloud() const;

    // Writes the snapshot as a workspace archive without clips, created now, to
    // "<label>-<UUID>.json" with a fresh UUID, so that no backup replaces another. Returns the
    // file's path. Throws VelmoCloudError storage, or JsonError.
    QString backup(const VelmoCloudSnapshot& snapshot, QLatin1String label);
    // The same in two steps, so that the encoding can be made away from the interface: the
    // archive's bytes (throws JsonError), then the file of the label.
    static QByteArray backupArchive(const VelmoCloudSnapshot& snapshot, Date createdAt);
    QString writeBackup(const QByteArray& archive, QLatin1String label);

    // Writes a file of the folder, creating the folder first when it is missing. Every failure
    // is VelmoCloudError storage.
    void write(const QByteArray& bytes, const QString& name);

private:
    std::optional<QByteArray> read(const QString& name) const;

    QString m_path;
    Clock& m_clock;
    FileSystem& m_files;
};

} // namespace velmo
