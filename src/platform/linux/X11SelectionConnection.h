#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace velmo {

struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, XcbFree>;
using XcbEvent = XcbPointer<xcb_generic_event_t>;

// A connection of its own to the X server with a small unmapped window that hears of changes
// to its properties (where selection answers arrive), and the atom names it has learnt. Used
// by one thread at a time.
class X11SelectionConnection {
public:
    X11SelectionConnection() = default;
    ~X11SelectionConnection();
    X11SelectionConnection(const X11SelectionConnection&) = delete;
    X11SelectionConnection& operator=(const X11SelectionConnection&) = delete;

    // An empty display name means the DISPLAY of the environment; false without a display.
    bool open(const QByteArray& displayName);
    bool isOpen() const { return m_connection && !xcb_connection_has_error(m_connection); }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t window() const { return m_window; }

    xcb_atom_t atom(const QByteArray& name);
    // The names of the atoms, in order; unknown ones are asked for in one round trip.
    QList<QByteArray> atomNames(const QList<xcb_atom_t>& list);

    // Waits for the first event `match` accepts, handing the others to `other`, until the
    // deadline passes or `givenUp` says to stop (asked at least every 50 ms); none then.
    XcbEvent waitFor(const std::function<bool(xcb_generic_event_t*)>& match,
                     const std::function<void(xcb_generic_event_t*)>& other, QDeadlineTimer deadline,
                     const std::function<bool()>& givenUp = {});

    static uint8_t eventType(const xcb_generic_event_t* event) { return event->response_type & 0x7f; }

    // Targets that stand for text; read in this order of preference.
    static inline const QByteArray utf8MimeTarget = "text/plain;charset=utf-8";
    static inline const QByteArray utf8Target = "UTF8_STRING";
    static inline const QByteArray plainTarget = "text/plain";
    static inline const QByteArray latin1Target = "STRING";

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    QHash<QByteArray, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QByteArray> m_names;
};

} // namespace velmo
