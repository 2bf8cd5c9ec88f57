#include "SavedState.h"

#include "FocusTaskEvents.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace velmo {

using namespace json;

namespace {

constexpr DateForm dates = DateForm::secondsOrIso8601;

// The record of one element of each list.
template <class T>
T readRecord(const Json& j);
template <>
FocusTask readRecord(const Json& j)
{
    return readFocusTask(j, dates);
}
template <>
Idea readRecord(const Json& j)
{
    return readIdea(j, dates);
}
template <>
SavedClip readRecord(const Json& j)
{
    // An older file may still hold the image inline, which the clip's own reader takes.
    return SavedClip{readClip(j, dates), readOptionalString(j, "imageFilename")};
}
template <>
Note readRecord(const Json& j)
{
    return readNote(j, dates);
}
template <>
RecoveredItem readRecord(const Json& j)
{
    return readRecoveredItem(j, dates);
}

// The lists of the state file: the bulk of a large one.
enum class List { tasks, ideas, completedTasks, clips, notes, deletedItems };

std::optional<List> listNamed(std::string_view key)
{
    static constexpr std::pair<std::string_view, List> names[] = {
        {"tasks", List::tasks}, {"ideas", List::ideas}, {"completedTasks", List::completedTasks},
        {"clips", List::clips}, {"notes", List::notes}, {"deletedItems", List::deletedItems}};
    for (const auto& [name, list] : names)
        if (name == key)
            return list;
    return std::nullopt;
}

// A required list, released element by element as it is read.
Json& requireMutable(Json& object, std::string_view key)
{
    return const_cast<Json&>(require(object, key));
}

// The members of the state file that the first page needs: everything but the lists of
// completed tasks, clips, notes and recently deleted items and the selected note.
void readFirstPart(Json& j, SavedState& s, auto takeList)
{
    readInt(j, "version"); // any version is read the same way, but it must be there
    takeList(List::tasks, requireMutable(j, "tasks"), s.tasks);
    takeList(List::ideas, requireMutable(j, "ideas"), s.ideas);
    s.settings = readSettings(require(j, "settings"));
    s.activeTaskID = readOptionalUuid(j, "activeTaskID");
    s.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    s.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    s.writingText = readOptionalString(j, "writingText").value_or(QString());
    if (const Json* workspace = find(j, "workspace"))
        s.workspace = readSavedWorkspace(*workspace);
}

// The rest: the long lists the first page does not show, and the selected note, which is
// checked against the notes.
void readRestPart(Json& j, SavedState& s, auto takeList)
{
    takeList(List::completedTasks, requireMutable(j, "completedTasks"), s.completedTasks);
    takeList(List::clips, requireMutable(j, "clips"), s.clips);
    if (find(j, "notes"))
        takeList(List::notes, requireMutable(j, "notes"), s.notes.emplace());
    s.selectedNoteID = readOptionalUuid(j, "selectedNoteID");
    if (find(j, "deletedItems"))
        takeList(List::deletedItems, requireMutable(j, "deletedItems"), s.deletedItems);
}

// The state file's object, its lists read by `takeList(list, value, records)`, which fills
// `records` from the list's value or throws.
template <class TakeList>
SavedState readState(Json& j, TakeList takeList)
{
    SavedState s;
    readFirstPart(j, s, takeList);
    readRestPart(j, s, takeList);
    return s;
}

// Top-level names of the two parts.
bool isRestMember(std::string_view name)
{
    return name == "completedTasks" || name == "clips" || name == "notes" || name == "selectedNoteID"
           || name == "deletedItems";
}
bool isFirstPartMember(std::string_view name)
{
    return name == "version" || name == "tasks" || name == "ideas" || name == "settings" || name == "activeTaskID"
           || name == "pinnedTaskID" || name == "secondPinnedTaskID" || name == "writingText" || name == "workspace";
}
// The members of the first part that the writer always writes: once all of them have been
// read, a member of the rest ends the first part (the optional identifiers come before them).
constexpr std::string_view alwaysWrittenFirst[] = {"version", "tasks", "ideas", "settings", "writingText", "workspace"};

// Thrown by the reader of a first part where the rest begins.
struct RestBegins {};

// The objects of the state file read member by member, each member falling back on its own
// when it is bad: a member nested too deeply is dropped like any other bad one.
bool tolerantObject(std::string_view key)
{
    return key == "settings" || key == "workspace";
}

// Reads the state file as the parser goes: each element of a list becomes its record at once
// and its tree is dropped, so the file is never held as one tree beside the records, and the
// memory of one note's strings serves the next. Everything else of the file (settings, the
// saved workspace, identifiers) is gathered into a small tree with an empty array in place
// of each list, and read by the same code as a whole tree, so a file is refused for exactly
// the same reasons.
//
// The reader guards the depth itself, with the parser's usual limit: nesting beyond it fails
// the file, except inside a member of the settings or the saved workspace, which is dropped
// (a saved review of a note's tasks nested a hundred thousand deep loses the review, not the
// workspace).
class StateReader final : public json::JsonEvents {
public:
    // What the parser is told: the reader itself refuses or drops what is nested too deeply.
    static constexpr json::Limits parserLimits{.maximumDepth = std::numeric_limits<int>::max()};

