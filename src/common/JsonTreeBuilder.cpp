/*
 * Builds a Json tree from the same kind of calls that the text writer turns into text. Each open
 * container has a frame that gathers its names and values; closing it makes the finished Json,
 * drops the frame and passes the result to add(), which puts it into the enclosing container or,
 * at depth zero, into m_result. Names and values are matched by position, so an object needs one
 * key() before each value.
 */
#include "JsonTreeBuilder.h"

#include <QByteArray>

#include <cmath>
#include <unordered_map>

namespace velmo {

JsonTreeBuilder::Frame& JsonTreeBuilder::open(bool object)
{
    // m_depth, not the size of m_frames, counts the open containers; frames of closed ones stay
    // and are reused.
    if (m_frames.size() == m_depth)
        m_frames.emplace_back();
    Frame& frame = m_frames[m_depth++];
    frame.object = object;
    frame.keys.clear();
    frame.values.clear();
    return frame;
}

void JsonTreeBuilder::beginObject()
{
    open(true);
}

void JsonTreeBuilder::beginArray()
{
    open(false);
}

void JsonTreeBuilder::key(std::string_view name)
{
    m_frames[m_depth - 1].keys.emplace_back(name);
}

void JsonTreeBuilder::key(std::string&& name)
{
    m_frames[m_depth - 1].keys.push_back(std::move(name));
}

void JsonTreeBuilder::endObject()
{
    Frame& frame = m_frames[m_depth - 1];
    Json object(Json::value_t::object);
    auto& members = object.get_ref<Json::object_t&>();
    const size_t n = frame.values.size();
    members.reserve(n);
    // A repeated name keeps its first place and takes the last value, as a JSON object
    // read into a dictionary would.
    if (n <= 16) {
        // With a:1, b:2, a:3 the result is a:3, b:2. Few members are searched one by one, sparing
        // the map.
        for (size_t i = 0; i < n; ++i) {
            auto it = members.begin();
            while (it != members.end() && it->first != frame.keys[i])
                ++it;
            if (it == members.end())
                members.emplace_back(std::move(frame.keys[i]), std::move(frame.values[i]));
            else
                it->second = std::move(frame.values[i]);
        }
    } else {
        std::unordered_map<std::string_view, size_t> places;
        places.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const auto [place, added] = places.try_emplace(std::string_view(frame.keys[i]), members.size());
            // The name is copied, not moved, because the map's view points into frame.keys and
            // must stay readable for later comparisons.
            if (added)
                members.emplace_back(frame.keys[i], std::move(frame.values[i]));
            else
                (members.begin() + std::ptrdiff_t(place->second))->second = std::move(frame.values[i]);
        }
    }
    frame.keys.clear();
    frame.values.clear();
    // Before add(), so that the object lands in its parent and not in its own frame.
    --m_depth;
    add(std::move(object));
}

void JsonTreeBuilder::endArray()
{
    Frame& frame = m_frames[m_depth - 1];
    Json array(Json::value_t::array);
    array.get_ref<Json::array_t&>() = std::move(frame.values);
    // The array took over the storage; this gives the frame a known empty state again.
    frame.values = {};
    --m_depth;
    add(std::move(array));
}

void JsonTreeBuilder::number(double value)
{
    // JsonTreeEvents goes through numberUnchecked() instead, so parsed input can still carry an
    // infinite value.
    if (!std::isfinite(value))
        throw JsonError("a number that is not finite cannot be written");
    add(Json(value));
}

void JsonTreeBuilder::string(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // The explicit length keeps text with embedded zero characters whole.
    add(Json(std::string(utf8.constData(), size_t(utf8.size()))));
}

void JsonTreeBuilder::base64(QByteArrayView bytes)
{
    const QByteArray text = bytes.toByteArray().toBase64();
    add(Json(std::string(text.constData(), size_t(text.size()))));
}

void JsonTreeBuilder::add(Json&& value)
{
    if (m_depth == 0)
        m_result = std::move(value);
    else
        m_frames[m_depth - 1].values.push_back(std::move(value));
}

} // namespace velmo
