#include "PanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

double maxX(const QRectF& r)
{
    return r.x() + r.width();
}
double maxY(const QRectF& r)
{
    return r.y() + r.height();
}
double midX(const QRectF& r)
{
    return r.x() + r.width() / 2;
}

} // namespace

QSizeF PanelPlacement::pageMinimumSize(AppPage page)
{
    return page == AppPage::clipboard ? QSizeF(340, 170) : QSizeF(540, 280);
}

double PanelPlacement::clipboardHeight(int clipCount, bool hasPinnedClip)
{
    const double pinnedRow = hasPinnedClip ? 38 : 0;
    const double rows = 32.0 * std::min(std::max(clipCount, 0), 11);
    return std::clamp(pinnedRow + rows + 112, 190.0, 490.0);
}

bool PanelPlacement::hasDockingNotch(const ScreenDescription& screen)
{
    return screen.safeAreaTopInset > 0 && screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea;
}

bool PanelPlacement::fillsScreenFrame(const QRectF& frame, const QRectF& screenFrame)
{
    return std::abs(frame.x() - screenFrame.x()) < 1 && std::abs(frame.y() - screenFrame.y()) < 1
           && std::abs(frame.width() - screenFrame.width()) < 1 && std::abs(frame.height() - screenFrame.height()) < 1;
}

QRectF PanelPlacement::keptInPlace(QSizeF size, const QRectF& current, const QRectF& visible)
{
    const double w = size.width(), h = size.height();
    // Desktop coordinates: the top edge is maxY. The left and top edges win where the panel
    // is larger than the visible frame.
    const double x = std::max(std::min(current.x(), maxX(visible) - w), visible.x());
    const double top = std::min(std::max(maxY(current), visible.y() + h), maxY(visible));
    return QRectF(x, top - h, w, h);
}

PanelPlacement PanelPlacement::place(const Input& input)
{
    PanelPlacement result;
    const bool clipboard = input.page == AppPage::clipboard;
    const std::optional<ScreenDescription>& screen = input.screen;

    result.docked = !clipboard && screen && hasDockingNotch(*screen);
    if (result.docked) {
        result.notchInset = std::ceil(screen->safeAreaTopInset);
        result.notchCutoutWidth =
            std::max(screen->auxiliaryTopRightArea->x() - maxX(*screen->auxiliaryTopLeftArea), 0.0);
    }

    const QRectF visible = screen ? screen->visibleFrame : fallbackVisibleFrame();
    const double vw = visible.width(), vh = visible.height();
    result.minimumSize = pageMinimumSize(input.page);
    result.maximumSize = visible.size();

    // The centre of the camera housing, about which a docked panel is laid out.
    double housingCentre = 0;
    if (result.docked)
        housingCentre = (maxX(*screen->auxiliaryTopLeftArea) + screen->auxiliaryTopRightArea->x()) / 2;

    double w = 0, h = 0;
    if (clipboard) {
        w = std::min(410.0, vw - 30);
        h = std::min(clipboardHeight(input.clipCount, input.hasPinnedClip), vh - 28);
    } else if (!input.userDashboardSize) {
        // The default is never raised to the minimum, only kept at least 1 x 1.
        w = std::min(std::max(vw - 30, 1.0), 960.0);
        h = std::min(std::max(vh - 28 + std::max(result.notchInset, 0.0), 1.0), 640.0);
    } else if (!result.docked) {
        const QSizeF user = *input.userDashboardSize;
        w = std::min(std::max(user.width(), 540.0), vw);
        h = std::min(std::max(user.height(), 280.0), vh);
    } else {
        const QSizeF user = *input.userDashboardSize;
        const QRectF frame = screen->frame;
        const double room = 2 * std::min(housingCentre - frame.x(), maxX(frame) - housingCentre);
        w = std::min(std::max(user.width(), 540.0), room);
        h = std::min(std::max(user.height(), 280.0), frame.height());
    }
    if (result.docked)
        result.maximumSize = screen->frame.size();

    if (!result.docked) {
        double x = midX(visible) - w / 2;
        if (clipboard && input.statusItemFrame) {
            // Centred under the tray icon, kept 8 points inside the visible frame.
            x = std::min(std::max(visible.x() + 8, midX(*input.statusItemFrame) - w / 2), maxX(visible) - w - 8);
        }
        double top = maxY(visible) - 8;
        if (const std::optional<QRectF>& housing = input.notchHousing;
            housing && x < maxX(*housing) && x + w > housing->x() && top > housing->y() - 8) {
            // The strip stays above other windows: a reminder there would cover the toolbar,
            // and a click on the housing must never land in the panel that hovering opened.
            top = housing->y() - 8;
            h = std::min(h, std::max(top - visible.y(), 1.0));
        }
        const double y = std::max(visible.y(), top - h);
        result.frame = QRectF(x, y, w, h);
        result.fillsScreen = false;
    } else {
        result.frame = QRectF(housingCentre - w / 2, maxY(screen->frame) - h, w, h);
        result.fillsScreen = fillsScreenFrame(result.frame, screen->frame);
        result.startFrame = QRectF(midX(result.frame) - result.notchCutoutWidth / 2,
                                   maxY(result.frame) - result.notchInset, result.notchCutoutWidth, result.notchInset);
    }
    return result;
}

} // namespace velmo
