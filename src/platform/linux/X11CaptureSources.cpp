/*
 * Lists the monitors and windows that can be captured, over an XCB connection opened once per
 * CaptureConnection. captureDisplays asks RandR and falls back to the whole screen. captureWindows
 * takes the window manager's list, or the root's children without one, and queries each window for
 * its place, title, owner and visibility. Windows can vanish between two requests, so a missing
 * reply is treated as an ordinary case throughout.
 */
#include "X11CaptureSources.h"

#include <QFile>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace velmo::x11 {

namespace {

constexpr int connectAttempts = 3;

struct Property {
    quint32 type = 0;
    int format = 0;
    QByteArray bytes{};
};

// Reads at most `length` bytes of a property of any type; callers check type and format
// themselves. An atom the server does not know gives no value without a request being sent.
std::optional<Property> readProperty(xcb_connection_t* c, quint32 window, quint32 atom, quint32 length = 4096)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // The protocol counts the length in units of four bytes, so the default 4096 asks for 1024 of
    // them.
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, length / 4), nullptr));
    // A reply of type none means that the window exists but lacks the property.
    if (!r || r->type == XCB_ATOM_NONE)
        return std::nullopt;
    const int size = xcb_get_property_value_length(r.get());
    return Property{r->type, r->format, QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), size)};
}

// Used for any list of 32-bit items, atoms as well as windows. Bytes left over at the end are
// dropped: 10 bytes give 2 items. Another format gives an empty list.
std::vector<quint32> windowList(const Property& property)
{
    std::vector<quint32> windows;
    if (property.format != 32 || property.bytes.size() < 4)
        return windows;
    windows.resize(property.bytes.size() / 4);
    std::memcpy(windows.data(), property.bytes.constData(), windows.size() * 4);
    return windows;
}

QString windowTitle(const CaptureConnection& connection, quint32 window)
{
    xcb_connection_t* c = connection.get();
    // The UTF-8 title of the window manager standard comes first; the older WM_NAME is read only
    // when that one is missing, empty or of another type.
    if (auto name = readProperty(c, window, connection.atom("_NET_WM_NAME"));
        name && name->type == connection.atom("UTF8_STRING") && !name->bytes.isEmpty())
        return QString::fromUtf8(name->bytes);
    if (auto name = readProperty(c, window, XCB_ATOM_WM_NAME)) {
        // STRING is Latin-1; anything else (COMPOUND_TEXT, UTF8_STRING) is read as UTF-8,
        // right for the ASCII most programs put there.
        return name->type == XCB_ATOM_STRING ? QString::fromLatin1(name->bytes) : QString::fromUtf8(name->bytes);
    }
    return {};
}

} // namespace

