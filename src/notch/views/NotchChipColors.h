#pragma once

#include "notch/NotchChipScheme.h"

#include <QColor>

namespace velmo {

// The strip's text colours in either scheme.
namespace NotchChipColors {

QColor primary(NotchChipScheme scheme);
// Clocks, time labels and symbols: the primary colour, faded.
QColor secondary(NotchChipScheme scheme);

} // namespace NotchChipColors

} // namespace velmo
