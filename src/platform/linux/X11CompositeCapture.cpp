#include "X11CompositeCapture.h"

#include "CaptureThread.h"
#include "X11CaptureSources.h"

#include <QHash>
#include <QPainter>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace velmo::x11 {

namespace {

xcb_render_fixed_t fixed(double value)
{
    return static_cast<xcb_render_fixed_t>(value * 65536.0);
}

// A picture the grabber draws into, with the pixmap under it, remade when its size changes.
struct Canvas {
    xcb_pixmap_t pixmap = XCB_NONE;
    xcb_render_picture_t picture = XCB_NONE;
    QSize size{};
};

// A shared memory segment the server writes pictures into, sparing a copy through the socket.
struct SharedImage {
    int id = -1;
    void* address = nullptr;
    xcb_shm_seg_t segment = XCB_NONE;
    size_t size = 0;
};

enum class Grab { picture, skipped, gone };

class CompositeGrabber {
public:
    CompositeGrabber(const QByteArray& displayName, VideoStreamRequest request)
        : m_connection(displayName)
        , m_request(std::move(request))
    {
        m_c = m_connection.get();
        if (!m_c)
            throw MediaCaptureError("The screen can’t be captured: the X display can’t be reached.");
        setUpExtensions();
    }

    ~CompositeGrabber()
    {
        for (Canvas* canvas : {&m_full, &m_scaled})
            freeCanvas(*canvas);
        if (m_damage != XCB_NONE)
            xcb_damage_destroy(m_c, m_damage);
        if (m_shared.segment != XCB_NONE)
            xcb_shm_detach(m_c, m_shared.segment);
        xcb_flush(m_c);
        if (m_shared.address)
            shmdt(m_shared.address);
    }

    CompositeGrabber(const CompositeGrabber&) = delete;
    CompositeGrabber& operator=(const CompositeGrabber&) = delete;

    xcb_connection_t* connection() const { return m_c; }
    quint32 root() const { return m_connection.root(); }
    const CaptureConnection& captureConnection() const { return m_connection; }
    const VideoStreamRequest& request() const { return m_request; }

    // The whole of `area` of the desktop, windows composed bottom to top. Nothing is done
    // while the screen has not changed (no damage, the pointer where it was, the same windows
    // left out): the last picture stands, at no cost. Once a second a picture is made all the
    // same, in case a change went unreported.
    Grab grabDisplay(QRect area, const std::vector<quint64>& excluded, QImage& picture)
    {
        pollEvents(XCB_NONE);
        const auto now = std::chrono::steady_clock::now();
        const QPoint pointer = m_request.showsCursor ? pointerPosition() : QPoint();
        if (m_damage != XCB_NONE && !m_damaged && excluded == m_lastExcluded && pointer == m_lastPointer
            && now - m_lastPicture < std::chrono::seconds(1))
            return Grab::skipped;
        m_damaged = false;
        m_lastExcluded = excluded;
        m_lastPointer = pointer;
        m_lastPicture = now;
        if (m_damage != XCB_NONE)
            xcb_damage_subtract(m_c, m_damage, XCB_NONE, XCB_NONE);
        // What the picture needs to know is asked at once and the answers read afterwards: one
        // wait for the server instead of one per question.
        const xcb_query_tree_cookie_t treeAsked = xcb_query_tree(m_c, root());
        const xcb_get_property_cookie_t wallpaperAsked = askWallpaper();
        std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorAsked;
        if (m_request.showsCursor && m_cursor)
            cursorAsked = xcb_xfixes_get_cursor_image(m_c);
        const Canvas& canvas = canvasOf(m_full, area.size());
        fillBlack(canvas);
        drawWallpaper(canvas, area.topLeft(), wallpaperAsked);

        auto tree = reply(xcb_query_tree_reply(m_c, treeAsked, nullptr));
        if (!tree) {
            if (cursorAsked)
                xcb_discard_reply(m_c, cursorAsked->sequence);
            return xcb_connection_has_error(m_c) ? Grab::gone : Grab::skipped;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributeCookies(count);
        std::vector<xcb_get_geometry_cookie_t> geometryCookies(count);
        for (int i = 0; i < count; ++i) {
            attributeCookies[i] = xcb_get_window_attributes(m_c, children[i]);
            geometryCookies[i] = xcb_get_geometry(m_c, children[i]);
        }
        const std::unordered_set<quint32>& skipped = topLevelsOf(excluded, now);
        for (int i = 0; i < count; ++i) {
            auto attributes = reply(xcb_get_window_attributes_reply(m_c, attributeCookies[i], nullptr));
            auto geometry = reply(xcb_get_geometry_reply(m_c, geometryCookies[i], nullptr));
            if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || skipped.contains(children[i]))
                continue;
            const QRect outer(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                              geometry->height + 2 * geometry->border_width);
            if (!outer.intersects(area))
                continue;
            drawWindow(canvas, children[i], attributes->visual, QPoint(0, 0), outer.translated(-area.topLeft()));
        }
        picture = readBack(canvas, area.topLeft(), cursorAsked);
        discardErrors();
        return picture.isNull() ? Grab::skipped : Grab::picture;
    }

