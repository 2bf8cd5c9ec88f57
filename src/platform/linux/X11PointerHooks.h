#pragma once

#include "platform/ClickCounter.h"
#include "platform/PointerHooks.h"

#include <QByteArray>
#include <QRect>

#include <map>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace velmo {

// The Studio's pointer hooks on X11, on a connection of their own: button presses and releases
// from XInput2 raw events on the root window (which X delivers for every client's windows,
// Velmo's included; they carry no position or click count, so the pointer is asked for and
// clicks are counted here), the pointer from XQueryPointer and the cursor shape from XFixes.
// X counts y downward from the top of the root window; everything handed out is flipped to
// y upward against the root window's height. Without a display everything is empty.
class X11PointerHooks final : public PointerHooks {
    Q_OBJECT
public:
    // The displays' geometries in X pixels (y downward); by default the QScreens'.
    using ScreenGeometries = std::function<QList<QRect>()>;

    // An empty display name means $DISPLAY.
    explicit X11PointerHooks(QByteArray displayName = {}, ScreenGeometries screens = {}, QObject* parent = nullptr);
    ~X11PointerHooks() override;

    bool isActive() const { return m_display != nullptr; }

    std::optional<Token> install(EventMask mask, Handler handler) override;
    void remove(Token token) override;
    QList<QRectF> screenFrames() override;
    QPointF mouseLocation() override;
    std::optional<SystemCursorImage> currentCursor() override;

private:
    struct Installed {
        EventMask mask;
        Handler handler;
    };

    void selectEvents(bool on);
    void readEvents();
    void dispatch(const PointerButtonEvent& event);
    void watchScreen(QObject* screen);
    std::optional<QPoint> pointer();
    int rootHeight() const;

    Display* m_display = nullptr;
    int m_opcode = 0;
    bool m_hasCursorImages = false;
    QSocketNotifier* m_notifier = nullptr;
    ScreenGeometries m_screens;
    ClickCounter m_clicks;
    std::map<Token, Installed> m_installed;
    Token m_nextToken = 1;
};

} // namespace velmo
