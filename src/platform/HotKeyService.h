#pragma once

#include <QObject>
#include <Qt>

namespace velmo {

// The identifier a hot key is registered under: the owner's four-character signature and a
// number of its choosing.
struct HotKeyID {
    quint32 signature = 0;
    quint32 number = 0;

    bool operator==(const HotKeyID&) const = default;
};

// A key and the modifiers held with it. Qt::MetaModifier stands for the Super key.
struct HotKeyCombination {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    bool operator==(const HotKeyCombination& other) const { return key == other.key && modifiers == other.modifiers; }
};

// System-wide key combinations: pressed while any application is active, they are reported
// to Velmo instead of the focused window.
class HotKeyService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the combination for this process. False when it cannot be had: another
    // application holds it, the key does not exist on the keyboard, or there is no desktop
    // to ask.
    virtual bool registerHotKey(HotKeyID id, const HotKeyCombination& combination) = 0;
    // Gives a registered combination back; an unknown identifier is ignored.
    virtual void unregisterHotKey(HotKeyID id) = 0;

Q_SIGNALS:
    // A registered combination was pressed; a key held down reports once.
    void pressed(velmo::HotKeyID id);
};

} // namespace velmo
