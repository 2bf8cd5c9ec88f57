/*
 * Parses the remaining part of a state file, from a given offset, on a worker thread or in the
 * calling thread, and hands the outcome over. Bytes are pulled through a source that keeps its own
 * position and looks at the stop flag before each window. The worker leaves a result or an
 * exception under the mutex; take() joins it before returning the one or rethrowing the other.
 */
#include "StateRestReader.h"

#include <utility>

namespace velmo {

StateRestReader::StateRestReader(std::unique_ptr<FileSystem::OpenFile> file, std::string key, qint64 offset)
    : m_file(std::move(file))
    , m_key(std::move(key))
    , m_offset(offset)
{}

StateRestReader::~StateRestReader()
{
    stop();
}

json::ByteSource StateRestReader::sourceFrom(qint64 offset, qint64& position)
{
    position = offset;
    // Holds `position` by reference, so the caller's variable must outlive the parse. A window of
    // 40 bytes read at 100 moves it to 140, where the next one begins.
    return [this, &position](char* buffer, size_t capacity) -> size_t {
        // Checked once a window: a stop ends the read within a megabyte of parsing.
        if (m_stop.load(std::memory_order_relaxed))
            throw Stopped();
        const size_t n = m_file->readAt(position, buffer, capacity);
        position += qint64(n);
        return n;
    };
}

SavedStateRest StateRestReader::read()
{
    qint64 position = 0;
    return readSavedStateRest(m_key, sourceFrom(m_offset, position));
}

void StateRestReader::start(std::function<void()> finished)
{
    const std::lock_guard lock(m_mutex);
    // A repeated call returns here, and its `finished` is not called.
    if (m_thread.joinable() || m_result || m_error)
        return;
    m_reading = true;
    m_thread = std::thread([this, finished = std::move(finished)] {
        std::optional<SavedStateRest> result;
        std::exception_ptr error;
        try {
            result = read();
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so it is kept
            // for take() to rethrow.
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_error = error;
            m_reading = false;
        }
        // Runs after the lock is released, so the callback can call isReading(), which by now
        // returns false.
        if (finished)
            finished();
    });
}

bool StateRestReader::isStarted() const
{
    const std::lock_guard lock(m_mutex);
    return m_thread.joinable() || m_result || m_error;
}

bool StateRestReader::isReading() const
{
    const std::lock_guard lock(m_mutex);
    return m_reading;
}

SavedStateRest StateRestReader::take()
{
    // Must not be called from `finished`, which runs on the thread being joined.
    if (m_thread.joinable())
        m_thread.join();
    else if (!m_result && !m_error) {
        try {
            m_result = read();
        } catch (...) {
            m_error = std::current_exception();
        }
    }
    if (m_error)
        std::rethrow_exception(m_error);
    return std::move(*m_result);
}

SavedState StateRestReader::readWholeFile()
{
    qint64 position = 0;
    return readSavedState(sourceFrom(0, position));
}

void StateRestReader::stop()
{
    // Set before the join, which would otherwise wait for the whole read.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace velmo
