/*
 * Stores the unsaved edits of a Studio session and lays them back over the project they were made
 * from. The model's load() yields a draft without a baseline digest; applyDraft() takes that
 * draft, merges in a matching draft file and returns one carrying the digest that write() later
 * stores. Editing never alters a draft object: each change builds a new one sharing the same saved
 * project.
 */
#include "RecordingStudioDraft.h"

#include "platform/FileSystem.h"
#include "recording/RecordingError.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

Json studioDraftStateToJson(const RecordingStudioDraftState& s)
{
    Json out = Json::object();
    out["recordingID"] = json::fromUuid(s.recordingID);
    if (s.cloudAccountID)
        out["cloudAccountID"] = json::fromString(*s.cloudAccountID);
    out["baselineDigest"] = json::fromString(s.baselineDigest);
    out["style"] = studioStyleToJson(s.style);
    out["zooms"] = json::writeArray(s.zooms, studioZoomToJson);
    out["highlights"] = json::writeArray(s.highlights, studioHighlightToJson);
    return out;
}

// Only reads the fields; whether they belong to this take and pass the project's checks is settled
// in applyDraft().
RecordingStudioDraftState studioDraftStateFromJson(const Json& o)
{
    using namespace json;
    RecordingStudioDraftState s;
    s.recordingID = readUuid(o, "recordingID");
    s.cloudAccountID = readOptionalString(o, "cloudAccountID");
    s.baselineDigest = readString(o, "baselineDigest");
    s.style = studioStyleFromJson(require(o, "style"));
    s.zooms = readArray<RecordingStudioZoom>(require(o, "zooms"), studioZoomFromJson);
    s.highlights = readArray<RecordingStudioHighlight>(require(o, "highlights"), studioHighlightFromJson);
    return s;
}

RecordingStudioDraftState RecordingStudioDraftState::read(const QString& path, FileSystem& files)
{
    return studioDraftStateFromJson(json::parse(files.readFile(path, maxBytes)));
}

// Holds `files` by reference, so the file system must outlive the draft and every draft derived
// from it.
RecordingStudioProjectDraft::RecordingStudioProjectDraft(RecordingStudioProject edited,
                                                         std::shared_ptr<const RecordingStudioProject> saved,
                                                         QString baselineDigest, FileSystem& files)
    : m_edited(std::move(edited))
    , m_saved(std::move(saved))
    , m_baselineDigest(std::move(baselineDigest))
    , m_files(files)
{}

void RecordingStudioProjectDraft::write(const QString& studioFolder, const VelmoRecording& entry) const
{
    // Checked before anything is written, so a rejected edit leaves an earlier draft file as it
    // was.
    m_edited.validate();
    const RecordingStudioDraftState state{.recordingID = entry.id,
                                          .cloudAccountID = entry.cloudAccountID,
                                          .baselineDigest = m_baselineDigest,
                                          .style = m_edited.style,
                                          .zooms = m_edited.zooms,
                                          .highlights = m_edited.highlights};
    const QString path = QDir(studioFolder).filePath(QStringLiteral("draft.json"));
    m_files.writeAtomically(path, json::dump(studioDraftStateToJson(state)));
    m_files.makePrivateFile(path);
}

std::shared_ptr<const StudioDraft> RecordingStudioProjectDraft::withCameraCorner(const QString& corner) const
{
    // Works on a copy and does not validate; a bad value surfaces at validate() or write().
    RecordingStudioProject edited = m_edited;
    edited.style.cameraCorner = corner;
    return std::make_shared<RecordingStudioProjectDraft>(std::move(edited), m_saved, m_baselineDigest, m_files);
}

std::shared_ptr<const StudioDraft> RecordingStudioProjectDraft::withProject(RecordingStudioProject edited) const
{
    return std::make_shared<RecordingStudioProjectDraft>(std::move(edited), m_saved, m_baselineDigest, m_files);
}

QByteArray RecordingStudioProjectDraft::projectText() const
{
    return json::dump(studioProjectToJson(m_edited));
}

std::shared_ptr<const StudioDraft> RecordingStudioProjectModel::load(const QString& capturePath)
{
    RecordingStudioProject project = RecordingStudioProject::load(capturePath, m_files);
    if (!project.isComplete)
        throw RecordingError(RecordingStudioText::incomplete());
    // Copied before `project` is moved from on the next line; the edited and saved sides start out
    // with the same content.
    auto saved = std::make_shared<const RecordingStudioProject>(project);
    return std::make_shared<RecordingStudioProjectDraft>(std::move(project), std::move(saved), QString(), m_files);
}

std::shared_ptr<const StudioDraft> RecordingStudioProjectModel::applyDraft(const StudioDraft& saved,
                                                                           const std::optional<QByteArray>& draftFile,
                                                                           const VelmoRecording& entry,
                                                                           const QString& baselineDigest)
{
    const auto* loaded = dynamic_cast<const RecordingStudioProjectDraft*>(&saved);
    if (!loaded)
        throw RecordingError(RecordingStudioText::differentVersion());
    // Taken before the draft file is merged, so hasChanges() on the result tells whether the
    // restored edits differ from the loaded project. Without a draft file both sides hold the same
    // content and only the digest is added.
    auto baseline = std::make_shared<const RecordingStudioProject>(loaded->project());
    RecordingStudioProject project = loaded->project();
    if (draftFile) {
        const RecordingStudioDraftState state = studioDraftStateFromJson(json::parse(*draftFile));
        // Account ids match regardless of letter case, "AB1" with "ab1"; an absent id matches only
        // an absent one.
        const auto account = [](const std::optional<QString>& id) {
            return id ? std::optional<QString>(id->toLower()) : std::nullopt;
        };
        // The recording, account and digest must all agree: edits made against other project
        // content are refused, not merged.
        if (state.recordingID != entry.id || account(state.cloudAccountID) != account(entry.cloudAccountID)
            || state.baselineDigest != baselineDigest)
            throw RecordingError(RecordingStudioText::differentVersion());
        // Everything else, such as duration and source filenames, stays as loaded. The combination
        // is validated because the draft's values come from a separate file.
        project.style = state.style;
        project.zooms = state.zooms;
        project.highlights = state.highlights;
        project.validate();
    }
    return std::make_shared<RecordingStudioProjectDraft>(std::move(project), std::move(baseline), baselineDigest,
                                                         m_files);
}

bool RecordingStudioProjectModel::hasProject(const QString& capturePath, const VelmoRecording& entry)
{
    const QString folder = QFileInfo(capturePath).path();
    // One folder's answers are kept at a time; asking about another folder replaces them, so
    // alternating between two rebuilds them on each call.
    if (!m_availability || folder != m_availabilityFolder) {
        m_availability.emplace(folder, m_files);
        m_availabilityFolder = folder;
    }
    // The lookup uses the name in capturePath, whatever filename the entry carries; the caller's
    // entry stays unchanged.
    VelmoRecording named = entry;
    named.filename = QFileInfo(capturePath).fileName();
    return m_availability->hasStudioProject(named);
}

} // namespace velmo
