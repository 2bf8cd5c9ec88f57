#pragma once

#include "ui/AppPage.h"

#include "platform/ScreenGeometry.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace velmo {

// Where and how large the dashboard panel appears when a page opens. Pure geometry in
// desktop coordinates (y up), so every rule can be checked with plain numbers.
struct PanelPlacement {
    struct Input {
        AppPage page = AppPage::tasks;
        int clipCount = 0;
        bool hasPinnedClip = false;
        // The screen chosen for the page; none when no screen exists.
        std::optional<ScreenDescription> screen;
        // The tray icon's rectangle, when it has one (the clipboard page opens under it).
        std::optional<QRectF> statusItemFrame;
        std::optional<QSizeF> userDashboardSize;
        // The housing the notch strip hangs from on a screen without a notch to dock under;
        // a free panel opens below it, so that nothing of the panel lies under the strip.
        std::optional<QRectF> notchHousing;
    };

    bool docked = false;
    // The notch band's height (rounded up) and the housing's width while docked, else 0.
    double notchInset = 0;
    double notchCutoutWidth = 0;
    QRectF frame;
    QSizeF minimumSize;
    QSizeF maximumSize;
    // The docked panel covers its whole screen.
    bool fillsScreen = false;
    // The camera housing, from which a docked panel grows when it animates.
    QRectF startFrame;

    static PanelPlacement place(const Input& input);

    // The smallest size a page may take: 340 x 170 for the clipboard, 540 x 280 otherwise.
    static QSizeF pageMinimumSize(AppPage page);
    // The clipboard page's height for n clips, with room for the pinned row when one exists.
    static double clipboardHeight(int clipCount, bool hasPinnedClip);
    // Whether the screen has a notch the panel can hang from.
    static bool hasDockingNotch(const ScreenDescription& screen);
    // True when `frame` matches the screen's frame within one point on each value.
    static bool fillsScreenFrame(const QRectF& frame, const QRectF& screenFrame);
    // A free panel of `size` where the user put the panel now at `current`: its top-left
    // corner stays, moved only as far as needed to keep the panel inside `visible`.
    static QRectF keptInPlace(QSizeF size, const QRectF& current, const QRectF& visible);
    // The default visible frame when no screen exists.
    static QRectF fallbackVisibleFrame() { return QRectF(0, 0, 1100, 800); }
};

} // namespace velmo
