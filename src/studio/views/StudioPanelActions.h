#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmo {

// What the Studio editor's zoom and highlight panels ask of the page around them. Any of these
// may rebuild the panel, so a panel touches nothing of itself after calling one.
struct StudioPanelActions {
    // The playhead, in seconds.
    std::function<double()> playhead;
    // Sets the playhead, then seeks the player there exactly.
    std::function<void(double)> seek;
    std::function<void()> pausePlayer;
    // Selects the zoom (or highlight) with that id; none selects nothing.
    std::function<void(const std::optional<QUuid>&)> select;
    // "zoom": the next click on the preview places the selected zoom's focus; "highlight": the
    // next drag draws the selected area; none ends picking.
    std::function<void(const std::optional<QString>&)> setPicking;
};

} // namespace velmo
