/*
 * Answers whether a recording on disk has a complete Studio project, without loading the project
 * on each call. The project file's modification time is read every time and compared with the one
 * stored beside the last answer; only a difference leads to a full load.
 */
#include "StudioAvailability.h"

#include "RecordingStudioProject.h"
#include "recording/VelmoRecording.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace velmo {

namespace {

// The content modification time to the nanosecond, so a rewrite within the same second is seen.
std::optional<qint64> modificationTime(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

StudioAvailability::StudioAvailability(QString recordingsFolder, FileSystem& files)
    : m_folder(std::move(recordingsFolder))
    , m_files(files)
{}

bool StudioAvailability::hasStudioProject(const VelmoRecording& recording)
{
    // An unset confirmation counts as not published, so the check goes on to the disk.
    if (recording.cloudPublicationConfirmed.value_or(false))
        return false;
    const QString capture = QDir(m_folder).filePath(recording.filename);
    const auto modified =
        modificationTime(QDir(RecordingStudioProject::directory(capture)).filePath(QStringLiteral("project.json")));
    if (!modified)
        return false;
    const auto cached = m_answers.constFind(recording.id);
    // Compared for equality, so a file put back with an older time is loaded again too.
    if (cached != m_answers.cend() && cached->modifiedNanoseconds == *modified)
        return cached->available;
    bool available = false;
    try {
        available = RecordingStudioProject::load(capture, m_files).isComplete;
    } catch (...) {
        // Every failure counts as a recording without a project.
    }
    // A failed load is remembered as well and not retried until the time changes. The time was
    // taken before loading, so a rewrite during the load shows up as a difference on the next
    // call.
    m_answers.insert(recording.id, {*modified, available});
    return available;
}

} // namespace velmo
