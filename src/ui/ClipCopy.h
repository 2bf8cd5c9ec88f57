#pragma once

namespace velmo {

struct Clip;
class ViewContext;

// Puts a clip back on the clipboard as a row, a search result or a Ctrl+digit does: the panel
// closes and the application the user came from gets the keyboard back; a clip that cannot be
// written says so and the panel stays.
bool copyClipBack(ViewContext& app, const Clip& clip);

} // namespace velmo
