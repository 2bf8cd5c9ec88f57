#pragma once

#include "store/Clip.h"

#include <QObject>

namespace velmo {

class AppStore;

// Clipboard history capture. Until clipboard capture is built this stand-in records that it
// was started and copies nothing back.
class ClipboardService : public QObject {
    Q_OBJECT
public:
    ClipboardService(AppStore& store, bool isolated, QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_isolated(isolated) {}

    // Starts the 0.6 s poll; effective once; the current contents are not captured.
    virtual void start() { m_started = true; }
    // Shutdown: stops the poll and adopts the pasteboard's current change count.
    virtual void stop() { m_started = false; }
    // Writes a clip back to the pasteboard; false when nothing could be written.
    virtual bool copy(const Clip& clip) { return false; }

    bool isStarted() const { return m_started; }
    bool isIsolated() const { return m_isolated; }

protected:
    AppStore& m_store;
    bool m_isolated;
    bool m_started = false;
};

} // namespace velmo
