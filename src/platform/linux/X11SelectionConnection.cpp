/*
 * Opens a private xcb connection with a one-pixel window, learns atoms in both directions and
 * waits for chosen events. open() has to succeed before the other calls, which use the connection
 * without checking it. atom() and atomNames() fill the same pair of tables, so a name learnt
 * either way costs no second round trip. waitFor() takes events off the connection's one queue, so
 * whatever its caller does not match has to be dealt with in `other`.
 */
#include "X11SelectionConnection.h"

#include <QThread>

#include <poll.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace velmo {

namespace {

constexpr int selectionConnectAttempts = 5;
// How often a wait looks whether it should give up.
constexpr qint64 wakeInterval = 50;

} // namespace

X11SelectionConnection::~X11SelectionConnection()
{
    // Closing the connection also makes the server destroy the window.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11SelectionConnection::open(const QByteArray& displayName)
{
    int screenNumber = 0;
    const char* name = displayName.isEmpty() ? nullptr : displayName.constData();
    // xcb_connect returns an object even when it fails, so a failed attempt must be disconnected
    // too. With five attempts at most there are four pauses, 80 ms of sleeping in all.
    m_connection = xcb_connect(name, &screenNumber);
    // A server that is busy accepting others can reset a new connection: a few tries.
    for (int attempt = 1; xcb_connection_has_error(m_connection) && attempt < selectionConnectAttempts; ++attempt) {
        xcb_disconnect(m_connection);
        QThread::msleep(20);
        m_connection = xcb_connect(name, &screenNumber);
    }
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Stops on the last screen at the latest: with two screens and screenNumber 1, rem goes from 2
    // to 1 after one step.
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;

    m_window = xcb_generate_id(m_connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_flush(m_connection);
    return isOpen();
}

// Interns the name, creating the atom if the server lacks it. A failed request gives XCB_NONE and
// is not remembered, so the next call asks again.
xcb_atom_t X11SelectionConnection::atom(const QByteArray& name)
{
    const auto known = m_atoms.constFind(name);
    if (known != m_atoms.cend())
        return *known;
    XcbPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    if (value != XCB_NONE) {
        m_atoms.insert(name, value);
        m_names.insert(value, name);
    }
    return value;
}

QList<QByteArray> X11SelectionConnection::atomNames(const QList<xcb_atom_t>& list)
{
    // All requests go out before the first reply is awaited, which is what keeps this to one round
    // trip; an atom listed twice is asked for once.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t a : list)
        if (!m_names.contains(a)
            && std::none_of(asked.begin(), asked.end(), [a](const auto& p) { return p.first == a; }))
            asked.emplace_back(a, xcb_get_atom_name(m_connection, a));
    for (const auto& [a, cookie] : asked) {
        XcbPointer<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        if (reply) {
            const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            m_names.insert(a, name);
            m_atoms.insert(name, a);
        }
    }
    QList<QByteArray> result;
    // The result is as long as the list: an atom whose name could not be had leaves an empty entry
    // in its place.
    for (const xcb_atom_t a : list)
        result.append(m_names.value(a));
    return result;
}

XcbEvent X11SelectionConnection::waitFor(const std::function<bool(xcb_generic_event_t*)>& match,
                                         const std::function<void(xcb_generic_event_t*)>& other,
                                         QDeadlineTimer deadline, const std::function<bool()>& givenUp)
{
    for (;;) {
        // Events read along with replies wait in xcb's queue, out of the socket's sight.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
            // Owns the event from here on, so `other` must not keep the pointer: it is freed when
            // this turn ends.
            XcbEvent event(raw);
            if (match(raw))
                return event;
            if (other)
                other(raw);
        }
        if (xcb_connection_has_error(m_connection) || (givenUp && givenUp()))
            return {};
        // Checked after the queue is drained, so even an expired deadline lets events already here
        // be matched. The loop does not flush: requests whose answer is awaited must be sent
        // first.
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return {};
        qint64 timeout = left; // -1: no deadline
        // With 200 ms left the poll lasts 50 ms, with 30 ms left it lasts 30; without a deadline
        // it is 50 as well.
        if (givenUp)
            timeout = left < 0 ? wakeInterval : std::min(left, wakeInterval);
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::min<qint64>(timeout, std::numeric_limits<int>::max())));
    }
}

} // namespace velmo
