#pragma once

#include "SavedState.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velmo {

// Reads the rest of a state file (SavedStateRest: completed tasks, clips, notes, recently
// deleted items) after its first part was read and taken into the store: on a thread of its
// own, or in the caller's when asked before one was started. Reading is pure work on a file
// kept open since the first part was read, so a save that replaces the file by a rename in
// the meantime changes nothing of what is read.
class StateRestReader {
public:
    StateRestReader(std::unique_ptr<FileSystem::OpenFile> file, std::string key, qint64 offset);
    // Stops a read in progress and waits for it.
    ~StateRestReader();
    StateRestReader(const StateRestReader&) = delete;
    StateRestReader& operator=(const StateRestReader&) = delete;

    // Starts reading on a thread of its own, once; `finished` is called on that thread when
    // the read has ended, whatever its outcome.
    void start(std::function<void()> finished);
    bool isStarted() const;
    bool isReading() const;
    // The rest: waits for the thread to end, or reads in this thread when none was started.
    // Throws what reading threw (JsonError, FileError).
    SavedStateRest take();
    // The whole file, from its start, read in this thread. Throws like take().
    SavedState readWholeFile();
    // Ends a read in progress as soon as it can (it then ends with Stopped) and waits for it.
    void stop();

    // What a stopped read ends with.
    struct Stopped : std::exception {};

private:
    SavedStateRest read();
    json::ByteSource sourceFrom(qint64 offset, qint64& position);

    std::unique_ptr<FileSystem::OpenFile> m_file;
    const std::string m_key;
    const qint64 m_offset;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    bool m_reading = false;
    std::optional<SavedStateRest> m_result;
    std::exception_ptr m_error;
};

} // namespace velmo
