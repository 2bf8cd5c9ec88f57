/*
 * Picks fixed text colours by scheme; secondary keeps the primary's hue with a lower alpha.
 */
#include "NotchChipColors.h"

namespace velmo {

QColor NotchChipColors::primary(NotchChipScheme scheme)
{
    return scheme == NotchChipScheme::dark ? QColor(255, 255, 255) : QColor(0, 0, 0, 222);
}

QColor NotchChipColors::secondary(NotchChipScheme scheme)
{
    return scheme == NotchChipScheme::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

} // namespace velmo
