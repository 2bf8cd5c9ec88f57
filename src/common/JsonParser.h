#pragma once

#include "Json.h"
#include "JsonTreeBuilder.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::json {

// What a reader of outside bytes allows.
struct Limits {
    // Files Velmo writes nest at most six levels, and no wire format it reads comes near a
    // hundred; 512 refuses only what is built to exhaust the stack, while every later walk
    // over a tree (copying, comparing, writing), which recurses once per level, stays within
    // a few hundred kilobytes of stack even in a sanitizer build.
    int maximumDepth = 512;
};

// A value, or the reason the bytes are not one.
struct Parsed {
    std::optional<Json> value;
    QString error;
    explicit operator bool() const { return value.has_value(); }
};

// Parses bytes from outside: one JSON value (RFC 8259) in valid UTF-8, with white space
// around it and an optional byte-order mark. Nesting deeper than the limit is refused while
// reading, before anything of that depth is built, and the parser itself never recurses.
// A number beyond a double's range is kept as an infinite floating-point value, so that the
// reader of its field decides: the json:: readers refuse it like any mistyped value (a field
// that falls back takes its fallback, a required one fails its record).
Parsed parseBounded(QByteArrayView bytes, const Limits& limits = {});

// Fills a buffer with the next bytes of the input and returns how many; 0 at its end. What
// it throws (a read error) is thrown on by the parser.
using ByteSource = std::function<size_t(char* buffer, size_t capacity)>;
// The same, reading the input through a window of its own, so a large file is never held
// whole beside the tree made of it.
Parsed parseBounded(const ByteSource& source, const Limits& limits = {});

// What the parser reads, in document order, for a reader that builds its own records instead
// of one tree of the whole input. Names and strings come as UTF-8 the parser has checked;
// a number beyond a double's range comes as an infinite one, as in the tree.
class JsonEvents {
public:
    virtual ~JsonEvents() = default;
    // Where the parser stands, in bytes from the start of the input: during key(), just
    // after the name's closing quote, so that a reader can tell where a member's value
    // begins without reading it.
    qint64 position() const { return m_position; }
    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    virtual void key(std::string&& name) = 0;
    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(std::int64_t value) = 0;
    virtual void unsignedInteger(std::uint64_t value) = 0;
    virtual void number(double value) = 0;
    virtual void utf8(std::string&& text) = 0;
    // The same name and text, valid only during the call: a reader that keeps no copy of the
    // bytes (it converts them, or compares them) is spared one. The parser calls these.
    virtual void keyView(std::string_view name) { key(std::string(name)); }
    virtual void utf8View(std::string_view text) { utf8(std::string(text)); }

private:
    friend class Parser;
    qint64 m_position = 0;
};

// The events that build a tree: the tree parseBounded makes, for a value or part of one.
class JsonTreeEvents final : public JsonEvents {
public:
    void beginObject() override { m_builder.beginObject(); }
    void endObject() override { m_builder.endObject(); }
    void beginArray() override { m_builder.beginArray(); }
    void endArray() override { m_builder.endArray(); }
    void key(std::string&& name) override { m_builder.key(std::move(name)); }
    void null() override { m_builder.null(); }
    void boolean(bool value) override { m_builder.boolean(value); }
    void integer(std::int64_t value) override { m_builder.integer(value); }
    void unsignedInteger(std::uint64_t value) override { m_builder.unsignedInteger(value); }
    void number(double value) override { m_builder.numberUnchecked(value); }
    void utf8(std::string&& text) override { m_builder.utf8(std::move(text)); }

    // Open containers; 0 once a value is complete.
    size_t depth() const { return m_builder.depth(); }
    Json take() { return m_builder.take(); }

private:
    JsonTreeBuilder m_builder;
};

// Parses with the same rules and limits as parseBounded, handing what it reads to `events`
// as it goes. The reason the input is not one JSON value, or empty. What `events` throws is
// thrown on.
QString parseEvents(QByteArrayView bytes, JsonEvents& events, const Limits& limits = {});
QString parseEvents(const ByteSource& source, JsonEvents& events, const Limits& limits = {});

} // namespace velmo::json
