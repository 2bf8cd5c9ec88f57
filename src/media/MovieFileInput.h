#pragma once

#include "MediaError.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

struct AVFormatContext;
struct AVIOContext;
struct AVIOInterruptCB;

namespace velmo {

// A movie Velmo opened that is not a regular file of its own: a link (to anywhere), a FIFO,
// a device, a socket or a folder stands under the movie's name. Its text is the sentence to
// show (no path, no system words); path() says where it stands.
class UnsafeMovieFile : public MediaError {
public:
    explicit UnsafeMovieFile(const UnsafeFileError& found);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// A movie file handed to FFmpeg as a file already open, never by its name: FFmpeg would
// follow a link put in the movie's place and wait for ever on a FIFO. The file is opened as
// FileSystem::openRegularFile opens it, and FFmpeg reads it through this object's own I/O,
// which also stops reading once the format's interrupt callback asks (a probe out of time).
// Must outlive the format context it is attached to.
class MovieFileInput {
public:
    // Opens `path`; with `beneath`, no folder below that one on the way may be a link.
    // UnsafeMovieFile when no regular file stands there; MediaError for another failure.
    explicit MovieFileInput(const QString& path, const QString& beneath = {});
    ~MovieFileInput();
    MovieFileInput(const MovieFileInput&) = delete;
    MovieFileInput& operator=(const MovieFileInput&) = delete;

    // The open file, for reading at offsets (pread) beside FFmpeg.
    int descriptor() const { return m_file.get(); }
    // The file's size now (it may still grow while a take is written).
    qint64 size() const;
    // Up to `capacity` bytes from `offset`; fewer at the end. MediaError for a failed read.
    qint64 readAt(qint64 offset, char* buffer, qint64 capacity) const;
    QByteArray readAt(qint64 offset, qint64 length) const;

    // Makes `format` (allocated, not yet opened) read this file: pass it to
    // avformat_open_input with no URL. The input must outlive the format.
    void attach(AVFormatContext* format);

private:
    static int readPacket(void* self, unsigned char* buffer, int capacity);
    static int64_t seekTo(void* self, int64_t offset, int whence);

    FileDescriptor m_file;
    QString m_path;
    AVIOContext* m_io = nullptr;
    const AVIOInterruptCB* m_interrupt = nullptr;
    qint64 m_position = 0;
};

} // namespace velmo
