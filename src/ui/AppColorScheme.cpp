/*
 * Remembers the application's palette at construction, applies the one matching the desktop's
 * scheme at once and on each change signal, and restores the remembered one on destruction.
 */
#include "AppColorScheme.h"

#include "DashboardPalette.h"

#include <QApplication>

namespace velmo {

AppColorScheme::AppColorScheme(DesktopAppearance& appearance, QObject* parent)
    : QObject(parent)
    , m_appearance(&appearance)
    , m_desktop(QApplication::palette())
{
    connect(&appearance, &DesktopAppearance::colorSchemeChanged, this, &AppColorScheme::apply);
    // m_desktop is saved before this call; afterwards the application's palette may already be the
    // dark or light one.
    apply();
}

AppColorScheme::~AppColorScheme()
{
    QApplication::setPalette(m_desktop);
}

QPalette AppColorScheme::palette(ColorScheme scheme, const QPalette& desktop)
{
    switch (scheme) {
    case ColorScheme::dark: return DashboardPalette::dark();
    case ColorScheme::light: return DashboardPalette::light();
    case ColorScheme::noPreference: break;
    }
    return desktop;
}

void AppColorScheme::apply()
{
    // The appearance object may be destroyed first; the palette then stays.
    if (!m_appearance)
        return;
    const QPalette target = palette(m_appearance->colorScheme(), m_desktop);
    // Setting the palette re-polishes every widget; only do it for a real change.
    if (QApplication::palette() != target)
        QApplication::setPalette(target);
}

} // namespace velmo

#include "moc_AppColorScheme.cpp"
