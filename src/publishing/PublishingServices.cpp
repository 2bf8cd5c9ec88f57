#include "PublishingServices.h"

#include "RecordingMP4Preparation.h"

#include "common/AsyncOutcome.h"
#include "recording/RecordingController.h"
#include "recording/RecordingError.h"

#include <QPointer>

namespace velmo {

namespace {

// Publishing until the cloud's side arrives: a kept take is prepared at once, so that it is
// left as the share-ready MP4.
class LocalPublisher final : public RecordingPublishing {
public:
    void attach(RecordingController& controller) override { m_controller = &controller; }

    QCoro::Task<> uploadToPortal(QUuid id) override
    {
        const QPointer<RecordingController> controller = m_controller;
        if (!controller)
            co_return;
        const Outcome<void> prepared = co_await awaitOutcome(prepareMP4(id));
        if (prepared || !controller)
            co_return;
        // A cancelled preparation (a quit, the take deleted) says nothing; the capture stays.
        try {
            std::rethrow_exception(prepared.error());
        } catch (const RecordingError& error) {
            controller->setError(error.errorDescription());
        } catch (const std::exception& error) {
            controller->setError(QString::fromUtf8(error.what()));
        } catch (...) {}
    }

    QCoro::Task<> prepareMP4(QUuid id) override
    {
        if (m_controller)
            co_await RecordingMP4Preparation::run(*m_controller, id);
    }

private:
    QPointer<RecordingController> m_controller;
};

} // namespace

PublishingServices PublishingServices::make()
{
    return {.cloudService = nullptr, .publisher = std::make_shared<LocalPublisher>()};
}

} // namespace velmo
