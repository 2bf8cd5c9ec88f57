/*
 * Moves values between JSON bytes, the Json tree and the Qt and Velmo types, throwing JsonError
 * when a value does not fit. A keyed read first looks its member up with require or find, then
 * hands it to one of the conversions such as toInt or toDate, so the rules for a type stand in one
 * place. The canonical form is reached in two ways, as a sorted tree or directly as text, and both
 * walk the value recursively. The functions share no state, so they can be called in any order.
 */
#include "Json.h"

#include "Base64.h"
#include "JsonParser.h"
#include "UuidText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace velmo::json {

Json parse(QByteArrayView bytes)
{
    Parsed parsed = parseBounded(bytes);
    if (!parsed)
        throw JsonError(parsed.error.toStdString());
    // The tree is moved out of the local result, which spares a copy of every node.
    return std::move(*parsed.value);
}

namespace {

// nlohmann writes NaN and infinities as null; a value holding one must not be written at all.
bool allNumbersFinite(const Json& value)
{
    // Only floats can be non-finite, so integers, strings and the rest pass at once; an empty
    // container passes too.
    switch (value.type()) {
    case Json::value_t::number_float: return std::isfinite(value.get<double>());
    case Json::value_t::object:
    case Json::value_t::array:
        for (const auto& member : value)
            if (!allNumbersFinite(member))
                return false;
        return true;
    default: return true;
    }
}

} // namespace

QByteArray dump(const Json& value)
{
    // The whole tree is checked before any text is made, because nlohmann reports no error for
    // such a number.
    if (!allNumbersFinite(value))
        throw JsonError("a number that is not finite cannot be written");
    try {
        const std::string text = value.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const nlohmann::json::exception& e) {
        // nlohmann throws its own type for a string that is not valid UTF-8; callers need to catch
        // only JsonError.
        throw JsonError(e.what());
    }
}

const Json& require(const Json& object, std::string_view key)
{
    if (!object.is_object())
        throw JsonError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        throw JsonError("missing key " + std::string(key));
    // The reference points into the object, so it lasts only while the object lives and the member
    // stays in place.
    return *it;
}

const Json* find(const Json& object, std::string_view key)
{
    if (!object.is_object())
        throw JsonError("expected an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into the object, as the result of require does; the caller does not own it.
    return &*it;
}

bool toBool(const Json& value)
{
    if (!value.is_boolean())
        throw JsonError("expected a Boolean");
    return value.get<bool>();
}

qint64 toInt(const Json& value)
{
    // The unsigned case comes first because is_number_integer is true for unsigned numbers as
    // well, and reading 9223372036854775808 as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw JsonError("integer out of range");
        return qint64(v);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 5.0 is an integer, 5.5 is not.
        const double v = value.get<double>();
        // The limits are -2^63, which qint64 holds, and 2^63, which it does not, hence >= below
        // but < above. The range must be tested before the cast, which is undefined outside it.
        // 9.3e18 is whole but falls through to the throw.
        if (std::isfinite(v) && std::trunc(v) == v && v >= -9.2233720368547758e18 && v < 9.2233720368547758e18)
            return qint64(v);
    }
    throw JsonError("expected an integer");
}

double toDouble(const Json& value)
{
    if (!value.is_number())
        throw JsonError("expected a number");
    // Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
    const double v = value.get<double>();
    // Only a number beyond a double's range reads as infinite; it is no usable value.
    if (!std::isfinite(v))
        throw JsonError("number out of range");
    return v;
}

