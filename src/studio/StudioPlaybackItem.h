#pragma once

#include "RecordingStudioProject.h"
#include "RecordingStudioVideoCompositor.h"
#include "RecordingStudioYuvComposer.h"
#include "media/MovieReaderCache.h"
#include "media/PlayerItem.h"
#include "media/SoundMix.h"

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace velmo {

class MovieReader;

// The live Studio composition of a project, as the player plays it: D is the screen movie's own
// length; the pictures come on a 1/30 s grid at the project's size, each drawn by the Studio
// compositor from the screen's and the camera's frames at or before its time (the camera placed
// at its own start within 0 to D, none when it lies wholly outside); the sound is every sound
// track of the screen movie mixed at volume 1.0, cut to 0 to D. Nothing is written.
//
// Making it throws PlayerItemError with the Studio preview's sentences (or the project's own
// when it is not valid). Reading throws when a frame cannot be composed: playing ends there.
class StudioPlaybackItem final : public PlayerItem {
public:
    static QString screenSentence() { return QStringLiteral("The Studio preview needs a complete screen recording."); }
    static QString cameraSentence() { return QStringLiteral("The saved camera track couldn’t open for preview."); }
    static QString audioSentence() { return QStringLiteral("The saved audio track couldn’t open for preview."); }
    // The grid: 30 pictures a second.
    static constexpr int frameRate = 30;
    static constexpr int screenTrack = 1;
    static constexpr int cameraTrack = 2;

    // `readers`, when given, keeps the source movies open from one item to the next (an edit
    // makes a new item of the same movies, whose headers are then not read again); it
    // outlives the item.
    explicit StudioPlaybackItem(RecordingStudioProject project, int decoderThreads = 1,
                                MovieReaderCache* readers = nullptr);
    // Cancels what the compositor has queued for it.
    ~StudioPlaybackItem() override;

    qint64 duration() const override { return m_duration; }
    bool hasAudio() const override { return bool(m_audio); }
    bool hasCamera() const { return m_camera != nullptr; }
    std::optional<MovieReader::VideoFrame> seek(qint64 time) override;
    std::optional<MovieReader::VideoFrame> nextVideo() override;
    // Late grid pictures are not composed; their source frames are still read on the way.
    qint64 skipVideoTo(qint64 time) override;
    // A fifteenth of a second: composing a picture takes a while.
    qint64 catchUpLead() const override { return mediaTimescale / 15; }
    std::optional<MovieReader::AudioChunk> nextAudio() override;
    void cancel() override;

    // Whether the screen's pictures are composed in their decoded colour (a screen take at
    // the project's own size) rather than drawn as images.
    bool composesInYuv() const { return m_inYuv; }
    // The renderers a compositor of the item built (one per item, whatever the seeks).
    int renderersBuilt() const;

    // The reader of a source movie's pictures, as the item and the Studio's stills take it
    // from `readers` (one of its own without). Throws MediaError.
    static MovieReaderCache::Lease sourcePictures(MovieReaderCache* readers, const QString& path, int decoderThreads);

private:
    // The frames of one source around the grid's time: the one shown and the next.
    struct Source {
        MovieReaderCache::Lease reader;
        std::optional<MovieReader::VideoFrame> current;
        std::optional<MovieReader::VideoFrame> next;
        // Where its pictures lie in the composition.
        qint64 start = 0;
        qint64 end = 0;
        void seek(qint64 time);
        void advance(qint64 time);
    };

    // A grid picture asked of the compositor: the next one is decoded while it is composed.
    struct Composing {
        qint64 index = 0;
        std::future<RecordingStudioVideoCompositor::Result> result;
    };

    // What one compositor composes the screen's pictures with when they come as 4:2:0 in
    // BT.709 limited range at the project's size (a screen take's): the export's composer,
    // drawing in the source's own colour, and one conversion to BGRA of the finished picture
    // into images reused once let go. Touched only on its compositor's thread.
    struct Lane {
        // Half the player's queue, the picture shown and the one being drawn.
        static constexpr size_t imagesKept = 6;
        const RecordingStudioProjectRenderer* renderer = nullptr;
        std::unique_ptr<RecordingStudioYuvComposer> composer;
        std::unique_ptr<RecordingStudioYuvComposer::Picture> picture;
        std::vector<QImage> images;
        PictureForShowing showing;
        QImage draw(RecordingStudioProjectRenderer& renderer, const MovieReader::VideoFrame& screen,
                    const std::optional<QImage>& camera, double time);
    };

    qint64 gridTime(qint64 index) const;
    Composing startComposing(qint64 index);
    MovieReader::VideoFrame finish(Composing composing);

    std::shared_ptr<const RecordingStudioVideoInstruction> m_instruction;
    qint64 m_duration = 0;
    Source m_screen;
    std::unique_ptr<Source> m_camera;
    std::unique_ptr<SoundMix> m_audio;
    qint64 m_index = 0;
    std::optional<Composing> m_ahead;
    void cancelComposing();
    // The screen's pictures are read as they were decoded and composed in YUV.
    bool m_inYuv = false;
    // Declared before the compositors: their threads end before the lanes go.
    Lane m_lanes[2];
    // A picture takes a compositor longer to draw than a thirtieth of a second on a processor
    // that also decodes: two draw in turn, each with its own renderer.
    RecordingStudioVideoCompositor m_compositors[2];
};

} // namespace velmo
