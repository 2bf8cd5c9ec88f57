#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <string_view>

namespace velmo {

// Receives a JSON value as a sequence of events: the records write themselves through it,
// either into a tree (JsonTreeBuilder) or straight into a file's bytes (JsonTextWriter), so a
// record's layout is written down once.
class JsonWriter {
public:
    virtual ~JsonWriter() = default;

    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // The name of the next member of the current object.
    virtual void key(std::string_view name) = 0;

    virtual void null() = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(qint64 value) = 0;
    // Throws JsonError when the value is not finite: JSON has no such numbers, and writing
    // one as null would turn a bad value into a silently different one.
    virtual void number(double value) = 0;
    // Text held as UTF-16; a lone surrogate is written as U+FFFD.
    virtual void string(QStringView text) = 0;
    // Text that is already valid UTF-8.
    virtual void utf8(std::string_view text) = 0;
    // Bytes as a Base64 string.
    virtual void base64(QByteArrayView bytes) = 0;
};

} // namespace velmo
