// Feeds arbitrary bytes to the reader of "state.json": records, clips, settings, the saved
// interface state and dates in both their forms. Besides not crashing (deep nesting needs
// inputs far above libFuzzer's default 4 KB, hence StateReaderFuzz.options), whatever the
// reader accepts must write out with the store's own writer and read back unchanged.
#include "common/JsonTextWriter.h"
#include "store/SavedState.h"

#include <cstdint>
#include <optional>

#include "PropertyBroken.h"

using namespace velmo;

namespace {

QByteArray written(const SavedState& state)
{
    std::vector<Clip> clips;
    std::vector<std::optional<QString>> imageFilenames;
    for (const SavedClip& saved : state.clips) {
        clips.push_back(saved.clip);
        imageFilenames.push_back(saved.imageFilename);
    }
    const std::vector<Note> notes = state.notes.value_or(std::vector<Note>());
    const SavedStateContent content{state.tasks,
                                    state.ideas,
                                    state.completedTasks,
                                    clips,
                                    imageFilenames,
                                    state.settings,
                                    state.activeTaskID,
                                    state.pinnedTaskID,
                                    state.secondPinnedTaskID,
                                    state.writingText,
                                    notes,
                                    state.selectedNoteID,
                                    state.workspace,
                                    state.deletedItems};
    return JsonTextWriter::text([&](JsonWriter& w) { write(w, content); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<SavedState> accepted;
    try {
        accepted = readSavedState(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const JsonError&) {
        return 0;
    }
    // Any exception from here on is a finding: libFuzzer reports it as a crash.
    const QByteArray bytes = written(*accepted);
    const SavedState again = readSavedState(QByteArrayView(bytes));

    // What the writer leaves out by design: inline image bytes (images live in files), and
    // a legacy state's missing notes, written as an empty list.
    SavedState expected = std::move(*accepted);
    for (SavedClip& saved : expected.clips)
        saved.clip.imageData.reset();
    if (!expected.notes)
        expected.notes.emplace();
    if (!(again == expected))
        fuzz::propertyBroken("an accepted state file does not read back unchanged");
    if (written(again) != bytes)
        fuzz::propertyBroken("writing a state file twice gives different bytes");
    return 0;
}
