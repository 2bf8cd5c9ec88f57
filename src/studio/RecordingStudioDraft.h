#pragma once

#include "RecordingStudioProject.h"
#include "StudioAvailability.h"
#include "recording/RecordingStudioSession.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class FileSystem;

// What "draft.json" keeps of a Studio session's unsaved edits: the parts the editor changes,
// tied by digest to the exact "project.json" they were made from.
struct RecordingStudioDraftState {
    QUuid recordingID;
    std::optional<QString> cloudAccountID;
    QString baselineDigest;
    RecordingStudioStyle style;
    std::vector<RecordingStudioZoom> zooms;
    std::vector<RecordingStudioHighlight> highlights;

    bool operator==(const RecordingStudioDraftState&) const = default;

    // A draft file larger than this is never read.
    static constexpr qint64 maxBytes = 5242880;
    // Throws FileError (a larger file too) or JsonError for a missing or mistyped key.
    static RecordingStudioDraftState read(const QString& path, FileSystem& files);
};

Json studioDraftStateToJson(const RecordingStudioDraftState& state);
RecordingStudioDraftState studioDraftStateFromJson(const Json& value);

// The edited copy of a take's project beside the copy as it was opened, which the recording
// controller writes 350 ms after the last edit and before anything closes.
class RecordingStudioProjectDraft final : public StudioDraft {
public:
    RecordingStudioProjectDraft(RecordingStudioProject edited, std::shared_ptr<const RecordingStudioProject> saved,
                                QString baselineDigest, FileSystem& files);

    const RecordingStudioProject& project() const { return m_edited; }
    bool hasChanges() const override { return !m_saved || m_edited != *m_saved; }
    // Only a draft that passes the project's checks is written: "draft.json", atomically, 0600.
    void write(const QString& studioFolder, const VelmoRecording& entry) const override;
    QString directory() const override { return m_edited.directoryPath(); }
    double duration() const override { return m_edited.duration; }
    std::shared_ptr<const StudioDraft> withCameraCorner(const QString& corner) const override;
    void validate() const override { m_edited.validate(); }
    QByteArray projectText() const override;
    void save() const override { m_edited.save(m_files); }
    // The same session's draft holding `edited` instead: an edit of the Studio editor, compared
    // with the same saved project and written with the same baseline.
    std::shared_ptr<const StudioDraft> withProject(RecordingStudioProject edited) const;

private:
    RecordingStudioProject m_edited;
    std::shared_ptr<const RecordingStudioProject> m_saved;
    QString m_baselineDigest;
    FileSystem& m_files;
};

// The project model as the recording controller's Studio session reaches it.
class RecordingStudioProjectModel final : public RecordingStudioProjects {
public:
    explicit RecordingStudioProjectModel(FileSystem& files) : m_files(files) {}

    // Loads the project; one whose take never completed is refused.
    std::shared_ptr<const StudioDraft> load(const QString& capturePath) override;
    std::shared_ptr<const StudioDraft> applyDraft(const StudioDraft& saved, const std::optional<QByteArray>& draftFile,
                                                  const VelmoRecording& entry, const QString& baselineDigest) override;
    bool hasProject(const QString& capturePath, const VelmoRecording& entry) override;

private:
    FileSystem& m_files;
    // The answers for the takes of one recordings folder (a run has one).
    std::optional<StudioAvailability> m_availability;
    QString m_availabilityFolder;
};

} // namespace velmo
