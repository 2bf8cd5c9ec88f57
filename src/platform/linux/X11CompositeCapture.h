#pragma once

#include "platform/MediaCapture.h"

#include <QByteArray>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace velmo::x11 {

// A stream of pictures of part of the desktop, grabbed on a thread of its own over a
// connection of its own. A display's pictures are composed from each top-level window's
// Composite pixmap over the root's wallpaper, in stacking order, leaving out the windows
// `excluded` names (read for every picture; a client window stands for its window manager
// frame); a window's pictures come from its own pixmap, and the stream reports onStopped when
// the window is destroyed. Throws MediaCaptureError when the display or its Composite and
// Render extensions are missing.
std::unique_ptr<CaptureStream> openDisplayCapture(const QByteArray& displayName, QRect area,
                                                  std::function<std::vector<quint64>()> excluded,
                                                  VideoStreamRequest request);
std::unique_ptr<CaptureStream> openWindowCapture(const QByteArray& displayName, quint64 window,
                                                 VideoStreamRequest request);

} // namespace velmo::x11
