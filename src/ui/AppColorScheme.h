#pragma once

#include "platform/DesktopAppearance.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

namespace velmo {

// Keeps the application's palette on the desktop's colour scheme, so every Velmo window turns
// light or dark with the desktop; the dashboard's black backdrop still forces its own dark
// palette where it applies. When the desktop states no preference, the palette the desktop
// gave the application at start stays.
class AppColorScheme : public QObject {
    Q_OBJECT

public:
    explicit AppColorScheme(DesktopAppearance& appearance, QObject* parent = nullptr);
    // Gives the application back the palette it had before.
    ~AppColorScheme() override;

    static QPalette palette(ColorScheme scheme, const QPalette& desktop);

private:
    void apply();

    QPointer<DesktopAppearance> m_appearance;
    QPalette m_desktop;
};

} // namespace velmo
