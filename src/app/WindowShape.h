#pragma once

#include <QPainterPath>
#include <QRegion>
#include <QSize>

namespace velmo {

// The shape given to an undecorated window: the pixels whose centres its outline covers.
// Without a compositor a window cannot be partly transparent, so its shape must follow the
// outline it draws, alike at every corner.
class WindowShape {
public:
    static QRegion region(const QPainterPath& outline, QSize size);
};

} // namespace velmo
