#pragma once

#include <QObject>

namespace velmo {

enum class ColorScheme { noPreference, dark, light };

// What the desktop says about how applications should look: its light or dark colour scheme
// and whether it wants animations. Values may arrive after construction; the signals tell.
// Each signal fires only when its value really changes.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual ColorScheme colorScheme() const = 0;
    // False when the desktop asks for reduced motion; true while it says nothing.
    virtual bool animationsEnabled() const = 0;

Q_SIGNALS:
    void colorSchemeChanged();
    void animationsEnabledChanged();
};

} // namespace velmo
