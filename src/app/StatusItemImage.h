#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>

#include <optional>

namespace velmo {

// The tray icon's picture: Velmo's mark in a single colour, the way a tray tints a template
// image, so it reads on light and dark trays alike.
class StatusItemImage {
public:
    // The icon theme's name for the mark; a theme (or an installed Velmo) may provide it.
    static constexpr const char* themeName = "velmo-symbolic";

    // The mark `size` pixels square, rendered at `devicePixelRatio`: the icon theme's
    // "velmo-symbolic" where the theme has exactly that icon, else Velmo's own drawing (a
    // ring with its left half filled). Either way only its shape is kept, filled with `ink`.
    static QPixmap pixmap(int size, const QColor& ink, qreal devicePixelRatio = 1.0);
    // Whether the current icon theme provides the mark.
    static bool fromTheme();
    // The colour the tray asks for: its own foreground where it states one, else the text
    // colour of the desktop's palette (which follows its light or dark scheme).
    static QColor ink(const std::optional<QColor>& trayForeground, const QPalette& palette);
};

} // namespace velmo
