#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <chrono>

namespace velmo {

// The desktop's Trash refused an item, or did not answer in time: the item stays where it
// was, or, when the Trash gave no answer, may still go there later.
class TrashError : public FileError {
public:
    explicit TrashError(const QString& what, bool answered = true)
        : FileError(what)
        , m_answered(answered)
    {}
    // False when the Trash gave no answer within the time allowed.
    bool answered() const { return m_answered; }

private:
    bool m_answered = true;
};

// Moves a file or folder to the desktop's Trash by the freedesktop rules, through GIO: the
// Trash of the user's data folder for an item on the home's disk, the disk's own
// ".Trash-<uid>" elsewhere. Nothing is written anywhere else: a Trash that is not a folder, is
// read-only or holds a file where its "files" or "info" folder should be refuses the item.
// Waits at most `bound` for the answer, then throws TrashError(answered = false) and leaves
// the move to finish or fail by itself.
void moveToDesktopTrash(const QString& path, std::chrono::milliseconds bound = std::chrono::seconds(10));

} // namespace velmo
