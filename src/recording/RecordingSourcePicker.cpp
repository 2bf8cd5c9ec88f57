/*
 * Turns the callbacks of a process-wide content picker into one awaitable result. select()
 * reserves the picker, swaps in its own settings and waits on a flight; observer callbacks are
 * queued to the main thread, where receive() settles that flight. After a successful choice the
 * picker stays reserved until finish(), which restores it and ends a wait still pending.
 */
#include "RecordingSourcePicker.h"

#include "common/SharedFlight.h"
#include "recording/RecordingError.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmo {

RecordingSourcePicker::RecordingSourcePicker(SharedContentPicker& picker, QString applicationID, QObject* parent)
    : QObject(parent)
    , m_picker(picker)
    , m_applicationID(std::move(applicationID))
{}

RecordingSourcePicker::~RecordingSourcePicker()
{
    // A wrapper that goes without finishing must not leave the shared picker reserved or its
    // observer dangling.
    finish();
}

template <class Work>
void RecordingSourcePicker::onMainThread(Work work)
{
    // Queued even when the caller is already on the main thread, so receive() never runs inside
    // the picker's own callback. The QPointer turns the work into nothing if this object is gone
    // by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<RecordingSourcePicker>(this), work = std::move(work)] {
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

QCoro::Task<RecordingContentFilter> RecordingSourcePicker::select()
{
    if (m_state == State::finished)
        throw RecordingPickCancelled();
    if (m_state == State::choosing || m_state == State::selected)
        throw RecordingPickerError(RecordingPickerError::Code::alreadyUsed);
    // Checked before anything is changed: a refusal here leaves the state idle, so the same
    // wrapper may try again later.
    if (m_picker.owner && m_picker.owner != this)
        throw RecordingPickerError(RecordingPickerError::Code::inUse);

    auto flight = std::make_shared<SharedFlight<RecordingContentFilter>>();
    m_continuation = flight;
    m_state = State::choosing;
    m_picker.owner = this;
    // Both settings must be read before they are replaced below, since finish() puts these values
    // back.
    m_previousConfiguration = m_picker.defaultConfiguration();
    m_previousMaximumStreamCount = m_picker.maximumStreamCount();
    m_picker.setDefaultConfiguration(SharedPickerConfiguration{
        .singleWindow = true,
        .singleDisplay = true,
        .excludedApplications = m_applicationID.isEmpty() ? QStringList() : QStringList{m_applicationID},
        .allowsChangingSelectedContent = false});
    m_picker.setMaximumStreamCount(1);
    m_picker.addObserver(this);
    m_observing = true;
    m_picker.setActive(true);
    m_picker.present();

    // Waits on the local pointer, because receive() and finish() empty m_continuation before they
    // settle the flight.
    co_await flight->wait();
    co_return flight->value();
}

void RecordingSourcePicker::receive(std::optional<RecordingContentFilter> filter, std::exception_ptr error)
{
    // A second report, or one that arrives after finish(), is dropped here, so a flight is settled
    // once.
    if (m_state != State::choosing || !m_continuation)
        return;
    // Taken out before finish() runs; otherwise finish() would fail the flight as cancelled and
    // the real error would be lost.
    const auto flight = std::exchange(m_continuation, {});
    if (error) {
        finish();
        flight->fail(error);
        return;
    }
    m_state = State::selected;
    flight->succeed(*filter);
}

void RecordingSourcePicker::pickerCancelled(bool forRunningStream)
{
    if (forRunningStream)
        return;
    onMainThread([](RecordingSourcePicker& self) {
        self.receive(std::nullopt, std::make_exception_ptr(RecordingPickCancelled()));
    });
}

void RecordingSourcePicker::pickerUpdated(const RecordingContentFilter& filter, bool forRunningStream)
{
    if (forRunningStream)
        return;
    onMainThread([filter](RecordingSourcePicker& self) { self.receive(filter, nullptr); });
}

void RecordingSourcePicker::pickerFailed(std::exception_ptr error)
{
    onMainThread([error](RecordingSourcePicker& self) { self.receive(std::nullopt, error); });
}

// Safe to call repeatedly: a second call finds no flight, no observer registration and no
// ownership.
void RecordingSourcePicker::finish()
{
    const auto flight = std::exchange(m_continuation, {});
    m_state = State::finished;
    if (m_observing) {
        m_picker.removeObserver(this);
        m_observing = false;
    }
    // A wrapper that never got the picker must not reset the settings of the one holding it.
    if (m_picker.owner == this) {
        m_picker.setActive(false);
        if (m_previousConfiguration)
            m_picker.setDefaultConfiguration(m_previousConfiguration);
        m_picker.setMaximumStreamCount(m_previousMaximumStreamCount);
        m_previousConfiguration.reset();
        m_picker.owner = nullptr;
    }
    // Comes last, so the waiter is told only once the picker is free again.
    if (flight)
        flight->fail(std::make_exception_ptr(RecordingPickCancelled()));
}

} // namespace velmo

#include "moc_RecordingSourcePicker.cpp"
