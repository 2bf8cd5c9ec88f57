// The names and places of the store's files.
#include "StoreFiles.h"

#include "AppStore.h"

#include "common/Sha256.h"
#include "platform/DataFolderFiles.h"

#include <cmath>

namespace velmo {

StoreFiles::StoreFiles(AppStore& store) : m_store(store) {}

QString StoreFiles::directory() const
{
    return m_store.m_directory;
}

std::optional<Date> StoreFiles::lastBackupAt() const
{
    return m_store.m_lastBackupAt;
}

void StoreFiles::clearLastBackupAt()
{
    m_store.m_lastBackupAt.reset();
    ++m_store.m_backupRequests;
}

QString StoreFiles::stateFilePath() const
{
    return m_store.m_directory + QLatin1Char('/') + DataFolderFiles::state;
}

QString StoreFiles::imagesDirectory() const
{
    return m_store.m_directory + QLatin1Char('/') + DataFolderFiles::clipboardImagesFolder;
}

QString StoreFiles::backupsDirectory() const
{
    return m_store.m_directory + QLatin1Char('/') + DataFolderFiles::backupsFolder;
}

bool StoreFiles::isImageFilename(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    // 64 hex digits and ".png" make 68 bytes. Counting in UTF-8 also means that a character
    // outside ASCII cannot pass as one digit.
    if (utf8.size() != 68 || !utf8.endsWith(".png"))
        return false;
    for (int i = 0; i < 64; ++i) {
        const char c = utf8.at(i);
        // Upper-case digits are refused as well.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString StoreFiles::backupFilename(Date date)
{
    // Whole days since 1970: 200,000 s / 86,400 is 2.31, which gives "velmo-2.json". Later backups
    // of the same UTC day get the same name and so replace the earlier one.
    const auto day = qint64(std::trunc(date.secondsSince1970() / 86400.0));
    return QStringLiteral("velmo-%1.json").arg(day);
}

QString StoreFiles::imageFilename(const QByteArray& png)
{
    // The name depends on the bytes alone, so the same image gets the same file name each time.
    return sha256Hex(png) + QLatin1String(".png");
}

} // namespace velmo
