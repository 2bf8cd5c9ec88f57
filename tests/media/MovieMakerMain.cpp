// velmo-movie-maker <path> [--kill-at <seconds>] [--silent-track]: a 10 s synthetic 320 × 240
// capture movie, optionally with a second audio track that never receives a sample.
#include "SyntheticMovie.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    velmo::test::SyntheticMovie movie;
    const qsizetype kill = args.indexOf(QStringLiteral("--kill-at"));
    if (kill > 0 && kill + 1 < args.size())
        movie.killAt = args[kill + 1].toDouble();
    if (args.contains(QStringLiteral("--silent-track")))
        movie.silentAudioTracks = 1;
    try {
        velmo::test::writeSyntheticMovie(args[1], movie);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