    // With `stopAtRest`, reading stops at the first member of the rest once every member the
    // writer puts before the rest has been read (RestBegins is thrown there).
    explicit StateReader(bool stopAtRest = false) : m_stopAtRest(stopAtRest) {}

    void beginObject() override { beginContainer(true); }
    void beginArray() override { beginContainer(false); }
    void endObject() override { endContainer(true); }
    void endArray() override { endContainer(false); }
    void key(std::string&& name) override { keyView(name); }
    void keyView(std::string_view name) override
    {
        if (m_skipping)
            return;
        if (m_depth == 2 && m_tolerant) {
            // A repeated name takes its last value: an earlier one dropped no longer counts.
            m_member = std::string(name);
            std::erase(m_dropped, std::pair(m_object, m_member));
        }
        if (m_depth == 1) {
            if (m_stopAtRest && isRestMember(name)) {
                // Only the first member of the rest can begin it: a file of another order (an
                // older one, which put the settings after the lists) is read whole.
                if (!m_restSeen && m_firstPartWritten == std::size(alwaysWrittenFirst)) {
                    m_rest.endObject(); // the first part's object ends here
                    m_restKey = std::string(name);
                    m_restOffset = position();
                    throw RestBegins();
                }
                m_restSeen = true;
            }
            if (m_stopAtRest)
                for (size_t i = 0; i < std::size(alwaysWrittenFirst); ++i)
                    if (alwaysWrittenFirst[i] == name && !(m_firstPartSeen & (1u << i))) {
                        m_firstPartSeen |= 1u << i;
                        ++m_firstPartWritten;
                    }
            m_keyList = listNamed(name);
            m_keyTolerant = tolerantObject(name);
            m_object = std::string(name);
        }
        forward([&](json::JsonEvents& to) { to.keyView(name); });
    }
    void null() override
    {
        scalar([](json::JsonEvents& to) { to.null(); });
    }
    void boolean(bool value) override
    {
        scalar([&](json::JsonEvents& to) { to.boolean(value); });
    }
    void integer(std::int64_t value) override
    {
        scalar([&](json::JsonEvents& to) { to.integer(value); });
    }
    void unsignedInteger(std::uint64_t value) override
    {
        scalar([&](json::JsonEvents& to) { to.unsignedInteger(value); });
    }
    void number(double value) override
    {
        scalar([&](json::JsonEvents& to) { to.number(value); });
    }
    void utf8(std::string&& text) override
    {
        scalar([&](json::JsonEvents& to) { to.utf8(std::move(text)); });
    }
    void utf8View(std::string_view text) override
    {
        scalar([&](json::JsonEvents& to) { to.utf8View(text); });
    }

