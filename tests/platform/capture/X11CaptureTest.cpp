/*
 * Compares what the capture delivers with pixels and properties that the tests themselves put on
 * an X server. WindowMaker is an ordinary client that makes the windows, a MediaCapture connected
 * to the same server reads them back, and Pictures keeps the newest frame its callbacks receive
 * under a mutex. PrivateDesktop bundles a private server with both, so that the screen holds
 * nothing unexpected. The usual order is to change a window, sync the connection and then wait for
 * a picture grabbed after the change.
 */
#include "PrivateXServer.h"
#include "WaitUntil.h"

#include "platform/linux/LinuxMediaCapture.h"
#include "platform/linux/X11CaptureSources.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <mutex>
#include <unistd.h>

using namespace velmo;
using velmo::test::waitUntil;

namespace {

// Another client of the test's own X server: it makes windows filled with a picture that the
// server paints itself (a background pixmap), so they need no event loop.
class WindowMaker {
public:
    // XOpenDisplay gives null when no server answers. The other methods use the connection
    // unchecked, so ok() has to be true before they are called.
    explicit WindowMaker(const QByteArray& display) : m_display(XOpenDisplay(display.constData())) {}
    ~WindowMaker()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    // A copy would close the same connection a second time.
    WindowMaker(const WindowMaker&) = delete;
    WindowMaker& operator=(const WindowMaker&) = delete;

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    // A mapped window at `frame` showing `picture` (which has the frame's size).
    Window make(QRect frame, const QImage& picture)
    {
        const int screen = DefaultScreen(m_display);
        // The border width is 0, so the visible window covers exactly the given frame.
        const Window window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), frame.x(), frame.y(),
                                                  frame.width(), frame.height(), 0, 0, 0);
        // A background pixmap must have the depth of its window; both use the screen's default
        // depth here.
        const Pixmap pixmap =
            XCreatePixmap(m_display, window, frame.width(), frame.height(), DefaultDepth(m_display, screen));
        // RGB32 gives four bytes a pixel, which fits the 32-bit row padding passed to
        // XCreateImage. The XImage only points at these pixels, so this copy has to live until
        // XPutImage has sent them.
        QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        XImage* image = XCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                     ZPixmap, 0, reinterpret_cast<char*>(rgb.bits()), frame.width(), frame.height(), 32,
                                     int(rgb.bytesPerLine()));
        XPutImage(m_display, pixmap, DefaultGC(m_display, screen), image, 0, 0, 0, 0, frame.width(), frame.height());
        image->data = nullptr; // the QImage owns the pixels
        // XDestroyImage also frees the data it points to, unless that pointer is null.
        XDestroyImage(image);
        // Set before the window is mapped, so the server paints the picture as soon as the window
        // appears.
        XSetWindowBackgroundPixmap(m_display, window, pixmap);
        // The server keeps a pixmap alive while a window uses it as background, so the client can
        // let go of it at once.
        XFreePixmap(m_display, pixmap);
        XMapRaised(m_display, window);
        // Waits until the server has handled the requests. The capture uses another connection,
        // and without this it could look before the window exists.
        XSync(m_display, False);
        return window;
    }

    void setText(Window window, const char* property, const char* type, const QByteArray& value)
    {
        // The length comes from the QByteArray and not from a terminator, so values with NUL bytes
        // inside, such as WM_CLASS, arrive whole.
        XChangeProperty(m_display, window, XInternAtom(m_display, property, False), XInternAtom(m_display, type, False),
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(value.constData()),
                        int(value.size()));
        XSync(m_display, False);
    }

    void setCardinals(Window window, const char* property, Atom type, const std::vector<long>& values)
    {
        // Xlib takes format 32 data as an array of long, even where a long has 64 bits; an array
        // of 32-bit integers would be misread there.
        XChangeProperty(m_display, window, XInternAtom(m_display, property, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Four quadrants of different colours: a picture that is shifted, mirrored or scaled wrongly
// shows it.
QImage quadrants(QSize size)
{
    // Top left is red, top right yellow, bottom left blue and bottom right cyan. At 120x100 the
    // halves meet at (60, 50), so (20, 20) is red and (100, 80) is cyan.
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, x < w ? (y < h ? 0xffff0000 : 0xff0000ff) : (y < h ? 0xffffff00 : 0xff00ffff));
    return image;
}

// Each channel is compared on its own, and alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Keeps the newest picture a stream delivered.
struct Pictures {
    std::mutex mutex;
    QImage newest;
    int count = 0;
    // Empty while the stream runs. stoppedByItself() takes a non-empty reason as the sign of the
    // end.
    QString stopped;

    // The callbacks hold a plain pointer to this object and take its mutex, so code that calls
    // into the stream should not be holding that mutex.
    VideoStreamRequest request(QSize size, bool cursor = false)
    {
        VideoStreamRequest request;
        request.size = size;
        request.framesPerSecond = 30;
        request.showsCursor = cursor;
        request.clock = [] { return qint64(0); };
        request.onFrame = [this](CaptureFrame frame) {
            std::lock_guard lock(mutex);
            // QImage shares its pixels, so this keeps the delivered picture's memory in use until
            // the next frame replaces it.
            newest = frame.image;
            ++count;
        };
        request.onStopped = [this](const QString& reason) {
            std::lock_guard lock(mutex);
            stopped = reason;
        };
        return request;
    }

    // Whether the stream reported its end within a few seconds.
    bool stoppedByItself()
    {
        return waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return !stopped.isEmpty();
            },
            5000);
    }

    // A picture grabbed after every change so far.
    QImage fresh()
    {
        int seen = 0;
        {
            std::lock_guard lock(mutex);
            seen = count;
        }
        waitUntil(
            [&] {
                std::lock_guard lock(mutex);
                // One more picture is not enough, since it may have been grabbed before the change
                // and only delivered now. With 4 seen, the wait is for the sixth. An unchanged
                // screen still sends about one a second, so this fits in the 5 seconds; after a
                // timeout the newest picture is returned as it is, possibly a null one.
                return count >= seen + 2;
            },
            5000);
        std::lock_guard lock(mutex);
        return newest;
    }
};

