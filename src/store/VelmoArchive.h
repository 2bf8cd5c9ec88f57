#pragma once

#include "Clip.h"
#include "FocusTask.h"
#include "Note.h"
#include "RecoveredItem.h"

#include <vector>

namespace velmo {

// The self-contained workspace file of exports, imports and daily backups.
struct VelmoArchive {
    static constexpr const char* formatTag = "velmo-archive";
    static constexpr qint64 currentVersion = 1;
    static constexpr qint64 maximumFileSize = 104857600; // 100 MiB
    static constexpr qint64 maximumItemCount = 100000; // tasks, completed tasks, notes, deleted items

    QString format = QString::fromLatin1(formatTag);
    qint64 version = currentVersion;
    Date createdAt;
    std::vector<FocusTask> tasks;
    std::vector<FocusTask> completedTasks;
    std::vector<Note> notes;
    std::vector<RecoveredItem> deletedItems;
    std::optional<std::vector<Clip>> clips; // absent when the clipboard was not included

    bool operator==(const VelmoArchive&) const = default;
};

// An archive's lists by reference, so a backup or an export of a large workspace is written
// without copying the workspace first.
struct VelmoArchiveContent {
    const QString& format;
    qint64 version;
    Date createdAt;
    const std::vector<FocusTask>& tasks;
    const std::vector<FocusTask>& completedTasks;
    const std::vector<Note>& notes;
    const std::vector<RecoveredItem>& deletedItems;
    const std::vector<Clip>* clips; // none: written without the clipboard
};

// Compact JSON with the keys in field order and dates as seconds since 1970; throws
// JsonError for a non-finite number.
void write(JsonWriter& out, const VelmoArchiveContent& archive);
void write(JsonWriter& out, const VelmoArchive& archive);
Json toJson(const VelmoArchive& archive);
// Strict decoding only (numeric dates); the soundness checks belong to AppStore::readArchive.
VelmoArchive readVelmoArchive(const Json& value);

} // namespace velmo
