// Feeds arbitrary bytes to the reader of "state.json": records, clips, settings, the saved
// interface state and dates in both their forms. Besides not crashing (deep nesting needs
// inputs far above libFuzzer's default 4 KB, hence StateReaderFuzz.options), the reader that
// makes records as it parses (tasks straight from the parser's events) must accept and read
// exactly what reading the whole tree does, the file read in two parts (what the first page
// shows, then the rest) must say what it says whole, and whatever the reader accepts must
// write out with the store's own writer and read back unchanged.
#include "common/JsonParser.h"
#include "common/JsonTextWriter.h"
#include "store/SavedState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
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

template <class Read>
std::optional<SavedState> readOrNothing(Read read)
{
    try {
        return read();
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The bytes from `offset` on, as a file read from there.
json::ByteSource sourceOf(QByteArrayView bytes, qint64 offset)
{
    return [bytes, offset](char* buffer, size_t capacity) mutable {
        const size_t n = std::min<size_t>(capacity, size_t(std::max<qint64>(0, bytes.size() - offset)));
        std::memcpy(buffer, bytes.data() + offset, n);
        offset += qint64(n);
        return n;
    };
}

// The file read in two parts and joined, as the store takes it in; nothing when either part
// is refused, and the whole file's reading when the rest says only it can decide.
std::optional<SavedState> readInTwoParts(QByteArrayView bytes)
{
    return readOrNothing([&] {
        SavedStateStart start = readSavedStateStart(sourceOf(bytes, 0));
        if (start.restOffset < 0)
            return std::move(start.state);
        SavedStateRest rest = readSavedStateRest(start.restKey, sourceOf(bytes, start.restOffset));
        if (rest.needsWholeFile)
            return readSavedState(bytes);
        SavedState joined = std::move(start.state);
        joined.completedTasks = std::move(rest.state.completedTasks);
        joined.clips = std::move(rest.state.clips);
        joined.notes = std::move(rest.state.notes);
        joined.selectedNoteID = rest.state.selectedNoteID;
        joined.deletedItems = std::move(rest.state.deletedItems);
        return joined;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<SavedState> accepted = readOrNothing([&] { return readSavedState(input); });
    // The tree's parser refuses nesting past its limit as a whole, where reading as it parses
    // drops a member of the settings or the saved workspace nested that deep and keeps the
    // rest (the state tests cover that rule): only a tree within the limit is a yardstick.
    std::optional<SavedState> tree;
    bool tooDeep = false;
    try {
        tree = readSavedState(json::parse(input));
    } catch (const JsonError& error) {
        tooDeep = std::string_view(error.what()).find("nested too deeply") != std::string_view::npos;
    }
    if (!tooDeep && accepted != tree)
        fuzz::propertyBroken("reading as it parses and reading the tree disagree");
    if (readInTwoParts(input) != accepted)
        fuzz::propertyBroken("reading in two parts and reading whole disagree");
    if (!accepted)
        return 0;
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