// An X server of the test's own (no window manager, nobody else's windows), a client making
// windows on it, and the capture of that server.
struct PrivateDesktop {
    // Members are destroyed in reverse order: the capture goes first, then the client, and the
    // server last.
    velmo::test::PrivateXServer server;
    std::unique_ptr<WindowMaker> maker;
    std::shared_ptr<MediaCapture> capture;

    bool start()
    {
        if (!server.start(QStringLiteral("320x240")))
            return false;
        // The server has to be running first, as both the client and the capture are given its
        // name.
        maker = std::make_unique<WindowMaker>(server.name());
        LinuxMediaCaptureOptions options;
        options.display = server.name();
        capture = makeLinuxMediaCapture(options);
        return maker->ok();
    }
};

// Tests on a private desktop of their own, skipped where Xvfb cannot be started.
class X11CaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the tests can use the desktop
        // without checking it again.
        if (!desktop.start())
            GTEST_SKIP() << "needs Xvfb";
    }

    PrivateDesktop desktop;
};

} // namespace

// One run of the display test. The name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct DisplayCase {
    const char* name;
    QSize size; // of the pictures asked for
};

class X11DisplayCaptureTest : public X11CaptureTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(X11DisplayCaptureTest, ComposesTheWindowsInStackingOrderWithoutTheExcludedOnes)
{
    // Later windows are mapped on top. The hidden one spans x 60 to 199 and y 40 to 129, so it
    // overlaps both the red window and the pattern.
    WindowMaker& maker = *desktop.maker;
    const Window red = maker.make(QRect(20, 20, 100, 80), filled(QSize(100, 80), 0xffff0000));
    const Window pattern = maker.make(QRect(160, 100, 120, 100), quadrants(QSize(120, 100)));
    // Over both, as Velmo's camera bubble would be: it must not be in the picture.
    const Window hidden = maker.make(QRect(60, 40, 140, 90), filled(QSize(140, 90), 0xff00ff00));
    Q_UNUSED(red)
    Q_UNUSED(pattern)

