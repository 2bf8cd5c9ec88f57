#pragma once

#include <QObject>
#include <QPoint>

namespace velmo {

// Mouse buttons pressed anywhere on the desktop, also in other applications' windows.
class PointerMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A left or right button went down; the position is in global screen coordinates.
    void buttonPressed(QPoint position);
};

} // namespace velmo