// A failure is not thrown: the connection stays unset, and atom, captureDisplays and
// captureWindows then return none or empty lists.
CaptureConnection::CaptureConnection(const QByteArray& name)
{
    // A server busy accepting other clients can reset a new connection: try a few times.
    for (int attempt = 0; attempt < connectAttempts; ++attempt) {
        // Pauses only between attempts, so three failures cost 40 ms of waiting at most.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int screenNumber = 0;
        xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
        if (xcb_connection_has_error(c)) {
            // xcb_connect returns an object even when it fails, and that has to be freed too.
            xcb_disconnect(c);
            continue;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Moves on to the screen the display name chose: ":0.1" gives number 1, hence one step.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        // The server answered but has no such screen, which another attempt would not change.
        if (!screens.rem) {
            xcb_disconnect(c);
            return;
        }
        m_connection = c;
        m_root = screens.data->root;
        m_width = screens.data->width_in_pixels;
        m_height = screens.data->height_in_pixels;
        return;
    }
}

CaptureConnection::~CaptureConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 CaptureConnection::atom(const char* name) const
{
    if (!m_connection)
        return XCB_ATOM_NONE;
    // The 1 asks for existing atoms only. A name no client has used yet gives none, and
    // readProperty then reports the property as absent.
    auto r = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : quint32(XCB_ATOM_NONE);
}

std::vector<CaptureDisplay> captureDisplays(const CaptureConnection& connection)
{
    xcb_connection_t* c = connection.get();
    if (!c)
        return {};
    std::vector<CaptureDisplay> displays;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    // The server answers RandR 1.3 requests only to a client that said it speaks 1.3.
    auto version = randr && randr->present
                       ? reply(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr))
                       : reply<xcb_randr_query_version_reply_t>(nullptr);
    // This request came with RandR 1.3, so an older server skips it and gets the fallback below.
    // It returns what the server already knows, without probing the monitors again.
    auto resources = version && (version->major_version > 1 || version->minor_version >= 3)
                         ? reply(xcb_randr_get_screen_resources_current_reply(
                             c, xcb_randr_get_screen_resources_current(c, connection.root()), nullptr))
                         : reply<xcb_randr_get_screen_resources_current_reply_t>(nullptr);
    if (resources) {
        const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int i = 0; i < count; ++i) {
            auto output = reply(xcb_randr_get_output_info_reply(
                c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
            // An output can have a monitor plugged in and still be switched off; it then has no
            // CRTC and shows nothing to capture.
            if (!output || output->connection != XCB_RANDR_CONNECTION_CONNECTED || output->crtc == XCB_NONE)
                continue;
            auto crtc = reply(xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
            // The CRTC holds the monitor's place within the root window, so a second monitor right
            // of a 1920 wide one has x = 1920.
            if (!crtc || crtc->width == 0 || crtc->height == 0)
                continue;
            const QString name =
                QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                                  xcb_randr_get_output_info_name_length(output.get()));
            displays.push_back({name, QRect(crtc->x, crtc->y, crtc->width, crtc->height)});
        }
    }
    // Also reached when RandR is there but no output is lit, so with a working connection the list
    // is never empty.
    if (displays.empty())
        displays.push_back({QStringLiteral("default"), QRect(0, 0, connection.width(), connection.height())});
    return displays;
}

std::vector<CaptureWindow> captureWindows(const CaptureConnection& connection)
{
    xcb_connection_t* c = connection.get();
    if (!c)
        return {};
    const quint32 root = connection.root();
    // The stacking list runs bottom to top; the plain client list is in mapping order.
    std::vector<quint32> ids;
    // True as soon as a list property exists, even an empty one: a window manager without windows
    // must not lead to the root's children being listed.
    bool managed = false;
    for (const char* name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        // Allows 1 MiB, room for 262144 window ids, as a cut-off list would lose windows.
        if (auto list = readProperty(c, root, connection.atom(name), 1 << 20); list && list->type == XCB_ATOM_WINDOW) {
            ids = windowList(*list);
            managed = true;
            break;
        }
    }
    if (!managed) {
        // The root's children also come bottom to top, so the reversal below suits both sources.
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            ids.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // Puts the topmost window first; with the plain client list it is the one mapped last.
    std::reverse(ids.begin(), ids.end());

    const quint32 pidAtom = connection.atom("_NET_WM_PID");
    const quint32 stateAtom = connection.atom("_NET_WM_STATE");
    const quint32 hiddenAtom = connection.atom("_NET_WM_STATE_HIDDEN");
    std::vector<CaptureWindow> windows;
    for (quint32 id : ids) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
        auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
        // The geometry's own x and y are relative to the parent, often a frame the window manager
        // put around the window. Translating the window's corner (0, 0) to the root gives its
        // place on the screen.
        auto position =
            reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
        if (!attributes || !geometry || !position || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue; // gone since the list was read, or nothing to see
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Without a window manager's list, unmapped children of the root are mostly helper
        // windows, so they are left out. Listed windows stay in even when unmapped and are marked
        // as not on screen.
        if (!managed && !viewable)
            continue;
        CaptureWindow window;
        window.id = id;
        if (auto pid = readProperty(c, id, pidAtom); pid && pid->format == 32 && pid->bytes.size() >= 4) {
            quint32 value = 0;
            // Copied, since the bytes need not be aligned for a 32-bit read. A window without the
            // property keeps its default pid.
            std::memcpy(&value, pid->bytes.constData(), 4);
            window.pid = value;
        }
        window.title = windowTitle(connection, id);
        const auto wmClass = readProperty(c, id, XCB_ATOM_WM_CLASS);
        window.owner = captureWindowOwner(wmClass ? wmClass->bytes : QByteArray(), window.pid);
        window.frame = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        bool hidden = false;
        if (auto state = readProperty(c, id, stateAtom); state && state->type == XCB_ATOM_ATOM) {
            const std::vector<quint32> atoms = windowList(*state);
            // Some window managers keep a minimised window mapped and only set this state, so
            // being viewable alone does not prove that it shows.
            hidden = std::find(atoms.begin(), atoms.end(), hiddenAtom) != atoms.end();
        }
        window.onScreen = viewable && !hidden;
        windows.push_back(std::move(window));
    }
    return windows;
}

// Tries the class, then the instance, then the process name, and returns an empty string when all
// are missing. The process folder is a parameter, so it can be pointed elsewhere.
QString captureWindowOwner(const QByteArray& wmClass, qint64 pid, const QString& procRoot)
{
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
    const QList<QByteArray> parts = wmClass.split('\0');
    // "term\0Terminal\0" splits into "term", "Terminal" and an empty part, giving "Terminal". An
    // empty WM_CLASS fails both checks and leads on to the process.
    if (parts.size() >= 2 && !parts[1].isEmpty())
        return QString::fromUtf8(parts[1]);
    if (!parts.isEmpty() && !parts[0].isEmpty())
        return QString::fromUtf8(parts[0]);
    if (pid > 0) {
        QFile comm(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/comm"));
        // The process may have ended by now, and then the file does not open. The kernel ends the
        // name with a line break, which trimmed removes.
        if (comm.open(QIODevice::ReadOnly))
            return QString::fromUtf8(comm.readAll().trimmed());
    }
    return {};
}

} // namespace velmo::x11