    auto& capture = desktop.capture;
    // The id is captured by value, so the function stays valid wherever the capture keeps it.
    capture->setExcludedWindows([hidden] { return std::vector<quint64>{hidden}; });
    const std::vector<CaptureDisplay> displays = capture->displays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].frame, QRect(0, 0, 320, 240));

    Pictures pictures;
    const QSize size = GetParam().size;
    auto stream = capture->display(displays[0].id, pictures.request(size));
    const QImage picture = pictures.fresh();
    stream->stop();
    ASSERT_EQ(picture.size(), size);

    // Points below are given in display coordinates and scaled to the picture: in the halved case
    // (260, 120) is read at (130, 60).
    const double sx = size.width() / 320.0, sy = size.height() / 240.0;
    auto at = [&](int x, int y) { return picture.pixel(int(x * sx), int(y * sy)); };
    EXPECT_TRUE(near(at(70, 50), 0xffff0000)) << "the red window under the excluded one";
    EXPECT_TRUE(near(at(30, 30), 0xffff0000));
    // This point lies beneath the excluded window too, so it shows that the pattern is composed
    // there and not left black.
    EXPECT_TRUE(near(at(180, 120), 0xffff0000)) << "the pattern's top left";
    EXPECT_TRUE(near(at(260, 120), 0xffffff00)) << "top right";
    EXPECT_TRUE(near(at(180, 180), 0xff0000ff)) << "bottom left";
    EXPECT_TRUE(near(at(260, 180), 0xff00ffff)) << "bottom right";
    EXPECT_TRUE(near(at(10, 200), 0xff000000)) << "the bare root";
    // The wide tolerance of 60 also catches pixels at the edges that scaling has mixed with green.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_FALSE(near(picture.pixel(x, y), 0xff00ff00, 60)) << "excluded window at " << x << "," << y;

    // Without the exclusion it is there, on top.
    capture->setExcludedWindows({});
    Pictures again;
    stream = capture->display(displays[0].id, again.request(size));
    // The same point was red while the window was excluded.
    EXPECT_TRUE(near(again.fresh().pixel(int(70 * sx), int(50 * sy)), 0xff00ff00));
}

