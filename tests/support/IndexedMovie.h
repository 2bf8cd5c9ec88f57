#pragma once

#include "media/MovieWriter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace velmo::test {

// A movie whose every picture shows its own index as a colour (each of red, green and blue
// carries four bits), so that which frame a player or a still shows is a pixel check. With
// `detail`, the right part of each picture moves like a screen's content (to make decoding
// cost what a real movie costs); the index colour fills the rest.
struct IndexedMovie {
    int width = 320;
    int height = 240;
    int frameRate = 30;
    double seconds = 4;
    int keyFrameInterval = 60;
    MovieWriter::Container container = MovieWriter::Container::mp4;
    double fragmentSeconds = 0;
    // A 440 Hz sine at half the full scale.
    bool sound = false;
    // With `sound`, a second sound track: a 1 kHz sine at half the full scale (a take's
    // microphone and the computer's sound).
    bool secondTone = false;
    // With `sound`, how long the sound lasts when it outlasts the pictures (seconds; 0: as
    // long as they do), as a take whose pictures stalled before its end.
    double soundSeconds = 0;
    // When the first picture starts, seconds (its index is still 0).
    double start = 0;
    // Added to every index: two movies told apart.
    int firstIndex = 0;
    bool detail = false;
    // Every picture in this colour instead (a camera's, told from the screen's).
    std::optional<QColor> colour;
};

void writeIndexedMovie(const QString& path, const IndexedMovie& movie);

// The colour that shows `index`.
QColor indexColour(int index);
// The index the colour at (x, y) of `image` shows; -1 when it shows none.
int indexAt(const QImage& image, int x, int y);
// Sampled where the index colour is whatever the detail: a quarter across, halfway down.
int frameIndex(const QImage& image);

// How much of the energy of interleaved stereo sound at 48 kHz a tone of `hertz` holds (its
// left channel, by Goertzel): about 1 for that tone alone, 0.5 for each of two equal tones,
// near 0 for one that is not there.
double toneShare(const std::vector<float>& samples, double hertz);

} // namespace velmo::test
