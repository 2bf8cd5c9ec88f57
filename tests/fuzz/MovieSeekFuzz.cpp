// Opens small corrupt movies as the player does (MP4 and QuickTime, fragmented or not) and seeks
// in them: to times the input chooses, then on to the frames after. Besides not crashing or
// running out of bounds, a picture handed out has the stream's size.
#include "media/MediaError.h"
#include "media/MoviePlayerItem.h"
#include "media/MovieReader.h"

#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstring>

using namespace velmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose the seeks; the rest is the file.
    std::uint32_t choice = 0;
    std::memcpy(&choice, data, 4);
    static const QString path = QStringLiteral("/tmp/velmo-movie-seek-fuzz-%1.mov").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 4), qint64(size - 4));
    }
    try {
        MovieReader reader(path, MovieReader::Media::video, QString(), MoviePlayerItem::localOnly());
        const QSize size = reader.size();
        (void)reader.playableVideoEnd();
        const qint64 times[] = {qint64(choice % 600000) * 20, 0, -5, qint64(choice) * 1000, 1LL << 60};
        for (const qint64 time : times) {
            if (const std::optional<MovieReader::VideoFrame> frame = reader.frameAt(time)) {
                if (frame->image.size() != size)
                    __builtin_trap();
            }
            for (int i = 0; i < 3; ++i)
                if (!reader.readVideoFrame())
                    break;
        }
    } catch (const MediaError&) {}
    try {
        MoviePlayerItem item(path);
        (void)item.seek(qint64(choice % 1000) * 600);
        (void)item.nextVideo();
        (void)item.nextAudio();
    } catch (const MediaError&) {}
    return 0;
}
