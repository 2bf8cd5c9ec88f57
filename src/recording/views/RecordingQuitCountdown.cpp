/*
 * Counts the seconds down in a label and ends the wait once, by whichever comes first. The
 * scheduler's ticks, the button and the window's close event all lead to stopWaiting(), which
 * cancels the ticks, shows the quitting text and runs the callback. The window itself stays up
 * afterwards.
 */
#include "RecordingQuitCountdown.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmo {

RecordingQuitCountdown::RecordingQuitCountdown(Scheduler& scheduler, std::function<void()> quitNow, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_quitNow(std::move(quitNow))
{
    setWindowTitle(RecordingQuitText::title);
    setAccessibleName(RecordingQuitText::title);
    setObjectName(QStringLiteral("recordingQuitCountdown"));
    auto* layout = new QVBoxLayout(this);
    auto* finishing = new QLabel(RecordingQuitText::finishing, this);
    finishing->setWordWrap(true);
    layout->addWidget(finishing);
    m_countdown = new QLabel(RecordingQuitText::countdown(m_remaining), this);
    m_countdown->setWordWrap(true);
    layout->addWidget(m_countdown);
    m_button = new QPushButton(RecordingQuitText::quitNow, this);
    m_button->setDefault(true);
    m_button->setAutoDefault(true);
    layout->addWidget(m_button, 0, Qt::AlignRight);
    connect(m_button, &QPushButton::clicked, this, &RecordingQuitCountdown::stopWaiting);
    setMinimumWidth(360);
    m_button->setFocus();
    m_ticks = scheduler.every(1, 0, [this] { tick(); });
}

RecordingQuitCountdown::~RecordingQuitCountdown() = default;

QString RecordingQuitCountdown::countdownText() const
{
    return m_countdown->text();
}

void RecordingQuitCountdown::tick()
{
    if (m_remaining <= 0)
        return;
    // From 10, nine ticks show 9 down to 1; the tenth stops the wait instead of showing 0.
    if (--m_remaining == 0) {
        stopWaiting();
        return;
    }
    m_countdown->setText(RecordingQuitText::countdown(m_remaining));
}

void RecordingQuitCountdown::closeEvent(QCloseEvent* event)
{
    // Closing the window is no way to keep waiting unseen: it quits now, as the button does.
    stopWaiting();
    // Ignored, so that the window stays to show the quitting text.
    event->ignore();
}

void RecordingQuitCountdown::stopWaiting()
{
    m_ticks.cancel();
    m_remaining = 0;
    m_countdown->setText(RecordingQuitText::quitting);
    m_button->setEnabled(false);
    // Emptied before the call: a later close, or one made from inside the callback, finds no
    // function and does not quit twice.
    if (const std::function<void()> quitNow = std::exchange(m_quitNow, {}))
        quitNow();
}

} // namespace velmo

#include "moc_RecordingQuitCountdown.cpp"
