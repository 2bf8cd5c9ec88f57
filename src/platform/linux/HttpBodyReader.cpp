#include "HttpBodyReader.h"

#include <QIODevice>

#include <zlib.h>

#include <algorithm>
#include <array>

namespace velmo {

struct HttpBodyReader::Inflater {
    z_stream stream{};
    // The stream ended; more input starts another gzip member.
    bool ended = false;
};

HttpBodyReader::HttpBodyReader(qint64 limit) : m_limit(limit) {}

HttpBodyReader::~HttpBodyReader()
{
    if (m_inflater)
        inflateEnd(&m_inflater->stream);
}

void HttpBodyReader::setEncoding(const QByteArray& contentEncoding)
{
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding != "gzip" && encoding != "x-gzip" && encoding != "deflate")
        return;
    auto inflater = std::make_unique<Inflater>();
    // 15 + 32: the largest window, and the gzip or zlib header recognised by itself.
    if (inflateInit2(&inflater->stream, 15 + 32) != Z_OK) {
        m_failed = Result::unreadable;
        return;
    }
    m_inflater = std::move(inflater);
}

void HttpBodyReader::expect(qint64 length)
{
    if (!m_inflater && !m_sink && length > 0 && length <= m_limit)
        m_body.reserve(qsizetype(length));
}

HttpBodyReader::Result HttpBodyReader::readFrom(QIODevice& source)
{
    const qint64 available = source.bytesAvailable();
    if (available <= 0 || m_failed != Result::ok || m_inflater)
        return available > 0 && m_failed == Result::ok ? feed(source.read(available)) : m_failed;
    if (m_wireBytes + available > m_limit)
        return m_failed = Result::tooLarge;
    if (m_sink) {
        // A piece at a time through a small buffer: what is on its way to the file is never
        // held whole.
        std::array<char, 256 * 1024> piece;
        for (qint64 left = available; left > 0;) {
            const qint64 read = source.read(piece.data(), std::min<qint64>(left, qint64(piece.size())));
            if (read <= 0)
                break;
            left -= read;
            m_wireBytes += read;
            if (keep(piece.data(), qsizetype(read)) != Result::ok)
                return m_failed;
        }
        return Result::ok;
    }
    // Read once, into the body itself: a large answer arrives in many pieces, and copying
    // each again (and again as the body grows) is what the interface would wait for.
    const qsizetype size = m_body.size();
    const qsizetype needed = size + qsizetype(available);
    if (needed > m_body.capacity())
        m_body.reserve(std::max(needed, std::min<qsizetype>(2 * m_body.capacity(), qsizetype(m_limit))));
    m_body.resize(needed);
    const qint64 read = source.read(m_body.data() + size, available);
    m_body.resize(size + std::max<qint64>(read, 0));
    m_wireBytes += std::max<qint64>(read, 0);
    return Result::ok;
}

HttpBodyReader::Result HttpBodyReader::feed(const QByteArray& bytes)
{
    if (m_failed != Result::ok)
        return m_failed;
    m_wireBytes += bytes.size();
    if (m_wireBytes > m_limit)
        return m_failed = Result::tooLarge;
    if (!m_inflater)
        return keep(bytes.constData(), bytes.size());
    return m_failed = inflate(bytes.constData(), bytes.size());
}

HttpBodyReader::Result HttpBodyReader::keep(const char* data, qsizetype size)
{
    if (m_failed != Result::ok)
        return m_failed;
    m_kept += size;
    if (m_kept > m_limit)
        return m_failed = Result::tooLarge;
    if (!m_sink) {
        m_body.append(data, size);
        return Result::ok;
    }
    if (m_sink->write(data, size) != size)
        return m_failed = Result::unreadable;
    return Result::ok;
}

HttpBodyReader::Result HttpBodyReader::inflate(const char* data, qsizetype size)
{
    z_stream& z = m_inflater->stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    // A piece at a time, the limit checked after each: however far the input would expand,
    // no more than a piece past the limit is ever held.
    std::array<Bytef, 64 * 1024> piece;
    for (;;) {
        if (m_inflater->ended) {
            if (z.avail_in == 0)
                break;
            // Another gzip member follows the one that ended.
            if (inflateReset(&z) != Z_OK)
                return Result::unreadable;
            m_inflater->ended = false;
        }
        z.next_out = piece.data();
        z.avail_out = uInt(piece.size());
        const int status = ::inflate(&z, Z_NO_FLUSH);
        if (const Result kept = keep(reinterpret_cast<const char*>(piece.data()), qsizetype(piece.size() - z.avail_out));
            kept != Result::ok)
            return kept;
        if (status == Z_STREAM_END) {
            m_inflater->ended = true;
            continue;
        }
        // No progress without more input.
        if (status == Z_BUF_ERROR)
            break;
        if (status != Z_OK)
            return Result::unreadable;
        if (z.avail_in == 0 && z.avail_out != 0)
            break;
    }
    return Result::ok;
}

HttpBodyReader::Result HttpBodyReader::finish()
{
    if (m_failed != Result::ok)
        return m_failed;
    // A compressed body cut short never reached the end of its stream.
    if (m_inflater && !m_inflater->ended && m_wireBytes > 0)
        return m_failed = Result::unreadable;
    return Result::ok;
}

} // namespace velmo
