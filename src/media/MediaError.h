#pragma once

#include <QString>

#include <stdexcept>

namespace velmo {

// A failure of the media layer: the operation and FFmpeg's reason, for the caller to wrap in
// the sentence it shows.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& what, int code = 0) : std::runtime_error(what.toStdString()), m_code(code) {}
    // "<operation>: <FFmpeg's text for the code>".
    static MediaError fromCode(const char* operation, int code);

    // FFmpeg's code (a negative errno for the system's failures), 0 when there is none.
    int code() const { return m_code; }
    // Whether the file could not grow: the disk or the user's quota is full, or the file
    // reached the largest size allowed.
    bool storageFull() const;
    // Whether reading gave up because it ran out of the time it may spend.
    bool gaveUp() const;

private:
    int m_code = 0;
};

} // namespace velmo