    // One window's own content, without its border.
    Grab grabWindow(xcb_window_t window, QImage& picture)
    {
        auto attributes = reply(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr));
        auto geometry = reply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
        auto origin =
            reply(xcb_translate_coordinates_reply(m_c, xcb_translate_coordinates(m_c, window, root(), 0, 0), nullptr));
        if (!attributes || !geometry || !origin || windowDestroyed(window))
            return Grab::gone;
        if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return Grab::skipped; // minimised or on another desktop: the last picture stands
        const QSize size(geometry->width, geometry->height);
        std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorAsked;
        if (m_request.showsCursor && m_cursor)
            cursorAsked = xcb_xfixes_get_cursor_image(m_c);
        const Canvas& canvas = canvasOf(m_full, size);
        fillBlack(canvas);
        const int border = geometry->border_width;
        drawWindow(canvas, window, attributes->visual, QPoint(border, border), QRect(QPoint(0, 0), size));
        picture = readBack(canvas, QPoint(origin->dst_x, origin->dst_y), cursorAsked);
        discardErrors();
        return picture.isNull() ? Grab::skipped : Grab::picture;
    }

    // Automatic redirection keeps the windows on screen while giving each a pixmap to read;
    // the root's damage tells when anything on it changed.
    void redirectRoot()
    {
        xcb_composite_redirect_subwindows(m_c, root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        if (m_damageEvent == 0)
            return;
        m_damage = xcb_generate_id(m_c);
        xcb_damage_create(m_c, m_damage, root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }

    void redirectWindow(xcb_window_t window)
    {
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, window, XCB_CW_EVENT_MASK, &events);
        auto error = reply(xcb_request_check(
            m_c, xcb_composite_redirect_window_checked(m_c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        // BadAccess: another client redirected it by hand (a compositing manager does so with
        // every window), and its pixmap can be named all the same.
        if (error && error->error_code != XCB_ACCESS)
            throw MediaCaptureError("The window can’t be captured: it is no longer open.");
    }

private:
    void setUpExtensions()
    {
        auto composite = reply(xcb_composite_query_version_reply(m_c, xcb_composite_query_version(m_c, 0, 4), nullptr));
        if (!composite || (composite->major_version == 0 && composite->minor_version < 2))
            throw MediaCaptureError("The screen can’t be captured: the X server has no Composite extension.");
        auto render = reply(xcb_render_query_version_reply(m_c, xcb_render_query_version(m_c, 0, 11), nullptr));
        if (!render)
            throw MediaCaptureError("The screen can’t be captured: the X server has no Render extension.");
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (damage && damage->present
            && reply(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr)))
            m_damageEvent = damage->first_event;
        auto fixes = reply(xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 4, 0), nullptr));
        m_cursor = fixes && fixes->major_version >= 1;
        readFormats();
        setUpSharedMemory();
        m_wallpaperAtom = m_connection.atom("_XROOTPMAP_ID");
    }

    void readFormats()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
            throw MediaCaptureError("The screen can’t be captured: the X server's byte order is not supported.");
        for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
            if (it.data->root == root())
                m_rootDepth = it.data->root_depth;
        bool wordPixels = false;
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
            if (it.data->depth == m_rootDepth && it.data->bits_per_pixel == 32)
                wordPixels = true;
        if (m_rootDepth != 24 || !wordPixels)
            throw MediaCaptureError("The screen can’t be captured: only 24-bit colour displays are supported.");

        auto formats = reply(xcb_render_query_pict_formats_reply(m_c, xcb_render_query_pict_formats(m_c), nullptr));
        if (!formats)
            throw MediaCaptureError("The screen can’t be captured: the X server lists no picture formats.");
        QHash<quint32, bool> formatAlpha;
        for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
             xcb_render_pictforminfo_next(&it)) {
            const xcb_render_pictforminfo_t& info = *it.data;
            if (info.type != XCB_RENDER_PICT_TYPE_DIRECT)
                continue;
            formatAlpha.insert(info.id, info.direct.alpha_mask != 0);
            if (info.direct.red_shift == 16 && info.direct.red_mask == 0xff && info.direct.green_shift == 8
                && info.direct.blue_shift == 0) {
                if (info.depth == 24 && info.direct.alpha_mask == 0)
                    m_rgbFormat = info.id;
                if (info.depth == 32 && info.direct.alpha_shift == 24 && info.direct.alpha_mask == 0xff)
                    m_argbFormat = info.id;
            }
        }
        for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
             xcb_render_pictscreen_next(&screens))
            for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
                 xcb_render_pictdepth_next(&depths))
                for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                     xcb_render_pictvisual_next(&visuals))
                    if (formatAlpha.contains(visuals.data->format))
                        m_visualFormats.insert(visuals.data->visual,
                                               {visuals.data->format, formatAlpha.value(visuals.data->format)});
        if (m_rgbFormat == XCB_NONE || m_argbFormat == XCB_NONE)
            throw MediaCaptureError(
                "The screen can’t be captured: the X server lacks the 24- and 32-bit picture formats.");
    }

    void setUpSharedMemory()
    {
        auto version = reply(xcb_shm_query_version_reply(m_c, xcb_shm_query_version(m_c), nullptr));
        if (!version)
            return; // pictures come through the socket instead
        m_hasShm = true;
    }

    // Makes the segment at least `bytes` large; false when shared memory cannot be had (a
    // remote display), and pictures then come through the socket.
    bool sharedImage(size_t bytes)
    {
        if (!m_hasShm)
            return false;
        if (m_shared.size >= bytes)
            return true;
        if (m_shared.segment != XCB_NONE) {
            xcb_shm_detach(m_c, m_shared.segment);
            shmdt(m_shared.address);
            m_shared = {};
        }
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            m_hasShm = false;
            return false;
        }
        void* address = shmat(id, nullptr, 0);
        const xcb_shm_seg_t segment = xcb_generate_id(m_c);
        auto error = reply(xcb_request_check(m_c, xcb_shm_attach_checked(m_c, segment, id, 0)));
        // Marked for removal at once: it goes away with the last of us and the server.
        shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1) || error) {
            if (address != reinterpret_cast<void*>(-1))
                shmdt(address);
            m_hasShm = false;
            return false;
        }
        m_shared = {id, address, segment, bytes};
        return true;
    }

    // Canvases are ARGB: Render makes every pixel drawn onto them from an opaque window
    // opaque, so the pictures read back are RGB32 as they stand.
    const Canvas& canvasOf(Canvas& canvas, QSize size)
    {
        if (canvas.size == size && canvas.picture != XCB_NONE)
            return canvas;
        freeCanvas(canvas);
        canvas.pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, 32, canvas.pixmap, root(), size.width(), size.height());
        canvas.picture = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, canvas.picture, canvas.pixmap, m_argbFormat, 0, nullptr);
        canvas.size = size;
        return canvas;
    }

    void freeCanvas(Canvas& canvas)
    {
        if (canvas.picture != XCB_NONE)
            xcb_render_free_picture(m_c, canvas.picture);
        if (canvas.pixmap != XCB_NONE)
            xcb_free_pixmap(m_c, canvas.pixmap);
        canvas = {};
    }

    void fillBlack(const Canvas& canvas)
    {
        const xcb_render_color_t black{0, 0, 0, 0xffff};
        const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(canvas.size.width()),
                                  static_cast<uint16_t>(canvas.size.height())};
        xcb_render_fill_rectangles(m_c, XCB_RENDER_PICT_OP_SRC, canvas.picture, black, 1, &all);
    }

    // The wallpaper a desktop sets on the root (the _XROOTPMAP_ID convention); without one
    // the background stays black.
    xcb_get_property_cookie_t askWallpaper()
    {
        return xcb_get_property(m_c, 0, root(), m_wallpaperAtom, XCB_ATOM_PIXMAP, 0, 1);
    }

    void drawWallpaper(const Canvas& canvas, QPoint origin, xcb_get_property_cookie_t asked)
    {
        auto property = reply(xcb_get_property_reply(m_c, asked, nullptr));
        if (!property || property->type != XCB_ATOM_PIXMAP || xcb_get_property_value_length(property.get()) < 4)
            return;
        xcb_pixmap_t wallpaper = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
        const xcb_render_picture_t source = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, source, wallpaper, m_rgbFormat, 0, nullptr);
        xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, canvas.picture,
                             static_cast<int16_t>(origin.x()), static_cast<int16_t>(origin.y()), 0, 0, 0, 0,
                             static_cast<uint16_t>(canvas.size.width()), static_cast<uint16_t>(canvas.size.height()));
        xcb_render_free_picture(m_c, source);
    }

    // Draws `window`'s pixmap, from `from` inside it, into `to` on the canvas. A window that
    // went away meanwhile only leaves errors, which are discarded.
    void drawWindow(const Canvas& canvas, xcb_window_t window, xcb_visualid_t visual, QPoint from, QRect to)
    {
        const auto format = m_visualFormats.constFind(visual);
        if (format == m_visualFormats.cend())
            return;
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_composite_name_window_pixmap(m_c, window, pixmap);
        const xcb_render_picture_t source = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, source, pixmap, format->format, 0, nullptr);
        xcb_render_composite(m_c, format->alpha ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, source, XCB_NONE,
                             canvas.picture, static_cast<int16_t>(from.x()), static_cast<int16_t>(from.y()), 0, 0,
                             static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()),
                             static_cast<uint16_t>(to.width()), static_cast<uint16_t>(to.height()));
        xcb_render_free_picture(m_c, source);
        xcb_free_pixmap(m_c, pixmap);
    }

    // The window manager frames (children of the root) that hold the given windows, looked up
    // again when the windows change and once a second (a window manager may reframe one).
    const std::unordered_set<quint32>& topLevelsOf(const std::vector<quint64>& windows,
                                                   std::chrono::steady_clock::time_point now)
    {
        if (m_topsOf != windows || !m_topsFound || now - *m_topsFound >= std::chrono::seconds(1)) {
            m_tops = findTopLevels(windows);
            m_topsOf = windows;
            m_topsFound = now;
        }
        return m_tops;
    }

    std::unordered_set<quint32> findTopLevels(const std::vector<quint64>& windows)
    {
        std::unordered_set<quint32> tops;
        for (quint64 id : windows) {
            auto window = static_cast<xcb_window_t>(id);
            for (int depth = 0; depth < 16 && window != XCB_NONE; ++depth) {
                auto tree = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
                if (!tree)
                    break;
                if (tree->parent == root()) {
                    tops.insert(window);
                    break;
                }
                window = tree->parent;
            }
        }
        return tops;
    }

    // The canvas scaled on the server to the request's size, read into a picture of our own,
    // with the pointer drawn in. `origin` is the canvas's top left on the desktop.
    QImage readBack(const Canvas& full, QPoint origin, std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorAsked)
    {
        QSize size = m_request.size.isEmpty() ? full.size : m_request.size;
        const Canvas* source = &full;
        if (size != full.size) {
            const Canvas& scaled = canvasOf(m_scaled, size);
            const double sx = double(full.size.width()) / size.width();
            const double sy = double(full.size.height()) / size.height();
            const xcb_render_transform_t transform{fixed(sx), 0, 0, 0, fixed(sy), 0, 0, 0, fixed(1)};
            xcb_render_set_picture_transform(m_c, full.picture, transform);
            static constexpr char filter[] = "bilinear";
            xcb_render_set_picture_filter(m_c, full.picture, sizeof(filter) - 1, filter, 0, nullptr);
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, full.picture, XCB_NONE, scaled.picture, 0, 0, 0, 0, 0, 0,
                                 static_cast<uint16_t>(size.width()), static_cast<uint16_t>(size.height()));
            const xcb_render_transform_t identity{fixed(1), 0, 0, 0, fixed(1), 0, 0, 0, fixed(1)};
            xcb_render_set_picture_transform(m_c, full.picture, identity);
            source = &scaled;
        }
        QImage& picture = unusedPicture(size);
        const bool read = readPixels(source->pixmap, size, picture);
        if (cursorAsked) {
            if (!read)
                xcb_discard_reply(m_c, cursorAsked->sequence);
            else
                drawCursor(picture, *cursorAsked, origin, double(size.width()) / full.size.width(),
                           double(size.height()) / full.size.height());
        }
        return read ? picture : QImage();
    }

    // Reads the pixmap into `picture`, a picture of its size that nobody else holds.
    bool readPixels(xcb_pixmap_t pixmap, QSize size, QImage& picture)
    {
        const size_t bytes = size_t(size.width()) * size.height() * 4;
        const uint8_t* data = nullptr;
        Reply<xcb_get_image_reply_t> plain = reply<xcb_get_image_reply_t>(nullptr);
        if (sharedImage(bytes)) {
            auto shared =
                reply(xcb_shm_get_image_reply(m_c,
                                              xcb_shm_get_image(m_c, pixmap, 0, 0, static_cast<uint16_t>(size.width()),
                                                                static_cast<uint16_t>(size.height()), ~0u,
                                                                XCB_IMAGE_FORMAT_Z_PIXMAP, m_shared.segment, 0),
                                              nullptr));
            if (shared)
                data = static_cast<const uint8_t*>(m_shared.address);
        }
        if (!data) {
            plain = reply(xcb_get_image_reply(m_c,
                                              xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                                            static_cast<uint16_t>(size.width()),
                                                            static_cast<uint16_t>(size.height()), ~0u),
                                              nullptr));
            if (!plain || size_t(xcb_get_image_data_length(plain.get())) < bytes)
                return false;
            data = xcb_get_image_data(plain.get());
        }
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(picture.scanLine(y), data + size_t(y) * size.width() * 4, size_t(size.width()) * 4);
        return true;
    }

    // A picture to read into that nobody else holds: one handed out before that every
    // receiver has let go of, or a new one while they still hold them all. Fresh memory for
    // every picture would cost the kernel a page fault per 4 KiB (2,025 for 1920 × 1080),
    // thirty times a second, and a sanitizer build the recycling of as much freed memory.
    // Drawn into (scanLine, QPainter), it gets a new cache key: it never passes for the
    // picture it held before.
    QImage& unusedPicture(QSize size)
    {
        for (QImage& kept : m_pictures) {
            if (kept.size() != size) {
                kept = QImage(size, QImage::Format_RGB32); // those still holding the old one keep it
                return kept;
            }
            if (kept.isDetached()) {
                // What the last receiver did with it happened before it let go.
                std::atomic_thread_fence(std::memory_order_acquire);
                return kept;
            }
        }
        if (m_pictures.size() < keptPictures)
            return m_pictures.emplace_back(size, QImage::Format_RGB32);
        m_unkept = QImage(size, QImage::Format_RGB32);
        return m_unkept;
    }

    void drawCursor(QImage& picture, xcb_xfixes_get_cursor_image_cookie_t asked, QPoint origin, double sx, double sy)
    {
        auto cursor = reply(xcb_xfixes_get_cursor_image_reply(m_c, asked, nullptr));
        if (!cursor || cursor->width == 0 || cursor->height == 0)
            return;
        QImage image(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
        const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
        for (int y = 0; y < cursor->height; ++y)
            std::memcpy(image.scanLine(y), pixels + size_t(y) * cursor->width, size_t(cursor->width) * 4);
        const QPointF topLeft(cursor->x - cursor->xhot - origin.x(), cursor->y - cursor->yhot - origin.y());
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(topLeft.x() * sx, topLeft.y() * sy, cursor->width * sx, cursor->height * sy), image);
    }

    // Reads what the server sent: damage marks the screen changed; true once `window` was
    // destroyed. Errors of requests about windows that went away between listing and drawing
    // are of no use here.
    bool pollEvents(xcb_window_t window)
    {
        bool destroyed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (m_damageEvent != 0 && type == m_damageEvent + XCB_DAMAGE_NOTIFY)
                m_damaged = true;
            else if (type == XCB_DESTROY_NOTIFY && window != XCB_NONE
                     && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window)
                destroyed = true;
            std::free(event);
        }
        return destroyed;
    }
    bool windowDestroyed(xcb_window_t window) { return pollEvents(window); }
    void discardErrors() { pollEvents(XCB_NONE); }

    QPoint pointerPosition()
    {
        auto pointer = reply(xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, root()), nullptr));
        return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
    }

    struct VisualFormat {
        xcb_render_pictformat_t format = XCB_NONE;
        bool alpha = false;
    };

    CaptureConnection m_connection;
    xcb_connection_t* m_c = nullptr;
    VideoStreamRequest m_request;
    int m_rootDepth = 0;
    xcb_render_pictformat_t m_rgbFormat = XCB_NONE; // the root's, for the wallpaper
    xcb_render_pictformat_t m_argbFormat = XCB_NONE; // the canvases'
    QHash<xcb_visualid_t, VisualFormat> m_visualFormats;
    xcb_atom_t m_wallpaperAtom = XCB_ATOM_NONE;
    bool m_cursor = false;
    bool m_hasShm = false;
    SharedImage m_shared;
    uint8_t m_damageEvent = 0; // 0 without the Damage extension
    xcb_damage_damage_t m_damage = XCB_NONE;
    bool m_damaged = true;
    std::vector<quint64> m_lastExcluded;
    QPoint m_lastPointer;
    std::chrono::steady_clock::time_point m_lastPicture{};
    Canvas m_full;
    Canvas m_scaled;
    // The pictures handed out, kept to be read into again once nobody else holds them: as
    // many as the receivers hold at once (the newest waiting, the one shown, those being
    // encoded), with a couple to spare.
    static constexpr size_t keptPictures = 8;
    std::vector<QImage> m_pictures;
    QImage m_unkept; // one more while all those are held
    std::vector<quint64> m_topsOf;
    std::unordered_set<quint32> m_tops;
    std::optional<std::chrono::steady_clock::time_point> m_topsFound;
};

