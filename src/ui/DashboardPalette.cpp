/*
 * Turns a short table of colours into a Qt palette, with one table for dark and one for light.
 * Both tables go through the same function, so the two palettes differ only in the colours listed
 * and share the fading of secondary and disabled text. A separate test tells which kind a given
 * palette is from its window colour alone.
 */
#include "DashboardPalette.h"

namespace velmo {

namespace {

// Some fields serve several roles: text also colours buttons and tool tips, and link covers
// visited links. A field left out of an initializer would be an invalid QColor, and designated
// initializers must keep this declaration order.
struct Colours {
    QColor window, text, base, alternateBase, button, toolTip, highlight, link;
    QColor light, midlight, mid, dark, shadow;
};

QPalette make(const Colours& c)
{
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.alternateBase);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::Button, c.button);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::ToolTipBase, c.toolTip);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, c.link);
    palette.setColor(QPalette::LinkVisited, c.link);
    palette.setColor(QPalette::Light, c.light);
    palette.setColor(QPalette::Midlight, c.midlight);
    palette.setColor(QPalette::Mid, c.mid);
    palette.setColor(QPalette::Dark, c.dark);
    palette.setColor(QPalette::Shadow, c.shadow);
    // Secondary text (placeholders, captions) and disabled controls: the text colour faded.
    QColor secondary = c.text;
    secondary.setAlphaF(0.43);
    palette.setColor(QPalette::PlaceholderText, secondary);
    QColor disabled = c.text;
    disabled.setAlphaF(0.35);
    // The calls above that name no colour group set every group, so this override for disabled
    // controls has to come after them; otherwise they would put the full text colour back.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace

QPalette DashboardPalette::dark()
{
    return make({.window = QColor(28, 28, 30),
                 .text = Qt::white,
                 .base = QColor(18, 18, 20),
                 .alternateBase = QColor(38, 38, 40),
                 .button = QColor(44, 44, 46),
                 .toolTip = QColor(44, 44, 46),
                 .highlight = QColor(10, 95, 210),
                 .link = QColor(90, 160, 255),
                 .light = QColor(72, 72, 74),
                 .midlight = QColor(58, 58, 60),
                 .mid = QColor(44, 44, 46),
                 .dark = QColor(14, 14, 16),
                 .shadow = Qt::black});
}

QPalette DashboardPalette::light()
{
    return make({.window = QColor(236, 236, 236),
                 .text = Qt::black,
                 .base = Qt::white,
                 .alternateBase = QColor(245, 245, 245),
                 .button = QColor(250, 250, 250),
                 .toolTip = QColor(255, 255, 240),
                 .highlight = QColor(0, 99, 225),
                 .link = QColor(0, 90, 210),
                 .light = Qt::white,
                 .midlight = QColor(245, 245, 245),
                 .mid = QColor(190, 190, 190),
                 .dark = QColor(160, 160, 160),
                 .shadow = QColor(80, 80, 80)});
}

// Lightness is the mean of the largest and smallest RGB component, from 0 to 255: the dark window
// (28, 28, 30) gives 29 and the light one 236.
bool DashboardPalette::isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace velmo
