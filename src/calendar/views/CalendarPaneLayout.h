#pragma once

namespace velmo::CalendarPaneLayout {

// What the pane's column shows, decided in this order.
enum class Route { editor, settings, connection, connected };

constexpr Route route(bool hasDraft, bool showConnectionSettings, bool connected)
{
    if (hasDraft)
        return Route::editor;
    if (showConnectionSettings)
        return Route::settings;
    return connected ? Route::connected : Route::connection;
}

// The pane's width decides the side padding and whether the month and the agenda sit side by
// side or stack.
constexpr int sidePadding(int paneWidth)
{
    return paneWidth < 600 ? 24 : 40;
}
constexpr bool sideBySide(int paneWidth)
{
    return paneWidth >= 860;
}
constexpr int topPadding = 32;
constexpr int bottomPadding = 28;
constexpr int columnSpacing = 24;

// The padded column's widest: forms read better narrow.
constexpr int maxColumnWidth(Route route)
{
    return route == Route::editor || route == Route::settings ? 720 : 1060;
}

// The left and right margins that centre the padded column in `available` points.
struct Margins {
    int left;
    int right;
};
constexpr Margins horizontalMargins(int available, int paneWidth, Route route)
{
    const int padding = sidePadding(paneWidth);
    const int column = available < maxColumnWidth(route) ? available : maxColumnWidth(route);
    const int spare = available > column ? available - column : 0;
    return {spare / 2 + padding, spare - spare / 2 + padding};
}

// The month's width beside the agenda, and its widest above it.
constexpr int monthWidthBeside = 340;
constexpr int monthMaxWidthAbove = 430;
constexpr int bodySpacingBeside = 48;

} // namespace velmo::CalendarPaneLayout
