#pragma once

#include "Json.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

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

} // namespace velmo::json
