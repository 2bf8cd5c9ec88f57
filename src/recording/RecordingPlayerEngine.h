#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

// A Studio project as it crosses into the recording capture module: its folder and the file
// form of the project ("project.json"'s content), which may hold edits not saved yet.
struct RecordingStudioProjectText {
    QString directory;
    QByteArray json;
    // The interactions' file form (a JSON array), when they come apart: `json` then holds none.
    // An hour's take has up to 120,000 of them, most of its text, and no edit changes them, so
    // each version of a draft brings the same bytes (shared, not copied) and the module reads
    // them once.
    std::optional<QByteArray> events;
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
        // The same report, naming the item it is about: items are counted from 1 by the
        // engine's open and close calls in the order they were made (a close counts, and has
        // nothing to report). An engine that reports from threads of its own uses this when
        // it is given: an item that opens or fails at once may report before the call that
        // asked for it has returned, and only its number tells it from an older item's.
        std::function<void(quint64 item, Status, const QString& sentence, double duration)> itemStatus;
        std::function<void(const QImage& frame, double time)> frame;
        // About every tenth of a second while playing, and after seeks and pauses.
        std::function<void(double time)> time;
        std::function<void(bool playing)> playing;
        // The sound could not be played and the picture goes on without it (true), or it is
        // heard again (false).
        std::function<void(bool missing)> soundMissing;
    };

    virtual ~RecordingPlayerEngine() = default;

    // A local movie file (a take, a prepared MP4, a cloud recording fetched to disk); failing
    // to open reports `failure`.
    virtual void openMovie(const QString& path, const QString& failure) = 0;
    // The live Studio composition of a project, with the Studio preview's own sentences, shown
    // first at `seconds` (as a seek there would show it).
    virtual void openStudio(const RecordingStudioProjectText& project, double seconds) = 0;
    // Plays nothing any more.
    virtual void close() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Exactly to `seconds`; not a time or before the start goes to 0, past the end shows the
    // last picture.
    virtual void seek(double seconds) = 0;
};

} // namespace velmo
