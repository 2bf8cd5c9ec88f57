#pragma once

#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QLabel;
class QPushButton;

namespace velmo {

// The sentences of a quit that waits for a recording, in their Linux wording.
namespace RecordingQuitText {

inline const QString title = QStringLiteral("Quitting Velmo");
inline const QString finishing = QStringLiteral("Velmo is saving your recording and uploading it to Velmo Cloud.");
inline const QString quitNow = QStringLiteral("Quit Now");
inline const QString quitting = QStringLiteral("Quitting…");
// What the wait shows with `seconds` left.
inline QString countdown(int seconds)
{
    return (seconds == 1 ? QStringLiteral("Velmo quits in 1 second.")
                         : QStringLiteral("Velmo quits in %1 seconds.").arg(seconds))
           + QStringLiteral(" A recording not uploaded by then stays on this computer; choose Retry upload "
                            "when Velmo opens again.");
}

inline QStringList allSentences()
{
    return {title, finishing, quitNow, quitting, countdown(1), countdown(2)};
}

} // namespace RecordingQuitText

// While the Quit command waits for a take to be saved and published: a small window that counts
// the seconds down to the moment Velmo stops waiting, with a button that stops waiting now.
// When the count reaches 0, the button is pressed or the window closed, `quitNow` runs once
// (the upload stops and its take stays for Retry upload) and the window says it is quitting;
// its owner closes it when the wait is over. Main thread.
class RecordingQuitCountdown final : public QWidget {
    Q_OBJECT
public:
    // How long the Quit command waits for a recording.
    static constexpr int seconds = 10;

    RecordingQuitCountdown(Scheduler& scheduler, std::function<void()> quitNow, QWidget* parent = nullptr);
    ~RecordingQuitCountdown() override;

    // Seconds left; 0 once waiting has stopped.
    int remaining() const { return m_remaining; }
    QString countdownText() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void tick();
    void stopWaiting();

    std::function<void()> m_quitNow;
    QLabel* m_countdown;
    QPushButton* m_button;
    ScheduledWork m_ticks;
    int m_remaining = seconds;
};

} // namespace velmo
