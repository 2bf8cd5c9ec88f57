#pragma once

#include "platform/PointerMonitor.h"

#include <QByteArray>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace velmo {

// Button presses and, while watched, motion from XInput2 raw events on the root window, which
// X delivers for every client's windows. Raw events come from input devices only: a pointer
// moved by another client's warp sends none, but one that lands on or leaves a Velmo window
// still counts, since Qt then delivers a crossing or motion event to it. Without a display or
// XInput2 it reports nothing and never watches motion.
class X11PointerMonitor final : public PointerMonitor {
    Q_OBJECT
public:
    explicit X11PointerMonitor(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11PointerMonitor() override;

    bool isActive() const { return m_display != nullptr; }

    void setMotionWatched(bool watched) override;
    bool isMotionWatched() const override { return m_watchesMotion; }
    quint64 motionSerial() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectEvents();
    void readEvents();

    Display* m_display = nullptr;
    int m_opcode = 0;
    bool m_hasRawTouch = false;
    bool m_watchesMotion = false;
    quint64 m_motionSerial = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velmo
