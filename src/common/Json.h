#pragma once

#include "Date.h"
#include "JsonWriter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmo {

// Records keep their keys in the order they were written; canonical forms that are hashed
// convert to the sorted nlohmann::json instead.
using Json = nlohmann::ordered_json;

// A value that cannot be read as the record demands, or a value that cannot be written
// (a non-finite number). Readers never substitute a value for a strict key.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a file writes its dates. Every file writes seconds since 1970; the state file's
// reader also accepts ISO 8601 strings.
enum class DateForm { seconds, secondsOrIso8601 };

namespace json {

// Parses bytes strictly (valid UTF-8, one value) within the default limits of
// parseBounded (JsonParser.h). Throws JsonError.
Json parse(QByteArrayView bytes);
// Compact text; throws JsonError for values nlohmann would silently write as null.
QByteArray dump(const Json& value);

// Lookups on an object. `require` throws when the value is not an object or the key is
// missing or null; `find` returns nullptr when the key is missing or null.
const Json& require(const Json& object, std::string_view key);
const Json* find(const Json& object, std::string_view key);

bool toBool(const Json& value);
qint64 toInt(const Json& value); // JSON integers and integral floats in range; never Booleans
double toDouble(const Json& value); // any JSON number within a double's range
QString toString(const Json& value);
QUuid toUuid(const Json& value); // canonical 36-character text, either case
QByteArray toData(const Json& value); // Base64 text
Date toDate(const Json& value, DateForm form);
QStringList toStringList(const Json& value); // an array of strings

Json fromString(const QString& text);
Json fromUuid(const QUuid& id);
Json fromData(const QByteArray& bytes);
Json fromDouble(double value); // throws JsonError when not finite
Json fromDate(Date date); // seconds since 1970; throws when not finite

// Writer forms of the same values.
void writeUuid(JsonWriter& out, const QUuid& id);
void writeDate(JsonWriter& out, Date date); // throws JsonError when not finite
void writeStringList(JsonWriter& out, const QStringList& list);
// Writes a list as a JSON array, each element through `write(out, element)`.
template <class T, class Write>
void writeList(JsonWriter& out, const std::vector<T>& items, Write write)
{
    out.beginArray();
    for (const auto& item : items)
        write(out, item);
    out.endArray();
}

// Strict keyed reads.
inline bool readBool(const Json& o, std::string_view k)
{
    return toBool(require(o, k));
}
inline qint64 readInt(const Json& o, std::string_view k)
{
    return toInt(require(o, k));
}
inline double readDouble(const Json& o, std::string_view k)
{
    return toDouble(require(o, k));
}
inline QString readString(const Json& o, std::string_view k)
{
    return toString(require(o, k));
}
inline QUuid readUuid(const Json& o, std::string_view k)
{
    return toUuid(require(o, k));
}
inline QByteArray readData(const Json& o, std::string_view k)
{
    return toData(require(o, k));
}
inline Date readDate(const Json& o, std::string_view k, DateForm f)
{
    return toDate(require(o, k), f);
}

// Optional keyed reads: absent or null gives nullopt, a present value must be well typed.
std::optional<qint64> readOptionalInt(const Json& o, std::string_view k);
std::optional<bool> readOptionalBool(const Json& o, std::string_view k);
std::optional<QString> readOptionalString(const Json& o, std::string_view k);
std::optional<QUuid> readOptionalUuid(const Json& o, std::string_view k);
std::optional<QByteArray> readOptionalData(const Json& o, std::string_view k);
std::optional<Date> readOptionalDate(const Json& o, std::string_view k, DateForm f);

// Reads an array, each element through `read`.
template <class T, class Read>
std::vector<T> readArray(const Json& value, Read read)
{
    if (!value.is_array())
        throw JsonError("expected an array");
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value)
        out.push_back(read(element));
    return out;
}

// The same, releasing each element once it is read: while a large file becomes records,
// its tree shrinks instead of living on beside them.
template <class T, class Read>
std::vector<T> takeArray(Json& value, Read read)
{
    if (!value.is_array())
        throw JsonError("expected an array");
    std::vector<T> out;
    out.reserve(value.size());
    for (auto& element : value) {
        out.push_back(read(std::as_const(element)));
        element = Json();
    }
    return out;
}

template <class T, class Write>
Json writeArray(const std::vector<T>& items, Write write)
{
    Json out = Json::array();
    for (const auto& item : items)
        out.push_back(write(item));
    return out;
}

// The same value with the keys of every object sorted: the canonical form that is hashed.
nlohmann::json sorted(const Json& value);
// The compact text of sorted(value), written straight from the value without building the
// sorted copy; throws JsonError for a number that is not finite.
QByteArray canonicalDump(const Json& value);

} // namespace json
} // namespace velmo