INSTANTIATE_TEST_SUITE_P(Sizes, X11DisplayCaptureTest,
                         testing::Values(DisplayCase{"FullSize", QSize(320, 240)},
                                         DisplayCase{"Halved", QSize(160, 120)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11CaptureTest, DrawsThePointerOnlyWhenAsked)
{
    WindowMaker& maker = *desktop.maker;
    // With None as the source window the pointer moves unconditionally, to (100, 100) measured
    // from the root window's corner.
    XWarpPointer(maker.display(), None, DefaultRootWindow(maker.display()), 0, 0, 0, 0, 100, 100);
    XSync(maker.display(), False);
    auto& capture = desktop.capture;

    auto changedNearPointer = [](const QImage& picture) {
        // The desktop has no windows and its root is black, so a pixel that is not black in this
        // 32 pixel square around the pointer must belong to the cursor.
        for (int y = 84; y < 116; ++y)
            for (int x = 84; x < 116; ++x)
                if (!near(picture.pixel(x, y), 0xff000000, 8))
                    return true;
        return false;
    };
    Pictures with, without;
    auto stream = capture->display(capture->displays()[0].id, with.request(QSize(320, 240), true));
    EXPECT_TRUE(changedNearPointer(with.fresh()));
    // The new stream is made before the assignment lets go of the old one, which is why each has
    // its own Pictures.
    stream = capture->display(capture->displays()[0].id, without.request(QSize(320, 240), false));
    EXPECT_FALSE(changedNearPointer(without.fresh()));
}

TEST_F(X11CaptureTest, AWindowStreamHasTheWindowsSizeAndContentUntilItIsDestroyed)
{
    WindowMaker& maker = *desktop.maker;
    const Window window = maker.make(QRect(30, 40, 200, 150), quadrants(QSize(200, 150)));
    // Partly covered by another window: the stream still sees the whole of its own.
    maker.make(QRect(0, 0, 80, 80), filled(QSize(80, 80), 0xff00ff00));

    auto& capture = desktop.capture;
    Pictures pictures;
    auto stream = capture->window(window, pictures.request(QSize(200, 150)));
    const QImage picture = pictures.fresh();
    ASSERT_EQ(picture.size(), QSize(200, 150));
    // This corner is at (35, 45) on the display, beneath the green window, so a copy of the screen
    // would show green here.
    EXPECT_TRUE(near(picture.pixel(5, 5), 0xffff0000));
    EXPECT_TRUE(near(picture.pixel(195, 5), 0xffffff00));
    EXPECT_TRUE(near(picture.pixel(5, 145), 0xff0000ff));
    EXPECT_TRUE(near(picture.pixel(195, 145), 0xff00ffff));

    XDestroyWindow(maker.display(), window);
    // The window must be gone on the server before the checks below, which use another connection.
    XSync(maker.display(), False);
    EXPECT_TRUE(pictures.stoppedByItself());
    stream->stop();

    // Once the window is destroyed, asking for it throws from the call, whereas the stream that
    // was already open reported its end through onStopped.
    EXPECT_THROW(capture->window(window, pictures.request(QSize(200, 150))), MediaCaptureError);
    EXPECT_THROW(capture->display(QStringLiteral("no-such-output"), pictures.request(QSize(320, 240))),
                 MediaCaptureError);
}

TEST_F(X11CaptureTest, AnUnchangedScreenMakesNoNewPictureAndAChangeOneAtOnce)
{
    WindowMaker& maker = *desktop.maker;
    const Window window = maker.make(QRect(20, 20, 100, 80), filled(QSize(100, 80), 0xffff0000));
    auto& capture = desktop.capture;
    Pictures pictures;
    auto stream = capture->display(capture->displays()[0].id, pictures.request(QSize(320, 240)));
    ASSERT_TRUE(near(pictures.fresh().pixel(30, 30), 0xffff0000));

    // Nothing on the screen changes: the stream grabs nothing, save its picture once a second
    // (at 30 a second it would send about 45 here).
    const auto delivered = [&] {
        std::lock_guard lock(pictures.mutex);
        return pictures.count;
    };
    const int before = delivered();
    // The condition is never true, so this simply lets 1.5 seconds pass.
    waitUntil([] { return false; }, 1500);
    // One picture a second makes one or two in 1.5 seconds, depending on where in the interval the
    // count was read.
    EXPECT_LE(delivered() - before, 2);

    // A window that moves is in the next pictures.
    XMoveWindow(maker.display(), window, 200, 140);
    XSync(maker.display(), False);
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(pictures.mutex);
            // The window now covers (200, 140) to (299, 219). Both points are read from the same
            // picture: red at the new place and bare root at the old one.
            return near(pictures.newest.pixel(250, 170), 0xffff0000) && near(pictures.newest.pixel(30, 30), 0xff000000);
        },
        5000));
}