QString toString(const Json& value)
{
    if (!value.is_string())
        throw JsonError("expected a string");
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QUuid toUuid(const Json& value)
{
    if (!value.is_string())
        throw JsonError("expected a UUID string");
    const auto id = parseUuid(value.get_ref<const std::string&>());
    if (!id)
        throw JsonError("malformed UUID");
    return *id;
}

QByteArray toData(const Json& value)
{
    if (!value.is_string())
        throw JsonError("expected Base64 text");
    const auto& s = value.get_ref<const std::string&>();
    // fromRawData wraps the characters without copying them; that holds because the string belongs
    // to value, which outlives the decoding.
    const auto bytes = base64Decode(QByteArray::fromRawData(s.data(), qsizetype(s.size())));
    if (!bytes)
        throw JsonError("malformed Base64");
    return *bytes;
}

Date toDate(const Json& value, DateForm form)
{
    // A number is read as seconds in either form: 1714555800 is 2024-05-01T09:30:00Z. A string
    // counts only under secondsOrIso8601; under seconds it ends at the last throw.
    if (value.is_number())
        return Date(toDouble(value));
    if (form == DateForm::secondsOrIso8601 && value.is_string()) {
        if (const auto date = Date::parseIso8601(toString(value)))
            return *date;
        throw JsonError("Invalid saved date");
    }
    throw JsonError("expected a date");
}

QStringList toStringList(const Json& value)
{
    if (!value.is_array())
        throw JsonError("expected an array");
    QStringList out;
    out.reserve(qsizetype(value.size()));
    // One element that is not a string throws and discards the whole list.
    for (const auto& e : value)
        out.append(toString(e));
    return out;
}

Json fromString(const QString& text)
{
    return Json(text.toStdString());
}

Json fromUuid(const QUuid& id)
{
    return Json(uuidText(id).toStdString());
}

Json fromData(const QByteArray& bytes)
{
    return Json(bytes.toBase64().toStdString());
}

Json fromDouble(double value)
{
    if (!std::isfinite(value))
        throw JsonError("a number that is not finite cannot be written");
    return Json(value);
}

Json fromDate(Date date)
{
    // Going through fromDouble gives dates the same check for a finite number.
    return fromDouble(date.secondsSince1970());
}

void writeUuid(JsonWriter& out, const QUuid& id)
{
    const auto text = uuidAscii(id);
    out.utf8(std::string_view(text.data(), text.size()));
}

void writeDate(JsonWriter& out, Date date)
{
    out.number(date.secondsSince1970());
}

void writeStringList(JsonWriter& out, const QStringList& list)
{
    out.beginArray();
    for (const QString& text : list)
        out.string(text);
    out.endArray();
}

// In this and the other optional reads, nullopt stands only for a missing or null key: find still
// throws when o is not an object, and the conversion throws on a wrong type.
std::optional<qint64> readOptionalInt(const Json& o, std::string_view k)
{
    const Json* v = find(o, k);
    return v ? std::optional(toInt(*v)) : std::nullopt;
}

std::optional<bool> readOptionalBool(const Json& o, std::string_view k)
{
    const Json* v = find(o, k);
    return v ? std::optional(toBool(*v)) : std::nullopt;
}

std::optional<QString> readOptionalString(const Json& o, std::string_view k)
{
    const Json* v = find(o, k);
    return v ? std::optional(toString(*v)) : std::nullopt;
}

std::optional<QUuid> readOptionalUuid(const Json& o, std::string_view k)
{
    const Json* v = find(o, k);
    return v ? std::optional(toUuid(*v)) : std::nullopt;
}

std::optional<QByteArray> readOptionalData(const Json& o, std::string_view k)
{
    const Json* v = find(o, k);
    return v ? std::optional(toData(*v)) : std::nullopt;
}

std::optional<Date> readOptionalDate(const Json& o, std::string_view k, DateForm f)
{
    const Json* v = find(o, k);
    return v ? std::optional(toDate(*v, f)) : std::nullopt;
}

nlohmann::json sorted(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        nlohmann::json out = nlohmann::json::object();
        // nlohmann::json keeps its members in a map ordered by key, so inserting them is what
        // sorts them: {"b":1,"a":2} comes out as {"a":2,"b":1}. Arrays keep their order, since it
        // is part of the value.
        for (const auto& [key, member] : value.items())
            out[key] = sorted(member);
        return out;
    }
    case Json::value_t::array: {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value)
            out.push_back(sorted(element));
        return out;
    }
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    // Kept apart from the signed case so that integers above the signed maximum keep their value.
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>();
    case Json::value_t::number_float: return value.get<double>();
    default: return nullptr;
    }
}

namespace {

// True for keys that need no escaping and can be written between quotes as they are. An empty key
// passes as well and is written as "".
bool isPlainKey(const std::string& key)
{
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

void appendCanonical(std::string& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        // Members in the byte order of their keys, as the sorted nlohmann::json keeps them.
        const Json::object_t& members = value.get_ref<const Json::object_t&>();
        // Sorting pointers leaves the value untouched and copies no member; they stay valid
        // because nothing changes the object meanwhile.
        std::vector<const Json::object_t::value_type*> order;
        order.reserve(members.size());
        for (const auto& member : members)
            order.push_back(&member);
        // std::string compares bytes as unsigned, so "B" comes before "a" and "a10" before "a2".
        // This order must match that of sorted, or the two canonical forms would differ.
        std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        out += '{';
        bool first = true;
        for (const auto* member : order) {
            if (!first)
                out += ',';
            first = false;
            if (isPlainKey(member->first)) {
                out += '"';
                out += member->first;
                out += '"';
            } else {
                // Other keys get their quotes and escapes from nlohmann, so a quote inside a key
                // becomes \".
                out += Json(member->first).dump();
            }
            out += ':';
            // The call depth follows the nesting of the value.
            appendCanonical(out, member->second);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out += ',';
            first = false;
            appendCanonical(out, element);
        }
        out += ']';
        return;
    }
    case Json::value_t::number_float:
        // Checked at each float as it is reached, since dump would write null here and the hashed
        // text would then stand for another value.
        if (!std::isfinite(value.get<double>()))
            throw JsonError("a number that is not finite cannot be written");
        out += value.dump();
        return;
    default: out += value.dump(); return;
    }
}

} // namespace

QByteArray canonicalDump(const Json& value)
{
    // Text is gathered here and returned only once complete; a throw midway discards it. The
    // JsonError for a non-finite number is no nlohmann exception and passes the catch unchanged.
    std::string out;
    try {
        appendCanonical(out, value);
    } catch (const nlohmann::json::exception& e) {
        throw JsonError(e.what());
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace velmo::json
