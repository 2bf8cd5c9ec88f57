#pragma once

#include <QColor>

#include <optional>
#include <vector>

namespace velmo {

// The colour the system tray wants its icons drawn in. Trays that embed icons (XEmbed)
// publish it on their manager window as _NET_SYSTEM_TRAY_COLORS: foreground, error, warning
// and success colours, three 16-bit channels each.
class TrayColors {
public:
    // The tray's foreground colour; none when no tray runs or it does not say.
    static std::optional<QColor> foreground();
    // The foreground colour from the property's values; none unless all twelve are there and
    // every channel fits 16 bits.
    static std::optional<QColor> parseForeground(const std::vector<unsigned long>& values);
};

} // namespace velmo
