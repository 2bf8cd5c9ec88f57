#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QStringList>

namespace velmo {

// The pictures on Velmo's buttons, named by symbol ("checkmark.circle", "xmark", …) and drawn
// in one colour: the desktop icon theme's monochrome ("-symbolic") icon where the theme has
// one, otherwise a drawing that ships with the program. Both are tinted alike, so a toolbar
// mixing the two looks of a piece.
class SymbolImage {
public:
    // Every symbol name Velmo draws.
    static const QStringList& names();
    // The theme names tried for a symbol, best first (empty for symbols drawn only from the
    // bundle and for unknown names).
    static QStringList themeNames(const QString& symbol);
    // Whether the current icon theme, or one it inherits, has one of those names itself. A
    // shorter name reached by dropping dash-separated parts does not count: it is usually a
    // full-colour or unrelated icon.
    static bool fromTheme(const QString& symbol);
    // The symbol in `color`, `size` in device-independent pixels, rendered at
    // `devicePixelRatio` (the pixmap carries that ratio). An unknown name draws a small
    // filled dot, so a typo never shows nothing.
    static QPixmap pixmap(const QString& symbol, const QSize& size, const QColor& color, qreal devicePixelRatio = 1.0);
    // `image` in one colour: only the coverage of what was drawn stays (a theme's icon brings
    // its own greys and accents), in `color` with its alpha, antialiasing intact.
    static QPixmap tinted(QImage image, const QColor& color, qreal devicePixelRatio);
};

} // namespace velmo
