#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace velmo {

// A Studio project as it crosses into the recording capture module: its folder and the file
// form of the project ("project.json"'s content), which may hold edits not saved yet.
struct RecordingStudioProjectText {
    QString directory;
    QByteArray json;
};

// The player as the recording capture module gives it: plain calls in, plain callbacks out.
// Its callbacks come from the player's own threads (`RecordingPlayer` turns them into queued
// calls); destroying the engine stops and joins those threads, after which none comes.
// Times are seconds.
class RecordingPlayerEngine {
public:
    enum class Status { unknown, ready, failed };

    struct Events {
        std::function<void(Status, const QString& sentence, double duration)> status;
        std::function<void(const QImage& frame, double time)> frame;
        // About every tenth of a second while playing, and after seeks and pauses.
        std::function<void(double time)> time;
        std::function<void(bool playing)> playing;
    };

    virtual ~RecordingPlayerEngine() = default;

    // A local movie file (a take, a prepared MP4, a cloud recording fetched to disk); failing
    // to open reports `failure`.
    virtual void openMovie(const QString& path, const QString& failure) = 0;
    // The live Studio composition of a project, with the Studio preview's own sentences.
    virtual void openStudio(const RecordingStudioProjectText& project) = 0;
    // Plays nothing any more.
    virtual void close() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Exactly to `seconds`; not a time or before the start goes to 0, past the end shows the
    // last picture.
    virtual void seek(double seconds) = 0;
};

} // namespace velmo
