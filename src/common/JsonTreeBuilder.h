#pragma once

#include "Json.h"
#include "JsonWriter.h"

#include <string>
#include <vector>

namespace velmo {

// Builds a Json value from writer events. Each container's members are gathered first and
// the container is made once at its end, so no member is ever copied while a container
// grows (an ordered object copies its members, deeply, whenever it reallocates).
class JsonTreeBuilder final : public JsonWriter {
public:
    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name) override;
    void key(std::string&& name);

    void null() override { add(Json()); }
    void boolean(bool value) override { add(Json(value)); }
    void integer(qint64 value) override { add(Json(std::int64_t(value))); }
    void unsignedInteger(std::uint64_t value) { add(Json(value)); }
    void number(double value) override;
    // Keeps a non-finite number; only the parser uses it, for numbers beyond a double's range.
    void numberUnchecked(double value) { add(Json(value)); }
    void string(QStringView text) override;
    void utf8(std::string_view text) override { add(Json(std::string(text))); }
    void utf8(std::string&& text) { add(Json(std::move(text))); }
    void base64(QByteArrayView bytes) override;

    // Open containers.
    size_t depth() const { return m_depth; }
    // The finished value; valid once every container has been closed.
    Json take() { return std::move(m_result); }

private:
    struct Frame {
        bool object = false;
        std::vector<std::string> keys;
        std::vector<Json> values;
    };

    void add(Json&& value);
    Frame& open(bool object);

    std::vector<Frame> m_frames; // kept across containers so their vectors are reused
    size_t m_depth = 0;
    Json m_result;
};

namespace json {

// The tree a writer function produces: json::tree([&](JsonWriter& w) { write(w, record); }).
template <class Write>
Json tree(Write write)
{
    JsonTreeBuilder builder;
    write(static_cast<JsonWriter&>(builder));
    return builder.take();
}

} // namespace json
} // namespace velmo
