#pragma once

#include "RecordingStudioCapture.h"
#include "recording/capture/RecordingTakeJournal.h"

namespace velmo {

class FileSystem;

// The take writer's journal kept as a Studio project: hands the raw sources, the interaction
// events and the cursor images to a RecordingStudioCapture. Its failures, whatever their kind,
// reach the writer as RecordingError with their own text.
class RecordingStudioTakeJournal final : public RecordingTakeJournal {
public:
    // Creates the project folder beside the take's capture movie.
    RecordingStudioTakeJournal(const Take& take, FileSystem& files);

    // What the feature hands the capture engine.
    static RecordingTakeJournalFactory factory(FileSystem& files);
    static RecordingStudioEvent studioEvent(const Event& event);

    std::optional<QString> sourceMovieCopy() const override;
    void appendFrame(const CaptureFrame& source, const std::optional<CaptureFrame>& camera, qint64 time) override;
    void appendAudio(const CaptureAudio& sound, bool microphone) override;
    void record(const Event& event) override;
    QString storeCursor(const CaptureCursor& cursor) override;
    void setCameraCorner(const QString& corner) override;
    void finish(double duration) override;

    const RecordingStudioCapture& capture() const { return *m_capture; }

private:
    std::unique_ptr<RecordingStudioCapture> m_capture;
};

} // namespace velmo
