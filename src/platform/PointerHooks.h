#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// One button event anywhere on the desktop, Velmo's own windows included.
struct PointerButtonEvent {
    enum class Type { leftDown, leftUp, rightDown };
    Type type = Type::leftDown;
    // 1 for a single click, 2 for the second press of a double click, …; a release carries the
    // count of its press.
    int clickCount = 1;
    // Where the pointer was as the button changed, in the hooks' coordinates; not finite when
    // the hooks cannot tell. A handler that runs late must not ask where the pointer is now: a
    // drag has moved on by then.
    QPointF location{qQNaN(), qQNaN()};
    // When the button changed; the clock's epoch when the hooks cannot tell.
    std::chrono::steady_clock::time_point time{};
};

// The system cursor as it is shown now: its size and hot spot in points (the hot spot counted
// from the image's top-left corner) and the bitmaps that draw it (premultiplied ARGB).
struct SystemCursorImage {
    QSizeF size;
    QPointF hotspot;
    QList<QImage> bitmaps;
};

// What the Studio's pointer monitor needs of the desktop: global button events, the screens,
// the pointer and the cursor shape. Positions are global screen points with the origin at the
// bottom-left and y upward, the Studio's convention: an implementation converts its window
// system's coordinates here and nowhere else. A pixel is named by its lower-left corner, so
// every pixel of a screen lies inside that screen's frame (minimum edges in, maximum out).
class PointerHooks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum EventKind { leftDown = 0x1, leftUp = 0x2, rightDown = 0x4 };
    Q_DECLARE_FLAGS(EventMask, EventKind)
    using Handler = std::function<void(const PointerButtonEvent&)>;
    using Token = quint64;

    // Starts delivering the events of the mask to `handler` on the main thread; nullopt when
    // global events cannot be watched.
    virtual std::optional<Token> install(EventMask mask, Handler handler) = 0;
    virtual void remove(Token token) = 0;
    // The frames of the connected displays.
    virtual QList<QRectF> screenFrames() = 0;
    // Where the pointer is; not finite when it cannot be told.
    virtual QPointF mouseLocation() = 0;
    // The cursor shown now; nullopt when it cannot be read.
    virtual std::optional<SystemCursorImage> currentCursor() = 0;
    // Where those of `windows` (the window system's ids) that are shown stand now, in the
    // hooks' coordinates; a hidden or vanished window has no frame.
    virtual QList<QRectF> windowFrames(const std::vector<quint64>& windows) = 0;

Q_SIGNALS:
    // A display was added, removed or changed its geometry.
    void screenParametersChanged();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PointerHooks::EventMask)

} // namespace velmo
