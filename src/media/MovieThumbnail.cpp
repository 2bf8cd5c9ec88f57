#include "MovieThumbnail.h"

#include "MediaError.h"
#include "MediaJob.h"
#include "MovieReader.h"

#include <QTransform>

#include <cmath>

namespace velmo {

namespace {

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw MediaJob::Cancelled();
}

} // namespace

QImage movieThumbnail(const QString& path, qint64 time, QSize bound, bool partial, std::stop_token stop, int threads)
{
    throwIfStopped(stop);
    MovieReader reader(path, MovieReader::Media::video, 0, threads);
    throwIfStopped(stop);
    std::optional<MovieReader::VideoFrame> frame = reader.frameAt(std::max<qint64>(time, 0));
    if (frame && partial) {
        // The part must go on past the picture: one cut off there may be the damaged end of
        // the part, or an earlier picture standing in for one the part does not hold.
        throwIfStopped(stop);
        if (!reader.readVideoFrame())
            throw MediaError(QStringLiteral("read the movie: the part ends before the picture"));
    }
    if (!frame) {
        // A movie whose first picture comes later: that picture.
        reader.seek(0);
        frame = reader.readVideoFrame();
    }
    if (!frame || frame->image.isNull())
        throw MediaError(QStringLiteral("read the movie: no picture"));
    throwIfStopped(stop);

    QImage image = std::move(frame->image);
    const double aspect = reader.pixelAspect();
    if (std::abs(aspect - 1.0) > 1e-3 && std::isfinite(aspect)) {
        const int width = std::max(1, int(std::lround(image.width() * aspect)));
        image = image.scaled(width, image.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (const int degrees = reader.rotation())
        image = image.transformed(QTransform().rotate(degrees));
    if (bound.isValid() && (image.width() > bound.width() || image.height() > bound.height()))
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace velmo