// Grabs at most framesPerSecond pictures a second; a grab that overruns its interval makes
// the next one wait for the following tick instead of catching up.
class CompositeStream final : public CaptureStream {
public:
    // `ended` is the reason onStopped gives when the source goes away.
    CompositeStream(std::unique_ptr<CompositeGrabber> grabber, std::function<Grab(CompositeGrabber&, QImage&)> grab,
                    QString ended)
        : m_grabber(std::move(grabber))
        , m_grab(std::move(grab))
        , m_ended(std::move(ended))
    {
        m_thread.start([this] { run(); });
    }
    ~CompositeStream() override { m_thread.stop(); }
    void stop() override { m_thread.stop(); }

private:
    void run()
    {
        const VideoStreamRequest& request = m_grabber->request();
        const auto interval = CaptureThread::frameInterval(request.framesPerSecond);
        auto next = std::chrono::steady_clock::now();
        while (m_thread.running()) {
            QImage picture;
            const Grab result = m_grab(*m_grabber, picture);
            if (result == Grab::gone) {
                if (m_thread.endedByItself() && request.onStopped)
                    request.onStopped(m_ended);
                return;
            }
            if (result == Grab::picture && request.onFrame && m_thread.running())
                request.onFrame(CaptureFrame{std::move(picture), request.clock ? request.clock() : 0});
            if (!m_thread.sleepUntilNextTick(next, interval))
                return;
        }
    }