    // The list's records as read while parsing: the empty array in the tree stands for them;
    // any other value is refused as the tree's reader refuses it.
    // (Before its users: its type is deduced from its body.)
    auto takeStreamed()
    {
        return [this](List list, Json& value, auto& records) {
            if (!value.is_array())
                throw JsonError("expected an array");
            Streamed& streamed = m_streamed[size_t(list)];
            if (streamed.error)
                throw JsonError(*streamed.error);
            records = std::move(recordsOf<typename std::decay_t<decltype(records)>::value_type>(list));
        };
    }

    SavedState take()
    {
        Json rest = m_rest.take();
        dropMembers(rest);
        return readState(rest, takeStreamed());
    }

    // After RestBegins: the first part, and where the rest begins.
    SavedStateStart takeFirstPart()
    {
        Json first = m_rest.take();
        dropMembers(first);
        SavedStateStart start;
        readFirstPart(first, start.state, takeStreamed());
        start.restKey = m_restKey;
        start.restOffset = m_restOffset;
        return start;
    }

    // Read from the rest's members in an object of their own: the rest's lists.
    SavedStateRest takeRest()
    {
        Json rest = m_rest.take();
        dropMembers(rest);
        SavedStateRest out;
        for (const auto& member : rest.items())
            if (isFirstPartMember(member.key()))
                out.needsWholeFile = true; // a repeat, which the file's last word decides
        readRestPart(rest, out.state, takeStreamed());
        // A state without notes is an older one, whose ideas and writing text become notes.
        if (!out.state.notes)
            out.needsWholeFile = true;
        return out;
    }

private:
    // A member dropped while it was read is absent: its reader takes its fallback.
    void dropMembers(Json& tree) const
    {
        for (const auto& [object, member] : m_dropped)
            if (const auto it = tree.find(object); it != tree.end() && it->is_object())
                (*it)[member] = Json();
    }

    // Where a list's records gather while it is read; an error stops its reading.
    struct Streamed {
        std::optional<std::string> error;
    };

    template <class T>
    std::vector<T>& recordsOf(List list)
    {
        if constexpr (std::is_same_v<T, FocusTask>)
            return list == List::tasks ? m_lists.tasks : m_lists.completedTasks;
        else if constexpr (std::is_same_v<T, Idea>)
            return m_lists.ideas;
        else if constexpr (std::is_same_v<T, SavedClip>)
            return m_lists.clips;
        else if constexpr (std::is_same_v<T, Note>)
            return m_lists.notes;
        else
            return m_lists.deletedItems;
    }

    // Calls `f` with the records of `list`, whatever their type.
    template <class F>
    void withRecords(List list, F f)
    {
        switch (list) {
        case List::tasks:
        case List::completedTasks: f(recordsOf<FocusTask>(list)); break;
        case List::ideas: f(m_lists.ideas); break;
        case List::clips: f(m_lists.clips); break;
        case List::notes: f(m_lists.notes); break;
        case List::deletedItems: f(m_lists.deletedItems); break;
        }
    }

    // A value starts. True when it goes on to the tree it belongs to; false when it opens a
    // list that is read element by element.
    bool startValue(bool array)
    {
        if (m_list || m_depth != 1 || !m_keyList)
            return true;
        const List list = *m_keyList;
        // A repeated name takes its last value, as in the tree: an earlier list is dropped.
        m_streamed[size_t(list)] = Streamed();
        withRecords(list, [](auto& records) { records.clear(); });
        if (!array)
            return true; // not a list: the reader of the tree refuses it, or takes null as none
        m_list = list;
        m_rest.beginArray();
        m_rest.endArray();
        return false;
    }

    template <class Event>
    void forward(Event event)
    {
        if (m_list && m_depth >= 2) {
            // Tasks, the longest lists, become records straight from the events.
            if (*m_list == List::tasks || *m_list == List::completedTasks) {
                event(m_task);
                if (m_task.complete())
                    finishTask();
                return;
            }
            event(m_element);
            if (m_element.depth() == 0)
                finishElement();
        } else {
            event(m_rest);
        }
    }

