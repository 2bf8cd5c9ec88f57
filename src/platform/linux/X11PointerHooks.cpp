#include "X11PointerHooks.h"
#include "X11DisplayConnection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <X11/Xlib.h>
// After Qt: Xlib defines names that Qt uses.
#include "X11ErrorTrap.h"
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <thread>

namespace velmo {

namespace {

// qGuiApp is set under a plain QCoreApplication too.
QGuiApplication* guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// The desktop's own double-click rules where Qt knows them.
ClickCounter desktopClickCounter()
{
    if (guiApplication())
        return ClickCounter(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                            QGuiApplication::styleHints()->mouseDoubleClickDistance());
    return ClickCounter(400, 5);
}

QList<QRect> qtScreenGeometries()
{
    QList<QRect> rects;
    if (!guiApplication())
        return rects;
    // Qt keeps a screen's position in device pixels and scales only its size.
    for (const QScreen* screen : QGuiApplication::screens())
        rects.append(QRect(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio()));
    return rects;
}

std::optional<QPoint> queryPointer(Display* display)
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &buttons))
        return std::nullopt; // on another screen of the display
    return QPoint(rootX, rootY);
}

} // namespace

// The reading thread: its own connection, watching raw button events on the root window (which
// reach it whichever client's window the pointer is over, and also while another client holds a
// grab), each sent to the owner's thread with where the pointer was as it was read.
class X11PointerHooks::Reader {
public:
    static std::unique_ptr<Reader> open(const QByteArray& displayName, X11PointerHooks* owner)
    {
        int opcode = 0, minor = 0;
        Display* display = x11::openXInputDisplay(displayName, opcode, minor);
        if (!display)
            return nullptr;
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            XCloseDisplay(display);
            return nullptr;
        }
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(mask, XI_RawButtonPress);
        XISetMask(mask, XI_RawButtonRelease);
        XIEventMask events{XIAllMasterDevices, int(sizeof(mask)), mask};
        XISelectEvents(display, DefaultRootWindow(display), &events, 1);
        // Once watching is asked for, the server has it: a press another client makes right
        // after (a gesture beginning as the take starts) is not missed because our request
        // came later.
        XSync(display, False);
        return std::unique_ptr<Reader>(new Reader(display, opcode, wake, owner));
    }

    ~Reader()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
        m_thread.join();
        ::close(m_wake);
        XCloseDisplay(m_display);
    }

private:
    Reader(Display* display, int opcode, int wake, X11PointerHooks* owner)
        : m_display(display)
        , m_opcode(opcode)
        , m_wake(wake)
        , m_owner(owner)
        , m_read(owner->m_read)
        , m_thread([this] { run(); })
    {}

    void run()
    {
        pollfd watched[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            // Events Xlib has already read from the socket wait in its queue, not on the socket.
            while (XPending(m_display) > 0)
                read();
            if (::poll(watched, 2, -1) < 0 && errno != EINTR)
                return;
            if (watched[1].revents)
                return;
            if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
        }
    }

    void read()
    {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            return;
        std::optional<Change> change;
        if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            if (raw->detail == Button1 || raw->detail == Button3)
                change = Change{cookie->evtype == XI_RawButtonPress, unsigned(raw->detail), quint32(raw->time),
                                std::nullopt, std::chrono::steady_clock::now()};
        }
        XFreeEventData(m_display, cookie);
        if (!change)
            return;
        change->position = queryPointer(m_display);
        m_read->fetch_add(1);
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, change = *change] { owner->received(change); }, Qt::QueuedConnection);
    }

    Display* m_display;
    int m_opcode;
    int m_wake;
    X11PointerHooks* m_owner;
    std::shared_ptr<std::atomic<int>> m_read;
    std::thread m_thread;
};

X11PointerHooks::X11PointerHooks(QByteArray displayName, ScreenGeometries screens, QObject* parent)
    : PointerHooks(parent)
    , m_displayName(std::move(displayName))
    , m_screens(screens ? std::move(screens) : ScreenGeometries(qtScreenGeometries))
    , m_clicks(desktopClickCounter())
{
    if (QGuiApplication* app = guiApplication()) {
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            watchScreen(screen);
            Q_EMIT screenParametersChanged();
        });
        connect(app, &QGuiApplication::screenRemoved, this, &PointerHooks::screenParametersChanged);
    }
    int minor = 0;
    m_display = x11::openXInputDisplay(m_displayName, m_opcode, minor);
    if (!m_display)
        return;
    int event = 0, error = 0;
    m_hasCursorImages = XFixesQueryExtension(m_display, &event, &error);
}

