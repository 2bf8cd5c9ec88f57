// Reads the input as a Studio session's "draft.json" and applies it to a take's project, as
// reopening the Studio does. Besides not crashing, a draft that reads writes back to the same
// draft, and one that applies gives a project that passes its checks and writes as a draft and
// a project again: an edit never reaches the editor, the renderer or the disk that a later
// read would refuse.
#include "PropertyBroken.h"
#include "platform/FileSystem.h"
#include "studio/RecordingStudioDraft.h"

#include <QUrl>

#include <cstdint>
#include <exception>

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.size() > RecordingStudioDraftState::maxBytes)
        return 0;
    RecordingStudioDraftState state;
    try {
        state = studioDraftStateFromJson(json::parse(input));
    } catch (const std::exception&) {
        return 0;
    }
    try {
        if (studioDraftStateFromJson(json::parse(json::dump(studioDraftStateToJson(state)))) != state)
            fuzz::propertyBroken("a draft read back differs from the one written");
    } catch (const std::exception&) {
        fuzz::propertyBroken("a draft that reads cannot be written and read again");
    }

    // A minute-long 1920 × 1080 take of the draft's own recording and baseline.
    RecordingStudioProject project;
    project.directoryURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/take.studio/"));
    project.duration = 60;
    project.width = 1920;
    project.height = 1080;
    project.isComplete = true;
    auto saved = std::make_shared<const RecordingStudioProject>(project);
    const RecordingStudioProjectDraft opened(project, saved, state.baselineDigest, FileSystem::real());
    VelmoRecording entry;
    entry.id = state.recordingID;
    entry.cloudAccountID = state.cloudAccountID;
    RecordingStudioProjectModel model(FileSystem::real());
    std::shared_ptr<const StudioDraft> applied;
    try {
        applied = model.applyDraft(opened, input, entry, state.baselineDigest);
    } catch (const std::exception&) {
        return 0;
    }
    const auto* draft = dynamic_cast<const RecordingStudioProjectDraft*>(applied.get());
    if (!draft)
        fuzz::propertyBroken("an applied draft is not a project draft");
    try {
        draft->validate();
        const RecordingStudioProject& edited = draft->project();
        const RecordingStudioProject reread = studioProjectFromJson(json::parse(draft->projectText()));
        if (reread.style != edited.style || reread.zooms != edited.zooms || reread.highlights != edited.highlights)
            fuzz::propertyBroken("an applied draft's project reads back otherwise");
        reread.validate();
    } catch (const std::exception&) {
        fuzz::propertyBroken("an applied draft gives a project that fails its own checks or cannot be written");
    }
    return 0;
}