    std::unique_ptr<CompositeGrabber> m_grabber;
    std::function<Grab(CompositeGrabber&, QImage&)> m_grab;
    QString m_ended;
    CaptureThread m_thread;
};

} // namespace

std::unique_ptr<CaptureStream> openDisplayCapture(const QByteArray& displayName, QRect area,
                                                  std::function<std::vector<quint64>()> excluded,
                                                  VideoStreamRequest request)
{
    if (area.isEmpty())
        throw MediaCaptureError("The display can’t be captured: it has no size.");
    auto grabber = std::make_unique<CompositeGrabber>(displayName, std::move(request));
    grabber->redirectRoot();
    return std::make_unique<CompositeStream>(
        std::move(grabber),
        [area, excluded = std::move(excluded)](CompositeGrabber& grabber, QImage& picture) {
            return grabber.grabDisplay(area, excluded ? excluded() : std::vector<quint64>{}, picture);
        },
        QStringLiteral("The display was disconnected."));
}

std::unique_ptr<CaptureStream> openWindowCapture(const QByteArray& displayName, quint64 window,
                                                 VideoStreamRequest request)
{
    auto grabber = std::make_unique<CompositeGrabber>(displayName, std::move(request));
    const auto id = static_cast<xcb_window_t>(window);
    grabber->redirectWindow(id);
    return std::make_unique<CompositeStream>(
        std::move(grabber),
        [id](CompositeGrabber& grabber, QImage& picture) { return grabber.grabWindow(id, picture); },
        QStringLiteral("The window was closed."));
}

} // namespace velmo::x11