    void finishTask()
    {
        Streamed& streamed = m_streamed[size_t(*m_list)];
        try {
            FocusTask task = m_task.take();
            if (!streamed.error)
                recordsOf<FocusTask>(*m_list).push_back(std::move(task));
        } catch (const std::exception& error) {
            if (!streamed.error)
                streamed.error = error.what();
        }
    }

    template <class Event>
    void scalar(Event event)
    {
        if (m_skipping)
            return;
        startValue(false);
        forward(event);
    }

    void beginContainer(bool object)
    {
        if (m_skipping) {
            ++m_depth;
            return;
        }
        if (m_depth >= maximumDepth) {
            if (!m_tolerant)
                throw JsonError("nested too deeply");
            dropMember();
            ++m_depth;
            return;
        }
        if (startValue(!object))
            forward([&](json::JsonEvents& to) { object ? to.beginObject() : to.beginArray(); });
        if (m_depth == 1 && object && m_keyTolerant) {
            // A repeated object takes its last value: what was dropped from an earlier one goes.
            m_tolerant = true;
            std::erase_if(m_dropped, [&](const auto& dropped) { return dropped.first == m_object; });
        }
        ++m_depth;
        m_open.push_back(object);
    }

    void endContainer(bool object)
    {
        --m_depth;
        if (m_skipping) {
            // The dropped member ends where it began, in its object.
            m_skipping = m_depth > 2;
            return;
        }
        m_open.pop_back();
        if (m_depth == 1)
            m_tolerant = false;
        if (!object && m_list && m_depth == 1) {
            m_list.reset(); // its place in the tree was closed when it opened
            return;
        }
        forward([&](json::JsonEvents& to) { object ? to.endObject() : to.endArray(); });
    }

    // The member being read of a tolerant object is nested too deeply: what the tree holds of
    // it is closed, it is marked to be dropped, and the rest of it is skipped.
    void dropMember()
    {
        if (m_open.back())
            m_rest.null(); // the value of the member's last name
        while (m_open.size() > 2) {
            m_open.back() ? m_rest.endObject() : m_rest.endArray();
            m_open.pop_back();
        }
        m_dropped.emplace_back(m_object, m_member);
        m_skipping = true;
    }

    static constexpr size_t maximumDepth = size_t(json::Limits{}.maximumDepth);

    void finishElement()
    {
        const Json element = m_element.take();
        Streamed& streamed = m_streamed[size_t(*m_list)];
        if (streamed.error)
            return;
        try {
            withRecords(*m_list, [&](auto& records) {
                records.push_back(readRecord<typename std::decay_t<decltype(records)>::value_type>(element));
            });
        } catch (const std::exception& error) {
            streamed.error = error.what();
        }
    }

    size_t m_depth = 0; // containers open around the next event
    std::vector<bool> m_open; // those containers, true for an object, while no member is skipped
    std::optional<List> m_keyList; // the list the last name of the file's object names
    bool m_keyTolerant = false; // the last name of the file's object names a tolerant object
    std::string m_object; // the last name of the file's object
    bool m_tolerant = false; // a tolerant object is open
    std::string m_member; // its member being read
    bool m_skipping = false; // the rest of a member nested too deeply is skipped
    std::vector<std::pair<std::string, std::string>> m_dropped; // members (object, name) dropped
    std::optional<List> m_list; // the list being read
    json::JsonTreeEvents m_rest;
    json::JsonTreeEvents m_element;
    FocusTaskEvents m_task{dates};
    struct {
        std::vector<FocusTask> tasks;
        std::vector<Idea> ideas;
        std::vector<FocusTask> completedTasks;
        std::vector<SavedClip> clips;
        std::vector<Note> notes;
        std::vector<RecoveredItem> deletedItems;
    } m_lists;
    Streamed m_streamed[6];
    bool m_stopAtRest = false;
    unsigned m_firstPartSeen = 0;
    size_t m_firstPartWritten = 0;
    bool m_restSeen = false;
    std::string m_restKey;
    qint64 m_restOffset = -1;
};

template <class Input>
SavedState readStreamed(const Input& input)
{
    StateReader reader;
    const QString error = json::parseEvents(input, reader, StateReader::parserLimits);
    if (!error.isEmpty())
        throw JsonError(error.toStdString());
    return reader.take();
}

} // namespace

