/*
 * Stores the page's two sentences and requests a coalesced change signal on every set, telling a
 * repeated failure from a new one.
 */
#include "RecordingStatus.h"

namespace velmo {

void RecordingStatus::setError(std::optional<QString> text)
{
    if (text) {
        ++m_errorRevision;
        // Compared before m_lastError is overwritten: "A", none, "A" sets the time on the third
        // call.
        if (m_lastError == text)
            m_repeatedAt = m_now();
        else
            m_repeatedAt.reset();
        m_lastError = text;
    } else {
        m_repeatedAt.reset();
    }
    m_error = std::move(text);
    m_changes.request();
}

void RecordingStatus::setMessage(std::optional<QString> text)
{
    m_message = std::move(text);
    m_changes.request();
}

} // namespace velmo

#include "moc_RecordingStatus.cpp"
