#pragma once

#include "platform/ClickCounter.h"
#include "platform/PointerHooks.h"

#include <QByteArray>
#include <QRect>

#include <atomic>
#include <map>
#include <chrono>
#include <memory>

typedef struct _XDisplay Display;

namespace velmo {

// The Studio's pointer hooks on X11, on a connection of their own: button presses and releases
// from XInput2 raw events on the root window (which X delivers for every client's windows,
// Velmo's included; they carry no position or click count, so the pointer is asked for and
// clicks are counted here), the pointer from XQueryPointer and the cursor shape from XFixes.
// The button events are read on a thread of their own, with a connection of its own, which
// asks where the pointer is as soon as it reads one: a main thread busy for half a second would
// otherwise ask after a drag had moved on. Handlers still run on the main thread.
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
    QList<QRectF> windowFrames(const std::vector<quint64>& windows) override;

    // How many button changes the reading thread has taken from the server so far: tells that
    // one was read without running the event loop.
    int buttonChangesRead() const { return m_read->load(); }

private:
    // A button change as the reading thread saw it: X pixels, y downward.
    struct Change {
        bool press = false;
        unsigned int button = 0;
        quint32 serverTime = 0;
        std::optional<QPoint> position;
        std::chrono::steady_clock::time_point time;
    };
    class Reader;

    struct Installed {
        EventMask mask;
        Handler handler;
    };

    void received(const Change& change);
    void dispatch(const PointerButtonEvent& event);
    void watchScreen(QObject* screen);
    std::optional<QPoint> pointer();
    int rootHeight() const;

    Display* m_display = nullptr;
    int m_opcode = 0;
    bool m_hasCursorImages = false;
    QByteArray m_displayName;
    std::unique_ptr<Reader> m_reader; // while a handler is installed
    std::shared_ptr<std::atomic<int>> m_read = std::make_shared<std::atomic<int>>(0);
    ScreenGeometries m_screens;
    ClickCounter m_clicks;
    std::map<Token, Installed> m_installed;
    Token m_nextToken = 1;
};

} // namespace velmo
