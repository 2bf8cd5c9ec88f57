#pragma once

#include "common/Date.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmo {

class AppStore;

// Where the store keeps its files in the data folder: the state file, clip images and the
// daily backups.
class StoreFiles {
public:
    explicit StoreFiles(AppStore& store);

    QString directory() const;
    QString stateFilePath() const;
    QString imagesDirectory() const;
    QString backupsDirectory() const;
    std::optional<Date> lastBackupAt() const;
    // Lets the next save rewrite the day's backup at once (shutdown, "open backups").
    // A write taken before and landing after still counts as the last backup only if it was
    // taken after this.
    void clearLastBackupAt();

    static bool isImageFilename(const QString& name);
    // The name the image file of these PNG bytes has: their SHA-256 digest.
    static QString imageFilename(const QByteArray& png);
    // "velmo-<day>.json", the day counted in UTC.
    static QString backupFilename(Date date);

private:
    AppStore& m_store;
};

} // namespace velmo
