#pragma once

#include <QString>

namespace velmo {

// Shows a file selected in the desktop's file manager. Returns at once; the desktop answers
// in its own time.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    virtual void reveal(const QString& path) = 0;
};

} // namespace velmo
