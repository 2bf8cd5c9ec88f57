#pragma once

#include "platform/MediaCapture.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace velmo::x11 {

// An XCB reply, freed with its owner.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value)
{
    return Reply<T>(value, &std::free);
}

// An XCB connection of its own. XCB reports each request's error to the request's caller, not
// to a handler shared by the process, so a connection can be used on any thread.
class CaptureConnection {
public:
    // An empty name means the DISPLAY of the environment.
    explicit CaptureConnection(const QByteArray& name);
    ~CaptureConnection();
    CaptureConnection(const CaptureConnection&) = delete;
    CaptureConnection& operator=(const CaptureConnection&) = delete;

    // Null when the display cannot be reached.
    xcb_connection_t* get() const { return m_connection; }
    quint32 root() const { return m_root; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    quint32 atom(const char* name) const;

private:
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    int m_width = 0;
    int m_height = 0;
};

// The connected XRandR outputs that show a picture, named as the server names them (which Qt
// uses as QScreen::name()); a server without RandR has one screen, "default".
std::vector<CaptureDisplay> captureDisplays(const CaptureConnection& connection);

// The top-level windows front to back: the window manager's clients in stacking order, or
// without a window manager the root's mapped children.
std::vector<CaptureWindow> captureWindows(const CaptureConnection& connection);

// The application's name for a window: WM_CLASS's class, else its instance, else the
// process's command name from `procRoot`/<pid>/comm.
QString captureWindowOwner(const QByteArray& wmClass, qint64 pid, const QString& procRoot = QStringLiteral("/proc"));

} // namespace velmo::x11
