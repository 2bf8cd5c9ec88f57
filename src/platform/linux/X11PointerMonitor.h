#pragma once

#include "platform/PointerMonitor.h"

#include <QByteArray>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace velmo {

// Button presses from XInput2 raw events on the root window, which X delivers for every
// client's windows. Without a display or XInput2 it reports nothing.
class X11PointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    explicit X11PointerMonitor(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11PointerMonitor() override;

    bool isActive() const { return m_display != nullptr; }

private:
    void readEvents();

    Display* m_display = nullptr;
    int m_opcode = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmo
