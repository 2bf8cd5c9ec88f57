#pragma once

#include "common/Json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Google's records leave out what they do not have: a missing key and a null both read as
// absent, and an absent field is not written at all.
namespace velmo::google_json {

// Reads a body Google sent, or a calendar file, as one strict JSON value within the bounded
// reader's limits (nesting too deep to walk is refused while reading); every such read goes
// through here. Throws JsonError.
inline Json parse(const QByteArray& bytes)
{
    return json::parse(bytes);
}

inline void writeOptional(Json& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object[key] = json::fromString(*value);
}

inline void writeOptional(Json& object, const char* key, const std::optional<bool>& value)
{
    if (value)
        object[key] = *value;
}

inline void writeOptional(Json& object, const char* key, const std::optional<qint64>& value)
{
    if (value)
        object[key] = *value;
}

template <class T>
void writeOptional(Json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = toJson(*value);
}

template <class T>
void writeOptional(Json& object, const char* key, const std::optional<std::vector<T>>& values)
{
    if (values)
        object[key] = json::writeArray(*values, [](const T& v) { return toJson(v); });
}

inline void writeOptional(Json& object, const char* key, const std::optional<QStringList>& values)
{
    if (!values)
        return;
    Json array = Json::array();
    for (const QString& value : *values)
        array.push_back(json::fromString(value));
    object[key] = std::move(array);
}

// An optional nested record or array of records, read strictly when present.
template <class T, class Read>
std::optional<T> readOptional(const Json& object, std::string_view key, Read read)
{
    const Json* value = json::find(object, key);
    if (!value)
        return std::nullopt;
    return read(*value);
}

template <class T, class Read>
std::optional<std::vector<T>> readOptionalArray(const Json& object, std::string_view key, Read read)
{
    const Json* value = json::find(object, key);
    if (!value)
        return std::nullopt;
    return json::readArray<T>(*value, read);
}

} // namespace velmo::google_json