TEST_F(X11CaptureTest, APictureStillHeldIsNeverPaintedOver)
{
    // The stream reads new pictures into the memory of those every receiver let go of: one a
    // receiver still holds (the newest waiting, one being encoded) keeps what it showed, and
    // each new picture has a cache key of its own, so none passes for one seen before.
    WindowMaker& maker = *desktop.maker;
    const Window window = maker.make(QRect(20, 20, 100, 80), filled(QSize(100, 80), 0xffff0000));
    auto& capture = desktop.capture;
    Pictures pictures;
    auto stream = capture->display(capture->displays()[0].id, pictures.request(QSize(320, 240)));
    // Shares its pixels with the delivered frame, so this copy counts as a receiver that has not
    // let go.
    const QImage held = pictures.fresh();
    ASSERT_TRUE(near(held.pixel(30, 30), 0xffff0000));
    std::vector<qint64> keys{held.cacheKey()};
    // More pictures than the stream keeps to read into.
    for (int move = 1; move <= 12; ++move) {
        // The last step puts the window at (200, 140), where its 100x80 pixels still fit on the
        // 320x240 display.
        const QPoint at(20 + 15 * move, 20 + 10 * move);
        XMoveWindow(maker.display(), window, at.x(), at.y());
        XSync(maker.display(), False);
        QImage newer;
        ASSERT_TRUE(waitUntil(
            [&] {
                std::lock_guard lock(pictures.mutex);
                newer = pictures.newest;
                // The previous position ended 15 pixels further left, at at.x() + 84, so red at
                // at.x() + 90 can only come from the current move.
                return near(newer.pixel(at.x() + 90, at.y() + 70), 0xffff0000);
            },
            5000))
            << move;
        // The list holds the keys of the held picture and of each earlier one, so a repeated key
        // at any distance is found.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), newer.cacheKey()), 0) << move;
        keys.push_back(newer.cacheKey());
    }
    stream->stop();
    EXPECT_TRUE(near(held.pixel(30, 30), 0xffff0000));
    // The window has ended up over this point, so memory that had been reused would show red here,
    // not black.
    EXPECT_TRUE(near(held.pixel(200, 170), 0xff000000));
}

TEST(X11CaptureServerTest, ADisplayStreamReportsTheServersEnd)
{
    // Held by pointer so that the server can be ended in the middle of the test while the stream
    // lives on.
    auto desktop = std::make_unique<PrivateDesktop>();
    if (!desktop->start())
        GTEST_SKIP() << "needs Xvfb";
    Pictures pictures;
    auto stream = desktop->capture->display(desktop->capture->displays()[0].id, pictures.request(QSize(320, 240)));
    // Makes sure pictures have been flowing before the server goes, so the test covers a running
    // stream and not a failed start.
    pictures.fresh();
    desktop.reset();
    EXPECT_TRUE(pictures.stoppedByItself());
    stream->stop();
}

TEST_F(X11CaptureTest, ListsWindowsFrontToBackWithTheirPidTitleOwnerAndFrame)
{
    WindowMaker& maker = *desktop.maker;
    const Window back = maker.make(QRect(10, 20, 160, 110), filled(QSize(160, 110), 0xff808080));
    maker.setText(back, "_NET_WM_NAME", "UTF8_STRING", QByteArray("Notes — Café"));
    // Both title properties are set, and the expected title shows that _NET_WM_NAME wins.
    maker.setText(back, "WM_NAME", "STRING", QByteArray("ignored"));
    // WM_CLASS is the instance name and then the class name, each ended by a NUL: 6 + 1 + 6 + 1 =
    // 14 bytes. The explicit length keeps the part after the first NUL.
    maker.setText(back, "WM_CLASS", "STRING", QByteArray("editor\0Editor\0", 14));
    maker.setCardinals(back, "_NET_WM_PID", XA_CARDINAL, {4242});
    const Window front = maker.make(QRect(50, 60, 200, 120), filled(QSize(200, 120), 0xff808080));
    maker.setText(front, "WM_NAME", "STRING", QByteArray("Caf\xe9", 4)); // Latin-1
    // The test's own process id, so that /proc has an entry from which the owner can be read.
    maker.setCardinals(front, "_NET_WM_PID", XA_CARDINAL, {long(getpid())});
    // Created but never mapped, so the first listing leaves it out; it appears only once the
    // stacking list names it.
    const Window unmapped =
        XCreateSimpleWindow(maker.display(), DefaultRootWindow(maker.display()), 0, 0, 50, 50, 0, 0, 0);
    XSync(maker.display(), False);

    auto& capture = desktop.capture;
    // No window manager: the root's mapped children, the last one raised first.
    std::vector<CaptureWindow> windows = capture->windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, front);
    EXPECT_EQ(windows[0].pid, qint64(getpid()));
    EXPECT_EQ(windows[0].title, QStringLiteral("Café"));
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(windows[0].owner, QString::fromUtf8(comm.readAll().trimmed())) << "no WM_CLASS: the command name";
    EXPECT_EQ(windows[0].frame, QRect(50, 60, 200, 120));
    EXPECT_EQ(windows[1].id, back);
    EXPECT_EQ(windows[1].pid, 4242);
    EXPECT_EQ(windows[1].title, QStringLiteral("Notes — Café"));
    EXPECT_EQ(windows[1].owner, QStringLiteral("Editor"));
    EXPECT_EQ(windows[1].frame, QRect(10, 20, 160, 110));

    // With a window manager its stacking list decides, bottom to top, unmapped clients too.
    maker.setCardinals(DefaultRootWindow(maker.display()), "_NET_CLIENT_LIST_STACKING", XA_WINDOW,
                       {long(front), long(unmapped), long(back)});
    // The list names front, unmapped and back from bottom to top, so the result is reversed. This
    // contradicts the server's real stacking, which proves that the property decides.
    windows = capture->windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].id, back);
    EXPECT_EQ(windows[1].id, unmapped);
    EXPECT_FALSE(windows[1].onScreen);
    EXPECT_TRUE(windows[0].onScreen);
    EXPECT_EQ(windows[2].id, front);
}

