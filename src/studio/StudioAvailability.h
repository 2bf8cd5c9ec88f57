#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

namespace velmo {

class FileSystem;
struct VelmoRecording;

// Whether a local recording has a complete Studio project the editor may open, remembered per
// recording for as long as its "project.json" keeps its modification time.
class StudioAvailability {
public:
    StudioAvailability(QString recordingsFolder, FileSystem& files);

    bool hasStudioProject(const VelmoRecording& recording);
    // After the project was replaced or deleted.
    void forget(const QUuid& recordingID) { m_answers.remove(recordingID); }

private:
    struct Answer {
        qint64 modifiedNanoseconds;
        bool available;
    };
    QString m_folder;
    FileSystem& m_files;
    QHash<QUuid, Answer> m_answers;
};

} // namespace velmo
