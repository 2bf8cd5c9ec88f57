/*
 * Passes what the Studio session, the take, the publication and the review ask of their
 * surroundings on to a single RecordingController. The hosts keep no state of their own: questions
 * are answered from the controller's members at the moment of the call, so an answer can be out of
 * date after a wait. Errors and messages from the session, the take and the publication all end in
 * the same m_status. As each host holds a plain reference, the controller has to outlive it.
 */
#pragma once

// The hosts through which the controller's parts reach the page around them. Only the
// controller's own source includes this: the parts see their host interfaces, not these.

#include "RecordingController.h"

namespace velmo {

// The page around the Studio session, as the session reaches it.
class RecordingController::StudioHost final : public RecordingStudioSession::Host {
public:
    explicit StudioHost(RecordingController& controller) : m_controller(controller) {}
    bool isPending(const QUuid& id) const override;
    // Both conditions are needed: with an idle take but a sharing ID still set, the answer is
    // false.
    bool mayEdit() const override
    {
        return m_controller.m_take.isIdle() && !m_controller.m_publication.sharingID();
    }
    bool terminating() const override
    {
        return m_controller.m_activity.holds(RecordingActivity::Kind::terminating);
    }
    // The review opens paused: the player never plays by itself.
    void showReview(const QUuid& id) override { m_controller.m_review.previewLocal(id); }
    void pausePlayer() override { m_controller.m_player.pause(); }
    // An empty optional is passed on too, so the status decides what no text means.
    void setError(std::optional<QString> text) override { m_controller.m_status.setError(std::move(text)); }
    void setMessage(std::optional<QString> text) override { m_controller.m_status.setMessage(std::move(text)); }
    // The draft, path and callback come by value, so a coroutine implementing this keeps its own
    // copies across its waits.
    QCoro::Task<> render(std::shared_ptr<const StudioDraft> project, QString destination,
                         std::function<void(double)> progress) override;
    void resumeTerminationIfIdle() override { m_controller.resumeTerminationIfIdle(); }
    void cancelRender() override;

private:
    RecordingController& m_controller;
};

// The page and setup around the take, as the take reaches them.
class RecordingController::TakeHost final : public RecordingTake::Host {
public:
    explicit TakeHost(RecordingController& controller) : m_controller(controller) {}
    bool canStart() const override { return m_controller.canStart(); }
    void setError(std::optional<QString> text) override { m_controller.m_status.setError(std::move(text)); }
    std::optional<QString> message() const override { return m_controller.m_status.message(); }
    void setMessage(std::optional<QString> text) override { m_controller.m_status.setMessage(std::move(text)); }
    void setSetupVisible(bool visible) override { m_controller.m_setup.setSetupVisible(visible); }
    void closePreview() override { m_controller.closePreview(); }
    void releasePickedSource() override { m_controller.m_setup.releasePickedSource(); }
    void loadSources(bool requestAccess) override { m_controller.m_setup.loadSources(requestAccess); }
    bool systemPickerAvailable() const override { return m_controller.systemPickerAvailable(); }
    // Hands over the controller's own task instead of awaiting it here.
    QCoro::Task<std::optional<RecordingSource>> pickSource() override { return m_controller.pickSource(); }
    // Does not wait for the stop itself: the caller gets the shared flight and can wait on that.
    std::shared_ptr<SharedFlight<bool>> stopSetupPreview(bool closeBubble) override
    {
        return m_controller.m_setup.stopSetupPreview(closeBubble);
    }
    void resumeTerminationIfIdle() override { m_controller.resumeTerminationIfIdle(); }

private:
    RecordingController& m_controller;
};

// The page around publishing, as the publication reaches it.
class RecordingController::PublicationHost final : public RecordingPublication::Host {
public:
    explicit PublicationHost(RecordingController& controller) : m_controller(controller) {}
    // This and the two libraries below are returned by reference, so publishing works on the
    // controller's own objects and not on copies.
    RecordingAccount& account() override { return m_controller.m_account; }
    RecordingLibrary& library() override { return m_controller.m_library; }
    RecordingCloudLibrary& cloudLibrary() override { return m_controller.m_cloudLibrary; }
    bool studioRendering() const override { return m_controller.m_studio.rendering(); }
    // An open editor counts even when nothing is being rendered, which is why this is asked apart
    // from studioRendering().
    bool studioEditing() const override { return m_controller.m_studio.editingID().has_value(); }
    bool isIdle() const override { return m_controller.m_take.isIdle(); }
    // Dereferenced without a check, so m_mediaJobs must be set before publishing asks for it.
    MediaJobs& mediaJobs() override { return *m_controller.m_mediaJobs; }
    // Stays a pointer because it can be null; fetchThumbnail() in the controller tests it for that
    // before use.
    RecordingMediaServices* media() override { return m_controller.m_media; }
    void setError(std::optional<QString> text) override { m_controller.m_status.setError(std::move(text)); }
    void setMessage(std::optional<QString> text) override { m_controller.m_status.setMessage(std::move(text)); }
    void closePreview() override { m_controller.closePreview(); }
    // Does not call closePreview() first, whereas the controller's previewLocal() does so before
    // it opens a movie.
    void play(const QString& path, const QString& failure) override
    {
        m_controller.m_player.openMovie(path, failure);
    }
    QCoro::Task<> reloadCloudLibrary() override { return m_controller.loadLibrary(); }
    // Publishing here is what passes a library change on to the controller's observers.
    void libraryChanged() override { m_controller.publish(); }

private:
    RecordingController& m_controller;
};

// The page around the local review.
class RecordingController::ReviewHost final : public RecordingReview::Host {
public:
    explicit ReviewHost(RecordingController& controller) : m_controller(controller) {}
    void closePreview() override { m_controller.closePreview(); }

private:
    RecordingController& m_controller;
};

} // namespace velmo
