/*
 * Opens a movie once and lets FFmpeg read it through callbacks on that descriptor. attach hooks
 * readPacket and seekTo into a format, and the two share m_position, the offset of FFmpeg's next
 * read. readAt takes its own offset and leaves m_position alone, so direct reads can be mixed with
 * FFmpeg's. The callbacks return failures as codes, since an exception must not pass through
 * FFmpeg's C code.
 */
#include "MovieFileInput.h"

#include "FfmpegSupport.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

namespace {

// FFmpeg's own file reading uses 32 KiB; a movie is read in stretches of this much.
constexpr int ioBufferBytes = 64 * 1024;

} // namespace

// The code is ELOOP whatever was found, a FIFO as much as a link.
UnsafeMovieFile::UnsafeMovieFile(const UnsafeFileError& found)
    : MediaError(QString::fromUtf8(found.what()), AVERROR(ELOOP)), m_path(found.path())
{
}

MovieFileInput::MovieFileInput(const QString& path, const QString& beneath) : m_path(path)
{
    try {
        m_file = FileSystem::openRegularFile(path, FileSystem::Links::refuse, beneath);
    } catch (const UnsafeFileError& found) {
        throw UnsafeMovieFile(found);
    } catch (const FileError& failure) {
        // As FFmpeg would have said it, with the system's code for the callers that look.
        throw MediaError::fromCode("open the movie", failure.code() ? AVERROR(failure.code()) : AVERROR(EIO));
    }
}

MovieFileInput::~MovieFileInput()
{
    if (m_io) {
        // Freed through the context, because FFmpeg may have replaced the buffer attach allocated,
        // and first, because freeing the context does not free it.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

qint64 MovieFileInput::size() const
{
    struct stat st;
    if (::fstat(m_file.get(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

qint64 MovieFileInput::readAt(qint64 offset, char* buffer, qint64 capacity) const
{
    qint64 filled = 0;
    // One pread may give less than asked, so it repeats until the buffer is full or the file ends:
    // 100 bytes asked at offset 950 of a 1000-byte file give 50, then 0, and 50 is returned.
    while (filled < capacity) {
        const ssize_t n = ::pread(m_file.get(), buffer + filled, size_t(capacity - filled), off_t(offset + filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw MediaError::fromCode("read the movie", AVERROR(errno));
        }
        if (n == 0)
            break;
        filled += n;
    }
    return filled;
}

QByteArray MovieFileInput::readAt(qint64 offset, qint64 length) const
{
    // A negative length reads nothing. The bytes start uninitialised, so the array must be cut to
    // what was read.
    QByteArray bytes(qsizetype(std::max<qint64>(length, 0)), Qt::Uninitialized);
    bytes.truncate(qsizetype(readAt(offset, bytes.data(), bytes.size())));
    return bytes;
}

void MovieFileInput::attach(AVFormatContext* format)
{
    if (!m_io) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
        if (!buffer)
            throw MediaError(QStringLiteral("out of memory"));
        m_io = avio_alloc_context(buffer, ioBufferBytes, 0, this, &MovieFileInput::readPacket, nullptr,
                                  &MovieFileInput::seekTo);
        if (!m_io) {
            // The context takes over the buffer only once it exists.
            av_free(buffer);
            throw MediaError(QStringLiteral("out of memory"));
        }
    }
    format->pb = m_io;
    // Keeps avformat_close_input from closing m_io, which this object frees.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Points into the format, so a callback set after attaching is seen too.
    m_interrupt = &format->interrupt_callback;
}

int MovieFileInput::readPacket(void* self, unsigned char* buffer, int capacity)
{
    auto* input = static_cast<MovieFileInput*>(self);
    if (input->m_interrupt && input->m_interrupt->callback && input->m_interrupt->callback(input->m_interrupt->opaque))
        return AVERROR_EXIT;
    for (;;) {
        const ssize_t n = ::pread(input->m_file.get(), buffer, size_t(capacity), off_t(input->m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        if (n == 0)
            return AVERROR_EOF;
        input->m_position += n;
        return int(n);
    }
}

int64_t MovieFileInput::seekTo(void* self, int64_t offset, int whence)
{
    auto* input = static_cast<MovieFileInput*>(self);
    // A flag that may be combined with whence; left in, no case below would match.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        const qint64 size = input->size();
        return size < 0 ? AVERROR(EIO) : size;
    }
    qint64 target = 0;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = input->m_position + offset; break;
    case SEEK_END: {
        const qint64 size = input->size();
        if (size < 0)
            return AVERROR(EIO);
        target = size + offset;
        break;
    }
    default: return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    // A target past the end is accepted; the next read there reports the end of the file.
    input->m_position = target;
    return target;
}

} // namespace velmo
