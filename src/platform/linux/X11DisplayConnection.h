#pragma once

#include <QByteArray>

struct _XDisplay;

namespace velmo::x11 {

// A connection to the X display, opened on first use and closed with its owner. A server
// busy accepting other clients can reset a new connection, so opening tries a few times.
class DisplayConnection {
public:
    // An empty name means the DISPLAY of the environment.
    explicit DisplayConnection(QByteArray name = {});
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Null when there is no display.
    _XDisplay* get();

private:
    QByteArray m_name;
    _XDisplay* m_display = nullptr;
    bool m_opened = false;
};

} // namespace velmo::x11
