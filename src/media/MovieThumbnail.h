#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <stop_token>

namespace velmo {

// The still a card shows of a movie: the picture shown at `time` (media timescale; the first
// picture when the movie starts later), turned as its track says, with its pixels made square,
// and scaled down (never up) to fit `bound` keeping its shape. With `partial` the file is only
// the start of the movie (its index first, as share-ready MP4s are written): a picture the
// part does not reach fails rather than an earlier one being taken for it.
//
// Throws MediaError when no such picture can be read; MediaJob::Cancelled once `stop` is
// requested (checked between its steps).
QImage movieThumbnail(const QString& path, qint64 time, QSize bound, bool partial, std::stop_token stop,
                      int threads = 1);

} // namespace velmo