TEST(X11CaptureServerTest, DisplaysAreNamedAsQtNamesTheScreens)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X display";
    auto capture = makeDesktopMediaCapture({});
    ASSERT_TRUE(capture->screenAccess());
    QStringList ours, qts;
    for (const CaptureDisplay& display : capture->displays())
        ours.append(display.id);
    for (QScreen* screen : QGuiApplication::screens())
        qts.append(screen->name());
    // Only the names have to agree, not the order in which the two list them.
    ours.sort();
    qts.sort();
    EXPECT_EQ(ours, qts);

    LinuxMediaCaptureOptions nowhere;
    nowhere.display = QByteArrayLiteral(":987");
    EXPECT_FALSE(makeLinuxMediaCapture(nowhere)->screenAccess());
    EXPECT_THROW(makeLinuxMediaCapture(nowhere)->window(1, {}), MediaCaptureError);
}

TEST(CaptureWindowOwnerTest, PrefersTheClassThenTheInstanceThenTheCommandName)
{
    // Stands in for /proc with a single process, 77.
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    QDir().mkpath(proc.filePath(QStringLiteral("77")));
    QFile comm(proc.filePath(QStringLiteral("77/comm")));
    ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
    comm.write("gedit\n");
    comm.close();
    struct Case {
        // Built with explicit lengths, because the value has NULs inside: "org.gnome.gedit" and
        // "Gedit" with their terminators are 15 + 1 + 5 + 1 = 22 bytes.
        QByteArray wmClass;
        qint64 pid;
        const char* owner;
    };
    const Case cases[] = {
        {QByteArray("org.gnome.gedit\0Gedit\0", 22), 77, "Gedit"},
        {QByteArray("xterm\0\0", 7), 77, "xterm"},
        {QByteArray(), 77, "gedit"},
        {QByteArray(), 78, ""},
        {QByteArray(), 0, ""},
    };
    // The class wins when it is there, an empty class falls back to the instance, and no WM_CLASS
    // at all falls back to the comm file without its newline. Process 78 has no entry and 0 is no
    // process, so both give an empty owner.
    for (const Case& c : cases)
        EXPECT_EQ(x11::captureWindowOwner(c.wmClass, c.pid, proc.path()), QString::fromUtf8(c.owner))
            << c.wmClass.constData();
}

