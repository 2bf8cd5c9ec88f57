#pragma once

#include "platform/HotKeyService.h"

#include <QByteArray>
#include <QHash>

#include <vector>

class QSocketNotifier;
struct _XDisplay;

namespace velmo {

// Global hot keys on an X display: each combination is grabbed on the root window from a
// connection of our own, together with its Caps Lock and Num Lock variants so that the locks
// do not disable it. A combination another client grabbed first is refused by the server
// (BadAccess), which is how a conflict with another application shows.
class X11HotKeyService final : public HotKeyService {
    Q_OBJECT
public:
    // An empty name means the DISPLAY of the environment. The connection is opened on the
    // first registration.
    explicit X11HotKeyService(QByteArray displayName = {}, QObject* parent = nullptr);
    ~X11HotKeyService() override;

    bool registerHotKey(HotKeyID id, const HotKeyCombination& combination) override;
    void unregisterHotKey(HotKeyID id) override;

private:
    struct Grab {
        HotKeyID id;
        unsigned keycode;
        unsigned modifiers;
    };

    bool open();
    void readModifierMasks();
    void grabVariants(unsigned keycode, unsigned modifiers, bool grab);
    void readEvents();
    void scheduleRead();

    QByteArray m_displayName;
    _XDisplay* m_display = nullptr;
    bool m_opened = false;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<Grab> m_grabs;
    unsigned m_altMask = 0;
    unsigned m_superMask = 0;
    unsigned m_numLockMask = 0;
    // Keys whose press was reported and whose release has not come yet, with the time of
    // their last press event, so that auto-repeat reports nothing new.
    QHash<unsigned, unsigned long> m_held;
    bool m_readScheduled = false;
};

} // namespace velmo
