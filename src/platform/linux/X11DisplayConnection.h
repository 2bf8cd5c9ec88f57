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

// Opens a connection of its own (an empty name means $DISPLAY) to a display with XInput 2.
// Version 2.2 is asked for: from 2.1 on, raw events arrive also while another client holds a
// grab, and 2.2 adds raw touch events. Null without a display or XInput 2; otherwise `opcode`
// is the extension's major opcode and `minor` the 2.x version the server speaks.
_XDisplay* openXInputDisplay(const QByteArray& name, int& opcode, int& minor);

} // namespace velmo::x11