TEST_F(X11CaptureTest, UnderAWindowManagerTheListFollowsItsStackingAndAnExcludedClientTakesItsFrameAlong)
{
    QProcess openbox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(desktop.server.name()));
    openbox.setProcessEnvironment(environment);
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // waitForStarted() also returns false on a timeout, so the error is checked as well: only a
    // program that cannot be started skips the test.
    if (!openbox.waitForStarted(30000) && openbox.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "needs openbox";
    WindowMaker& maker = *desktop.maker;
    // A window manager following the EWMH convention sets this property on the root window, so its
    // presence shows that openbox has taken over the display.
    const Atom check = XInternAtom(maker.display(), "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(waitUntil(
        [&] {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads a single item of whatever type. An absent property leaves the item count at 0,
            // and the wait goes on.
            XGetWindowProperty(maker.display(), DefaultRootWindow(maker.display()), check, 0, 1, False, AnyPropertyType,
                               &type, &format, &items, &after, &data);
            // Xlib allocates the value anew for each query, and this runs on every poll.
            if (data)
                XFree(data);
            return items == 1;
        },
        10000));

    const Window red = maker.make(QRect(0, 0, 120, 90), filled(QSize(120, 90), 0xffff0000));
    const Window green = maker.make(QRect(0, 0, 100, 80), filled(QSize(100, 80), 0xff00ff00));
    std::vector<CaptureWindow> windows;
    auto managed = [&] {
        windows = desktop.capture->windows();
        return windows.size() == 2;
    };
    // Up to five rounds of two seconds; the windows are mapped again only after a round in which
    // the list did not reach two.
    for (int attempt = 0; attempt < 5 && !waitUntil(managed, 2000); ++attempt) {
        // A window mapped while openbox is still starting may stay unmanaged: map it again.
        for (Window window : {red, green}) {
            // Unmapping first makes the next map a new request, which a window manager running by
            // then receives.
            XUnmapWindow(maker.display(), window);
            XMapRaised(maker.display(), window);
        }
        XSync(maker.display(), False);
    }
    ASSERT_EQ(windows.size(), 2u);
    // The list follows the window manager's stacking: the one raised last is in front. (The
    // order of mapping says nothing on a busy machine, where a window mapped again above
    // decides it.)
    for (const Window front : {red, green}) {
        // Red is raised first and green last, and the checks after the loop rely on green being
        // left in front.
        XRaiseWindow(maker.display(), front);
        XSync(maker.display(), False);
        EXPECT_TRUE(waitUntil(
            [&] {
                windows = desktop.capture->windows();
                return windows.size() == 2 && windows[0].id == front;
            },
            5000))
            << (front == red ? "red" : "green") << " raised";
    }
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].id, green);
    EXPECT_EQ(windows[1].id, red);
    EXPECT_EQ(windows[0].frame.size(), QSize(100, 80)) << "the client's own size, without the decoration";
    const QRect redFrame = windows[1].frame, greenFrame = windows[0].frame;

    desktop.capture->setExcludedWindows([green] { return std::vector<quint64>{green}; });
    Pictures pictures;
    auto stream = desktop.capture->display(desktop.capture->displays()[0].id, pictures.request(QSize(320, 240)));
    const QImage picture = pictures.fresh();
    stream->stop();
    int greens = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            greens += near(picture.pixel(x, y), 0xff00ff00, 60) ? 1 : 0;
    EXPECT_EQ(greens, 0);
    // The window manager chose the positions, so the centre of red is checked only when the two
    // windows do not overlap.
    if (!redFrame.intersects(greenFrame)) {
        EXPECT_TRUE(near(picture.pixel(redFrame.center()), 0xffff0000));
    }

    desktop.capture->setExcludedWindows({});
    // A Pictures of its own, so no frame from the stream with the exclusion can satisfy the check.
    Pictures all;
    stream = desktop.capture->display(desktop.capture->displays()[0].id, all.request(QSize(320, 240)));
    // The window manager may still move a window it has just placed: look where it is now.
    auto greenShown = [&] {
        // Each try reads the position anew and then waits for a later picture. If green is not
        // listed at that moment the answer is false and waitUntil asks again.
        for (const CaptureWindow& window : desktop.capture->windows())
            if (window.id == green)
                return near(all.fresh().pixel(window.frame.center()), 0xff00ff00);
        return false;
    };
    EXPECT_TRUE(waitUntil(greenShown, 5000));
    stream->stop();
    openbox.terminate();
    openbox.waitForFinished(5000);
}
