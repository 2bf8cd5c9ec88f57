/*
 * Builds the dark palette and tells dark palettes from light ones.
 */
#include "DashboardPalette.h"

namespace velmo {

QPalette DashboardPalette::dark()
{
    // Only the roles set below are fixed; a widget given this palette still inherits the others.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(28, 28, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(18, 18, 20));
    palette.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(44, 44, 46));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(44, 44, 46));
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    // setColor() without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    return palette;
}

bool DashboardPalette::isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255. The window colour of dark() has (28 + 30) / 2 = 29 and counts
    // as dark; 128 itself counts as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace velmo