SavedState readSavedState(QByteArrayView bytes)
{
    return readStreamed(bytes);
}

SavedStateStart readSavedStateStart(const json::ByteSource& source)
{
    StateReader reader(true);
    try {
        const QString error = json::parseEvents(source, reader, StateReader::parserLimits);
        if (!error.isEmpty())
            throw JsonError(error.toStdString());
    } catch (const RestBegins&) {
        return reader.takeFirstPart();
    }
    return SavedStateStart{reader.take(), {}, -1};
}

SavedStateRest readSavedStateRest(const std::string& key, const json::ByteSource& rest)
{
    // The rest stands after its first member's name: an object of its own once that name
    // and the object's brace are put back in front of it.
    const std::string opening = "{" + QByteArray::fromStdString(Json(key).dump()).toStdString();
    size_t given = 0;
    const json::ByteSource source = [&](char* buffer, size_t capacity) -> size_t {
        if (given < opening.size()) {
            const size_t n = std::min(capacity, opening.size() - given);
            std::memcpy(buffer, opening.data() + given, n);
            given += n;
            return n;
        }
        return rest(buffer, capacity);
    };
    StateReader reader;
    const QString error = json::parseEvents(source, reader, StateReader::parserLimits);
    if (!error.isEmpty())
        throw JsonError(error.toStdString());
    return reader.takeRest();
}

SavedState readSavedState(const json::ByteSource& source)
{
    return readStreamed(source);
}

SavedState readSavedState(Json j)
{
    return readState(j, [](List, Json& value, auto& records) {
        using T = typename std::decay_t<decltype(records)>::value_type;
        records = takeArray<T>(value, readRecord<T>);
    });
}

void write(JsonWriter& out, const SavedStateContent& s, const std::function<void(bool begins)>& aroundArchiveMember)
{
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    const auto optionalID = [&](const char* key, const std::optional<QUuid>& id) {
        if (id) {
            out.key(key);
            writeUuid(out, *id);
        }
    };
    const auto archiveMember = [&](const char* key, const auto& list) {
        if (aroundArchiveMember)
            aroundArchiveMember(true);
        out.key(key);
        writeList(out, list, each);
        if (aroundArchiveMember)
            aroundArchiveMember(false);
    };
    // What the first page needs comes first, the long lists it does not show last: a large
    // workspace's window opens once the first part is read, and the rest is read after. The
    // lists an archive holds too come in the archive's order, so that a backup can be written
    // from the same text.
    out.beginObject();
    out.key("version");
    out.integer(SavedState::currentVersion);
    out.key("settings");
    write(out, s.settings);
    optionalID("activeTaskID", s.activeTaskID);
    optionalID("pinnedTaskID", s.pinnedTaskID);
    optionalID("secondPinnedTaskID", s.secondPinnedTaskID);
    out.key("writingText");
    out.string(s.writingText);
    out.key("workspace");
    write(out, s.workspace);
    out.key("ideas");
    writeList(out, s.ideas, each);
    archiveMember("tasks", s.tasks);
    optionalID("selectedNoteID", s.selectedNoteID);
    archiveMember("completedTasks", s.completedTasks);
    out.key("clips");
    out.beginArray();
    for (size_t i = 0; i < s.clips.size(); ++i)
        writeClipWithImageFile(out, s.clips[i], s.imageFilenames[i]);
    out.endArray();
    archiveMember("notes", s.notes);
    archiveMember("deletedItems", s.deletedItems);
    out.endObject();
}

} // namespace velmo
