#pragma once

#include <QByteArray>

#include <memory>

class QIODevice;

namespace velmo {

// An answer's body as it arrives: decoded when the server compressed it (gzip, or deflate in
// its zlib wrapping), and refused as soon as either the bytes on the wire or the decoded body
// would pass the limit. Decoding here rather than in Qt keeps one bound on everything an
// answer can make Velmo hold: a small compressed answer may decode to gigabytes, and Qt's own
// decoder holds what it decoded before anyone reads it.
class HttpBodyReader {
public:
    enum class Result { ok, tooLarge, unreadable };

    explicit HttpBodyReader(qint64 limit);
    ~HttpBodyReader();
    HttpBodyReader(const HttpBodyReader&) = delete;
    HttpBodyReader& operator=(const HttpBodyReader&) = delete;

    // What Velmo asks servers for: the encodings it decodes.
    static constexpr const char* acceptedEncodings = "gzip, deflate";

    // The answer's Content-Encoding, before the first bytes; none or "identity" keeps the body
    // as it comes. An encoding Velmo did not ask for leaves the body undecoded, which no
    // client can read.
    void setEncoding(const QByteArray& contentEncoding);
    // Writes the body to `sink` as it arrives instead of keeping it; the limit counts what
    // was written. A failed write makes the body unreadable. Set before the first bytes.
    void writeTo(QIODevice* sink) { m_sink = sink; }
    // The length the answer declares, when it declares one within the limit: room is made for
    // it at once.
    void expect(qint64 length);
    // Takes in what `source` holds now. Plain bytes go straight into the body, read once.
    Result readFrom(QIODevice& source);
    // The next bytes from the wire.
    Result feed(const QByteArray& bytes);
    // At the end of the answer: a compressed body must be whole.
    Result finish();
    QByteArray takeBody() { return std::move(m_body); }

private:
    struct Inflater;

    Result inflate(const char* data, qsizetype size);
    // Adds decoded bytes to the body (or the sink).
    Result keep(const char* data, qsizetype size);

    qint64 m_limit;
    qint64 m_wireBytes = 0;
    QByteArray m_body;
    QIODevice* m_sink = nullptr;
    qint64 m_kept = 0;
    std::unique_ptr<Inflater> m_inflater;
    Result m_failed = Result::ok;
};

} // namespace velmo
