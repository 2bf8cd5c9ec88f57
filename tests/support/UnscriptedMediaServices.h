/*
 * Answers each media call with a failure at once, without looking at the arguments or the stop
 * token. The calls that return an outcome carry the sentence "not scripted", so a test that
 * reaches a call it did not expect sees that text in the result instead of an exception.
 * makePlayer does succeed: it returns an engine that keeps the caller's event callbacks and uses
 * them only to report failed opens.
 */
#pragma once

#include "recording/RecordingMediaServices.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace velmo::test {

// Media services whose every call fails with "not scripted": a fake overrides the calls its
// test is about and leaves the rest to this.
struct UnscriptedMediaServices : RecordingMediaServices {
    MediaOutcome<RecordingMovieProbe> probeMovie(const QString&, std::stop_token) override
    {
        return MediaOutcome<RecordingMovieProbe>::failure(QStringLiteral("not scripted"));
    }
    MediaOutcome<double> makeMP4(const QString&, const QString&, bool, std::stop_token, const MediaProgress&) override
    {
        return MediaOutcome<double>::failure(QStringLiteral("not scripted"));
    }
    MediaOutcome<void> exportStudioProject(const QByteArray&, const QString&, const QString&, std::stop_token,
                                           const MediaProgress&) override
    {
        return MediaOutcome<void>::failure(QStringLiteral("not scripted"));
    }
    // A player that plays nothing: every open reports the caller's failure.
    std::unique_ptr<RecordingPlayerEngine> makePlayer(RecordingPlayerEngine::Events events) override
    {
        struct Silent final : RecordingPlayerEngine {
            explicit Silent(Events given) : events(std::move(given)) {}
            void openMovie(const QString&, const QString& failure) override { fail(failure); }
            // A studio project comes without a failure sentence of its own, so the fixed text is
            // reported here, while openMovie passes on the one its caller supplied.
            void openStudio(const RecordingStudioProjectText&, double) override { fail(QStringLiteral("not scripted")); }
            void close() override {}
            void play() override {}
            void pause() override {}
            void seek(double) override {}
            void fail(const QString& sentence)
            {
                // The report is made inside the open call, so a status handler is entered before
                // openMovie or openStudio returns. With no handler set, a failed open goes
                // unreported.
                if (events.status)
                    events.status(Status::failed, sentence, 0);
            }
            Events events;
        };
        return std::make_unique<Silent>(std::move(events));
    }
    MediaOutcome<QImage> studioStill(const RecordingStudioProjectText&, double, std::stop_token) override
    {
        return MediaOutcome<QImage>::failure(QStringLiteral("not scripted"));
    }
    MediaOutcome<QImage> thumbnail(const QString&, double, QSize, bool, std::stop_token) override
    {
        return MediaOutcome<QImage>::failure(QStringLiteral("not scripted"));
    }
};

} // namespace velmo::test
