#pragma once

#include "media/MovieReaderCache.h"
#include "recording/RecordingMediaServices.h"

#include <memory>

namespace velmo {

// The media services as the recording capture module gives them, on the media layer's movie
// reader and writer. Each call turns what the layer throws into its outcome, so nothing is
// thrown out of the module.
class MovieMediaServices final : public RecordingMediaServices {
public:
    explicit MovieMediaServices(int codecThreads);

    MediaOutcome<RecordingMovieProbe> probeMovie(const QString& path, std::stop_token stop) override;
    MediaOutcome<double> makeMP4(const QString& source, const QString& destination, bool requirePostProcessing,
                                 std::stop_token stop, const MediaProgress& progress) override;
    MediaOutcome<void> exportStudioProject(const QByteArray& project, const QString& projectDirectory,
                                           const QString& destination, std::stop_token stop,
                                           const MediaProgress& progress) override;

    // ---- The player and the Studio's stills (MovieMediaServicesPlayer.cpp)
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events events) override;
    MediaOutcome<QImage> studioStill(const RecordingStudioProjectText& project, double seconds,
                                     std::stop_token stop) override;
    MediaOutcome<QImage> thumbnail(const QString& path, double seconds, QSize bound, bool partial,
                                   std::stop_token stop) override;

    // The encoder and decoder threads each call may use.
    int codecThreads() const { return m_codecThreads; }

private:
    int m_codecThreads;
    // The Studio's source movies kept open between the preview's items and stills (shared with
    // the players, which may outlive these services): the screen's and the camera's pictures,
    // a still's, and each sound track of the screen (a take has the computer's and the
    // microphone's).
    std::shared_ptr<MovieReaderCache> m_studioReaders = std::make_shared<MovieReaderCache>(6);
};

} // namespace velmo
