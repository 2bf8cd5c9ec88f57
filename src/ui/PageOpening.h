#pragma once

namespace velmo {

// How the dashboard opens a page.
struct PageOpening {
    // The pointer resting on the notch opened it: the keyboard stays with the application
    // the user is in until a click into the panel.
    bool fromHover = false;
    // The panel's current size is remembered for the page before it changes.
    bool captureSize = false;
};

} // namespace velmo
