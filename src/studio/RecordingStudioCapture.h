#pragma once

#include "RecordingStudioProject.h"
#include "recording/capture/CaptureBuffers.h"
#include "recording/capture/RecordingStudioCursorSnapshot.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmo {

class CaptureQueue;
class FileSystem;

// Everything that lets the Studio re-render a take with other effects, kept beside its capture
// movie while it records: the editable source movies ("screen.mov" with the take's audio,
// "camera.mov" with the camera of a screen take), the interaction journal "events.jsonl" (one
// event per line, appended as they happen), the cursor images and "project.json", rewritten at
// every checkpoint (each 5 s of take time) and completed at the end. A take that never ends
// leaves an incomplete project and its journal, from which loading rebuilds the events.
//
// Used from the take's writer thread only. Every failure is thrown: RecordingError with its
// sentence, MediaError where the movie writer gives its own reason, FileError for the files.
// While the take records, the cursor images and checkpoints stand whole under their names at
// once (a killed Velmo leaves them) but reach the disk on a thread of their own: a disk busy
// with other work can take seconds to flush, and the writer composes the take's pictures
// meanwhile. A failed flush is thrown by the next call.
class RecordingStudioCapture {
public:
    struct Options {
        int width = 0; // the captured frame, pixels
        int height = 0;
        bool cameraOnly = false;
        bool cursorEmbedded = false;
        bool studio = true; // the Studio frame around the picture
        bool autoZoom = true;
        bool microphone = false; // the main source gets a microphone track
        bool systemAudio = false; // and one of system audio, after it
        bool smoothCursor = true;
        double cursorScale = 1.5;
        // The main source's movie is written by the capture movie's writer, as a copy of the
        // capture movie (the same pictures and sound, encoded once): this capture then only
        // keeps the time of its frames, and leaves its sound alone.
        bool sourceWrittenWithCapture = false;
    };

    static constexpr qsizetype largestEventCount = 120000;
    static constexpr qsizetype largestCursorCount = 256;
    static constexpr double checkpointInterval = 5;

    // Creates the project folder beside the capture movie, its "project.json" and an empty
    // journal. Fails when the folder exists already, changing nothing.
    RecordingStudioCapture(const QString& capturePath, const Options& options, FileSystem& files);
    ~RecordingStudioCapture(); // closes the journal
    RecordingStudioCapture(const RecordingStudioCapture&) = delete;
    RecordingStudioCapture& operator=(const RecordingStudioCapture&) = delete;

    // Stores a cursor shape once as "cursor-<id>.png" and gives its identifier.
    QString storeCursor(const RecordingStudioCursorSnapshot& snapshot);
    // Appends one event to the journal.
    void record(const RecordingStudioEvent& event);
    // One frame of the main source (the screen, or the camera of a camera-only take) and the
    // camera of a screen take, at `time` (take time, media timescale). A frame not later than
    // the previous one is dropped.
    void append(const QImage& screen, const std::optional<QImage>& camera, qint64 time);
    // Sound for the main source's microphone track, or its system-audio track, at take time.
    // Each track runs gapless from the take's start: silence fills what comes before the first
    // sound and any gap, an overlap is dropped. Sound before the first frame, or for a track
    // not asked for, is dropped.
    void appendAudio(const CaptureAudio& audio, bool microphone);
    // The camera bubble's corner ("top-left", …) for the project's style; saved with the next
    // checkpoint and at the end.
    void setCameraCorner(const QString& corner) { m_project.style.cameraCorner = corner; }
    // Completes the movies and the project (duration, events, zoom plan, completion) and removes
    // the journal. The last call.
    void finish(double duration);

    // Where the main source's movie goes ("screen.mov" in the project folder), and whether the
    // capture movie's writer writes it.
    QString sourcePath() const;
    bool writesSourceWithCapture() const { return m_sourceWrittenWithCapture; }
    const RecordingStudioProject& project() const { return m_project; }
    const std::vector<RecordingStudioEvent>& events() const { return m_events; }
    QString journalPath() const { return m_journalPath; }

private:
    class RawTrack;

    void checkpoint(double seconds);
    void closeJournal();
    // Flushes the files (and the journal, when asked) to the disk on the flushing thread.
    void flushLater(QStringList paths, bool journal);
    // Waits for the flushes under way; throws the first that failed.
    void finishFlushing();
    void throwFailedFlush();

    struct Flushing {
        std::mutex lock;
        std::exception_ptr failure;
        std::atomic<bool> failed = false;
        std::atomic<bool> checkpointPending = false;
    };

    FileSystem& m_files;
    RecordingStudioProject m_project;
    std::unique_ptr<RawTrack> m_source;
    std::unique_ptr<RawTrack> m_camera;
    bool m_microphone = false;
    bool m_systemAudio = false;
    bool m_sourceWrittenWithCapture = false;
    bool m_sourceFrames = false;
    int m_journal = -1;
    qint64 m_journalSize = 0;
    QString m_journalPath;
    std::vector<RecordingStudioEvent> m_events;
    double m_lastCheckpoint = 0;
    std::shared_ptr<Flushing> m_flushing = std::make_shared<Flushing>();
    // Last, so that it is gone (its flushes done) before the journal closes.
    std::unique_ptr<CaptureQueue> m_flusher;
};

} // namespace velmo
