#pragma once

#include "JsonWriter.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmo {

// Writes compact JSON text (no spaces, members in the order written). The text gathers in a
// buffer that is handed to the sink whenever it passes the chunk size and at finish(), so a
// large value is streamed to its file without ever being held whole.
class JsonTextWriter final : public JsonWriter {
public:
    using Sink = std::function<void(const char* data, size_t size)>;

    static constexpr size_t defaultChunkSize = 1 << 20;

    explicit JsonTextWriter(Sink sink, size_t chunkSize = defaultChunkSize);

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name) override;
    void null() override;
    void boolean(bool value) override;
    void integer(qint64 value) override;
    void number(double value) override;
    void string(QStringView text) override;
    void utf8(std::string_view text) override;
    void base64(QByteArrayView bytes) override;

    // Hands what is left to the sink.
    void finish();

    // The whole text of one value, for small values and tests.
    template <class Write>
    static QByteArray text(Write write)
    {
        QByteArray out;
        JsonTextWriter writer([&](const char* data, size_t size) { out.append(data, qsizetype(size)); });
        write(static_cast<JsonWriter&>(writer));
        writer.finish();
        return out;
    }

private:
    void separate();
    void flushIfFull();
    char* reserve(size_t bytes);

    Sink m_sink;
    size_t m_chunkSize;
    // Not zeroed: pages of the chunk that a short text never reaches are never touched.
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_used = 0;
    // One entry per open container: whether a member was written, so the next needs a comma.
    std::vector<bool> m_hasMembers;
    bool m_afterKey = false;
};

} // namespace velmo
