/*
 * Turns negative FFmpeg results into MediaError exceptions: check passes the code to fromCode,
 * which adds FFmpeg's text and keeps the code for storageFull and gaveUp to compare.
 */
#include "MediaError.h"
#include "FfmpegSupport.h"

#include <cerrno>
#include <mutex>

namespace velmo {

MediaError MediaError::fromCode(const char* operation, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return MediaError(QStringLiteral("%1: %2").arg(QLatin1String(operation), QString::fromUtf8(text)), code);
}

bool MediaError::storageFull() const
{
    return m_code == AVERROR(ENOSPC) || m_code == AVERROR(EDQUOT) || m_code == AVERROR(EFBIG);
}

bool MediaError::gaveUp() const
{
    return m_code == AVERROR_EXIT;
}

void ffmpeg::quietLibraries()
{
    // The log level is global to the process, so setting it once is enough.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int ffmpeg::check(int result, const char* operation)
{
    if (result < 0)
        throw MediaError::fromCode(operation, result);
    return result;
}

} // namespace velmo
