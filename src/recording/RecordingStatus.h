#pragma once

#include "ChangeCoalescer.h"

#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

namespace velmo {

// The recordings page's failure and status sentences, which the take, the setup, the Studio,
// the local review and publishing show in one place under the page. Main thread.
class RecordingStatus : public QObject {
    Q_OBJECT
public:
    // `now` tells the time a failure was shown again; the wall clock when none.
    explicit RecordingStatus(QObject* parent = nullptr, std::function<QTime()> now = {})
        : QObject(parent)
        , m_now(now ? std::move(now) : std::function<QTime()>([] { return QTime::currentTime(); }))
    {}

    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& message() const { return m_message; }
    // Shows a failure (or takes it away); it stays until another replaces it. The failure
    // shown last, shown again (an action that failed once more, after clearing it as it
    // began), is news too: the page shows when it came back and announces it again.
    void setError(std::optional<QString> text);
    // Shows a status sentence (or takes it away).
    void setMessage(std::optional<QString> text);

    // Moves each time a failure is shown, the same one included.
    quint64 errorRevision() const { return m_errorRevision; }
    // When the failure showing now was shown again; none the first time.
    const std::optional<QTime>& repeatedAt() const { return m_repeatedAt; }
    // The line under a failure that came back, so that trying again visibly did something.
    static QString repeatedText(const QTime& time)
    {
        return QStringLiteral("Tried again at ") + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.');
    }

Q_SIGNALS:
    // A sentence came or went; once per turn of the event loop.
    void changed();

private:
    std::function<QTime()> m_now;
    std::optional<QString> m_error;
    std::optional<QString> m_message;
    // The last failure shown, kept while none shows, to tell the same one coming back.
    std::optional<QString> m_lastError;
    std::optional<QTime> m_repeatedAt;
    quint64 m_errorRevision = 0;
    ChangeCoalescer m_changes{this, [this] { Q_EMIT changed(); }};
};

} // namespace velmo
