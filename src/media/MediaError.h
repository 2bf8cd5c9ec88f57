#pragma once

#include <QString>

#include <stdexcept>

namespace velmo {

// A failure of the media layer: the operation and FFmpeg's reason, for the caller to wrap in
// the sentence it shows.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& what) : std::runtime_error(what.toStdString()) {}
    // "<operation>: <FFmpeg's text for the code>".
    static MediaError fromCode(const char* operation, int code);
};

} // namespace velmo
