#pragma once

#include "RecordingPlayerEngine.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmo {

// The recordings' player as the program's views see it: a local take or prepared MP4, a cloud
// recording fetched to disk, or the live Studio composition, played by an engine of the
// recording capture module. The engine is made the first time something is opened; its
// callbacks, which come from its own threads, reach this object by queued calls. It never
// plays by itself: opening, seeking and reaching the end leave it paused. Main thread.
//
// Its operations are virtual where view tests stand in for the engine.
class RecordingPlayer : public QObject {
    Q_OBJECT
public:
    using Status = RecordingPlayerEngine::Status;
    using EngineMaker = std::function<std::unique_ptr<RecordingPlayerEngine>(RecordingPlayerEngine::Events)>;

    // `makeEngine` gives the module's engine; none (the module is missing) fails every item
    // with its own sentence.
    explicit RecordingPlayer(EngineMaker makeEngine = {}, QObject* parent = nullptr);
    // Stops and joins the engine.
    ~RecordingPlayer() override;

    virtual void openMovie(const QString& path, const QString& failure);
    // Opens at `seconds`: its first picture is the one there.
    virtual void openStudio(const RecordingStudioProjectText& project, double seconds = 0);
    // Shows nothing any more (the engine stays for the next item).
    virtual void close();
    virtual void play();
    virtual void pause();
    // Exactly to `seconds`.
    virtual void seek(double seconds);
    // Quitting: the engine's threads are stopped and joined; nothing plays any more.
    void shutdown();

    Status status() const { return m_status; }
    // The sentence of a failed item.
    const QString& error() const { return m_error; }
    double duration() const { return m_duration; }
    double currentTime() const { return m_time; }
    bool isPlaying() const { return m_playing; }
    // The sound could not be played, so the picture plays without it (until a Play hears it).
    bool isSoundMissing() const { return m_soundMissing; }
    // The line that says so, where the player is shown.
    static QString soundMissingText()
    {
        return QStringLiteral("No sound: this computer’s sound output didn’t start. Press Play to try again.");
    }
    // The newest picture; null before the first.
    const QImage& frame() const { return m_frame; }
    // Whether an engine was made (FFmpeg and Qt Multimedia are in the process then).
    bool hasEngine() const { return m_engine != nullptr; }

Q_SIGNALS:
    void statusChanged();
    // About every tenth of a second while playing, and after seeks and pauses.
    void timeChanged(double seconds);
    void frameReady(const QImage& frame);
    void playingChanged(bool playing);
    void soundMissingChanged(bool missing);

protected:
    // What the engine reports, on the main thread; view tests report through them too.
    void setStatus(Status status, const QString& sentence, double duration);
    void setTime(double seconds);
    void showFrame(const QImage& frame);
    void setPlaying(bool playing);
    void setSoundMissing(bool missing);

private:
    RecordingPlayerEngine* engine();
    // A new item (or none) replaced the engine's: its older reports of status are dropped.
    void itemReplaced();
    // A status from the engine, about `item` when the engine names it: told here while an item
    // is being opened, it is that item's own; from the engine's threads it is taken only if it
    // is still about the current item.
    void reportStatus(std::optional<quint64> item, Status status, const QString& sentence, double duration);

    EngineMaker m_makeEngine;
    std::unique_ptr<RecordingPlayerEngine> m_engine;
    Status m_status = Status::unknown;
    QString m_error;
    double m_duration = 0;
    double m_time = 0;
    bool m_playing = false;
    bool m_soundMissing = false;
    QImage m_frame;
    // The newest picture from the engine's thread, until the main thread takes it: pictures
    // that come faster than the main thread shows them are skipped, never queued up.
    std::mutex m_inboxLock;
    std::optional<std::pair<QImage, double>> m_inbox;
    // Items handed to the engine, and the newest of them whose mark has come back: a status
    // that arrives before the current item's mark was told of an item replaced since.
    quint64 m_opened = 0;
    quint64 m_reached = 0;
};

} // namespace velmo