X11PointerHooks::~X11PointerHooks()
{
    m_reader.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

void X11PointerHooks::watchScreen(QObject* screen)
{
    connect(static_cast<QScreen*>(screen), &QScreen::geometryChanged, this, &PointerHooks::screenParametersChanged);
}

std::optional<PointerHooks::Token> X11PointerHooks::install(EventMask mask, Handler handler)
{
    if (!m_display)
        return std::nullopt;
    if (!m_reader)
        m_reader = Reader::open(m_displayName, this);
    if (!m_reader)
        return std::nullopt;
    const Token token = m_nextToken++;
    m_installed.emplace(token, Installed{mask, std::move(handler)});
    return token;
}

void X11PointerHooks::remove(Token token)
{
    if (m_installed.erase(token) && m_installed.empty())
        m_reader.reset();
}

std::optional<QPoint> X11PointerHooks::pointer()
{
    if (!m_display)
        return std::nullopt;
    return queryPointer(m_display);
}

int X11PointerHooks::rootHeight() const
{
    return m_display ? DisplayHeight(m_display, DefaultScreen(m_display)) : 0;
}

QPointF X11PointerHooks::mouseLocation()
{
    const auto p = pointer();
    if (!p)
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    // The pixel's row counted upward from the bottom: its lower-left corner.
    return QPointF(p->x(), rootHeight() - 1 - p->y());
}

QList<QRectF> X11PointerHooks::screenFrames()
{
    QList<QRectF> frames;
    if (!m_display)
        return frames;
    const int height = rootHeight();
    for (const QRect& r : m_screens())
        frames.append(QRectF(r.x(), height - (r.y() + r.height()), r.width(), r.height()));
    return frames;
}

QList<QRectF> X11PointerHooks::windowFrames(const std::vector<quint64>& windows)
{
    QList<QRectF> frames;
    if (!m_display || windows.empty())
        return frames;
    const int height = rootHeight();
    // A window may be gone by the time it is asked about.
    X11ErrorTrap trap(m_display);
    for (const quint64 id : windows) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, Window(id), &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(m_display, Window(id), DefaultRootWindow(m_display), 0, 0, &x, &y, &child))
            continue;
        // Rows counted upward: the window's bottom row is its frame's minimum edge.
        frames.append(QRectF(x, height - (y + attributes.height), attributes.width, attributes.height));
    }
    return frames;
}

std::optional<SystemCursorImage> X11PointerHooks::currentCursor()
{
    if (!m_display || !m_hasCursorImages)
        return std::nullopt;
    XFixesCursorImage* cursor = XFixesGetCursorImage(m_display);
    if (!cursor)
        return std::nullopt;
    std::optional<SystemCursorImage> result;
    if (cursor->width > 0 && cursor->height > 0 && cursor->width <= 4096 && cursor->height <= 4096) {
        // Xlib hands each 32-bit premultiplied ARGB pixel in an unsigned long.
        QImage bitmap(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
        const unsigned long* pixels = cursor->pixels;
        for (int y = 0; y < int(cursor->height); ++y) {
            auto* row = reinterpret_cast<quint32*>(bitmap.scanLine(y));
            for (int x = 0; x < int(cursor->width); ++x)
                row[x] = quint32(*pixels++ & 0xffffffffu);
        }
        // X cursors are drawn one pixel to the point.
        result =
            SystemCursorImage{QSizeF(cursor->width, cursor->height), QPointF(cursor->xhot, cursor->yhot), {bitmap}};
    }
    XFree(cursor);
    return result;
}

void X11PointerHooks::received(const Change& change)
{
    if (m_installed.empty())
        return; // read before the last handler went
    const QPoint at = change.position.value_or(QPoint());
    std::optional<PointerButtonEvent> report;
    if (change.button == Button1 && change.press) {
        const int count = m_clicks.press(ClickCounter::Button::left, change.serverTime, at);
        report = PointerButtonEvent{PointerButtonEvent::Type::leftDown, count};
    } else if (change.button == Button1) {
        report = PointerButtonEvent{PointerButtonEvent::Type::leftUp, m_clicks.release(ClickCounter::Button::left)};
    } else if (change.button == Button3 && change.press) {
        const int count = m_clicks.press(ClickCounter::Button::right, change.serverTime, at);
        report = PointerButtonEvent{PointerButtonEvent::Type::rightDown, count};
    }
    if (!report)
        return;
    if (change.position)
        report->location = QPointF(change.position->x(), rootHeight() - 1 - change.position->y());
    report->time = change.time;
    dispatch(*report);
}

void X11PointerHooks::dispatch(const PointerButtonEvent& event)
{
    const EventKind kind = event.type == PointerButtonEvent::Type::leftDown ? leftDown
                           : event.type == PointerButtonEvent::Type::leftUp ? leftUp
                                                                            : rightDown;
    // A handler may remove itself or others: walk a copy and skip what is gone.
    std::vector<Token> tokens;
    for (const auto& [token, installed] : m_installed)
        if (installed.mask.testFlag(kind))
            tokens.push_back(token);
    for (const Token token : tokens) {
        const auto it = m_installed.find(token);
        if (it != m_installed.end()) {
            const Handler handler = it->second.handler;
            handler(event);
        }
    }
}

} // namespace velmo

#include "moc_X11PointerHooks.cpp"
