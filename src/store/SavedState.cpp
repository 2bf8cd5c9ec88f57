#include "SavedState.h"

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

// The state file's object, its lists read by `takeList(list, value, records)`, which fills
// `records` from the list's value or throws.
template <class TakeList>
SavedState readState(Json& j, TakeList takeList)
{
    SavedState s;
    readInt(j, "version"); // any version is read the same way, but it must be there
    takeList(List::tasks, requireMutable(j, "tasks"), s.tasks);
    takeList(List::ideas, requireMutable(j, "ideas"), s.ideas);
    takeList(List::completedTasks, requireMutable(j, "completedTasks"), s.completedTasks);
    takeList(List::clips, requireMutable(j, "clips"), s.clips);
    s.settings = readSettings(require(j, "settings"));
    s.activeTaskID = readOptionalUuid(j, "activeTaskID");
    s.pinnedTaskID = readOptionalUuid(j, "pinnedTaskID");
    s.secondPinnedTaskID = readOptionalUuid(j, "secondPinnedTaskID");
    s.writingText = readOptionalString(j, "writingText").value_or(QString());
    if (find(j, "notes"))
        takeList(List::notes, requireMutable(j, "notes"), s.notes.emplace());
    s.selectedNoteID = readOptionalUuid(j, "selectedNoteID");
    if (const Json* workspace = find(j, "workspace"))
        s.workspace = readSavedWorkspace(*workspace);
    if (find(j, "deletedItems"))
        takeList(List::deletedItems, requireMutable(j, "deletedItems"), s.deletedItems);
    return s;
}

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

    void beginObject() override { beginContainer(true); }
    void beginArray() override { beginContainer(false); }
    void endObject() override { endContainer(true); }
    void endArray() override { endContainer(false); }
    void key(std::string&& name) override
    {
        if (m_skipping)
            return;
        if (m_depth == 1) {
            m_keyList = listNamed(name);
            m_keyTolerant = tolerantObject(name);
            m_object = name;
        } else if (m_depth == 2 && m_tolerant) {
            // A repeated name takes its last value: an earlier one dropped no longer counts.
            m_member = name;
            std::erase(m_dropped, std::pair(m_object, m_member));
        }
        forward([&](json::JsonTreeEvents& to) { to.key(std::move(name)); });
    }
    void null() override
    {
        scalar([](json::JsonTreeEvents& to) { to.null(); });
    }
    void boolean(bool value) override
    {
        scalar([&](json::JsonTreeEvents& to) { to.boolean(value); });
    }
    void integer(std::int64_t value) override
    {
        scalar([&](json::JsonTreeEvents& to) { to.integer(value); });
    }
    void unsignedInteger(std::uint64_t value) override
    {
        scalar([&](json::JsonTreeEvents& to) { to.unsignedInteger(value); });
    }
    void number(double value) override
    {
        scalar([&](json::JsonTreeEvents& to) { to.number(value); });
    }
    void utf8(std::string&& text) override
    {
        scalar([&](json::JsonTreeEvents& to) { to.utf8(std::move(text)); });
    }

    SavedState take()
    {
        Json rest = m_rest.take();
        // A member dropped while it was read is absent: its reader takes its fallback.
        for (const auto& [object, member] : m_dropped)
            if (const auto it = rest.find(object); it != rest.end() && it->is_object())
                (*it)[member] = Json();
        return readState(rest, [this](List list, Json& value, auto& records) {
            // The empty array stands for the list read while parsing; any other value is
            // refused as the tree's reader refuses it.
            if (!value.is_array())
                throw JsonError("expected an array");
            Streamed& streamed = m_streamed[size_t(list)];
            if (streamed.error)
                throw JsonError(*streamed.error);
            records = std::move(recordsOf<typename std::decay_t<decltype(records)>::value_type>(list));
        });
    }

private:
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
            event(m_element);
            if (m_element.depth() == 0)
                finishElement();
        } else {
            event(m_rest);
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
            forward([&](json::JsonTreeEvents& to) { object ? to.beginObject() : to.beginArray(); });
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
        forward([&](json::JsonTreeEvents& to) { object ? to.endObject() : to.endArray(); });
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
    struct {
        std::vector<FocusTask> tasks;
        std::vector<Idea> ideas;
        std::vector<FocusTask> completedTasks;
        std::vector<SavedClip> clips;
        std::vector<Note> notes;
        std::vector<RecoveredItem> deletedItems;
    } m_lists;
    Streamed m_streamed[6];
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

void write(JsonWriter& out, const SavedStateContent& s)
{
    const auto each = [](JsonWriter& w, const auto& record) { write(w, record); };
    const auto optionalID = [&](const char* key, const std::optional<QUuid>& id) {
        if (id) {
            out.key(key);
            writeUuid(out, *id);
        }
    };
    out.beginObject();
    out.key("version");
    out.integer(SavedState::currentVersion);
    out.key("tasks");
    writeList(out, s.tasks, each);
    out.key("ideas");
    writeList(out, s.ideas, each);
    out.key("completedTasks");
    writeList(out, s.completedTasks, each);
    out.key("clips");
    out.beginArray();
    for (size_t i = 0; i < s.clips.size(); ++i)
        writeClipWithImageFile(out, s.clips[i], s.imageFilenames[i]);
    out.endArray();
    out.key("settings");
    write(out, s.settings);
    optionalID("activeTaskID", s.activeTaskID);
    optionalID("pinnedTaskID", s.pinnedTaskID);
    optionalID("secondPinnedTaskID", s.secondPinnedTaskID);
    out.key("writingText");
    out.string(s.writingText);
    out.key("notes");
    writeList(out, s.notes, each);
    optionalID("selectedNoteID", s.selectedNoteID);
    out.key("workspace");
    write(out, s.workspace);
    out.key("deletedItems");
    writeList(out, s.deletedItems, each);
    out.endObject();
}

} // namespace velmo
