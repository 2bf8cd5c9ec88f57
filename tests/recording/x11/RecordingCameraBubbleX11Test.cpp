// The camera bubble on a real X display with openbox as window manager, while another
// application has the keyboard: showing the bubble and dragging it with the real pointer never
// takes the keyboard away, and the picture is round. Pictures go to $VELMO_BUBBLE_SHOTS when set.
#include "ChildRun.h"
#include "PrivateXServer.h"
#include "WaitUntil.h"

#include "platform/ScreenGeometry.h"
#include "recording/RecordingCameraFeed.h"
#include "recording/views/RecordingCameraBubble.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace velmo;
using namespace velmo::test;

namespace {

void settle(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool hasWindowManager(Display* x)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                          &count, &after, &data)
                           == Success
                       && count == 1;
    if (data)
        XFree(data);
    return found;
}

// Another application's window that the user types in: a client of its own on the display.
class Editor {
public:
    Editor()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 80, 80, 600, 400, 0, 0, 0xffffff);
        XStoreName(m_display, m_window, "Editor");
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(m_display, m_window, &hints);
        XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~Editor()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    Display* display() const { return m_display; }
    Window window() const { return m_window; }

    bool hasFocus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }

    // Gives it the keyboard the way a pager would ask the window manager to.
    void activate()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(m_display, False);
    }

    // Types one key with the real keyboard; whether this window received it.
    bool receivesTyping()
    {
        const KeyCode key = XKeysymToKeycode(m_display, XK_a);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        XSync(m_display, False);
        return waitUntil(
            [&] {
                while (XPending(m_display)) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == KeyPress && event.xkey.window == m_window)
                        return true;
                }
                return false;
            },
            3000);
    }

    // The real pointer pressed at `from`, moved to `to` in steps while Qt handles them.
    void drag(QPoint from, QPoint to)
    {
        XTestFakeMotionEvent(m_display, -1, from.x(), from.y(), CurrentTime);
        XSync(m_display, False);
        settle(100);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XSync(m_display, False);
        settle(100);
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
            XSync(m_display, False);
            settle(30);
        }
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
        settle(300);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// A synthetic camera picture: blue, with a yellow square in the middle.
QImage cameraPicture()
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(20, 60, 220));
    QPainter painter(&image);
    painter.fillRect(QRect(260, 120, 120, 120), QColor(250, 220, 20));
    return image;
}

} // namespace

TEST(RecordingCameraBubbleX11Test, ShowingAndDraggingTheBubbleNeverTakesTheKeyboard)
{
    if (qEnvironmentVariable("VELMO_TEST_CHILD") != QLatin1String("1")) {
        // A display of its own with a window manager, where the child runs the test.
        PrivateXServer xvfb;
        if (!xvfb.start(QStringLiteral("1512x982")))
            GTEST_SKIP() << "needs Xvfb";
        // Held open for the whole test: a server whose last client leaves resets itself, which
        // would pull the display from under a window manager still starting.
        Display* holder = XOpenDisplay(xvfb.name().constData());
        ASSERT_TRUE(holder);
        QProcess openbox;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name()));
        openbox.setProcessEnvironment(environment);
        openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!openbox.waitForStarted(30000) && openbox.error() == QProcess::FailedToStart) {
            XCloseDisplay(holder);
            GTEST_SKIP() << "needs openbox";
        }
        const bool managed = waitUntil([&] { return hasWindowManager(holder); }, 20000);
        if (managed)
            inChildRun({{QStringLiteral("DISPLAY"), QString::fromLatin1(xvfb.name())},
                        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}});
        openbox.terminate();
        openbox.waitForFinished(5000);
        XCloseDisplay(holder);
        ASSERT_TRUE(managed) << "openbox did not start on " << xvfb.name().toStdString();
        return;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Editor editor;
    ASSERT_TRUE(editor.display());
    settle(300);
    editor.activate();
    ASSERT_TRUE(waitUntil([&] { return editor.hasFocus(); }, 5000)) << "the editor has the keyboard";

    RecordingCameraFeed feed;
    feed.push(cameraPicture());
    RecordingCameraBubble bubble(ScreenGeometry::system());
    std::vector<QString> corners;
    bubble.onMove = [&](const QString& corner) { corners.push_back(corner); };
    bubble.show(feed);
    settle(600);
    ASSERT_TRUE(bubble.windowID());
    EXPECT_TRUE(editor.hasFocus()) << "showing the bubble took the keyboard";
    EXPECT_TRUE(editor.receivesTyping());
    ASSERT_FALSE(corners.empty());
    EXPECT_EQ(corners.front(), QStringLiteral("bottom-right"));

    // What another client sees of the bubble: round, the camera's picture inside.
    const QRectF frame = ScreenGeometry::system().toNative(*bubble.frame());
    const QRect shot = frame.toRect().adjusted(-12, -12, 12, 12);
    const QImage picture =
        QGuiApplication::primaryScreen()->grabWindow(0, shot.x(), shot.y(), shot.width(), shot.height()).toImage();
    if (const QString folder = qEnvironmentVariable("VELMO_BUBBLE_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        picture.save(folder + QStringLiteral("/camera-bubble.png"));
    }
    const QPoint middle = frame.toRect().center() - shot.topLeft();
    const QColor inside = picture.pixelColor(middle);
    EXPECT_GT(inside.red(), 200) << "the yellow middle of the picture";
    EXPECT_GT(inside.green(), 180);
    const QColor edge = picture.pixelColor(middle + QPoint(-60, 0));
    EXPECT_GT(edge.blue(), 150) << "the picture fills the circle";
    const QColor corner = picture.pixelColor(middle + QPoint(-72, -72));
    EXPECT_LT(corner.blue(), 100) << "outside the circle is the desktop";

    // Dragged with the real pointer to the upper left.
    const QPoint grab = frame.toRect().center();
    editor.drag(grab, QPoint(200, 150));
    EXPECT_TRUE(editor.hasFocus()) << "dragging the bubble took the keyboard";
    EXPECT_TRUE(editor.receivesTyping());
    EXPECT_EQ(corners.back(), QStringLiteral("top-left"));
    const QRectF moved = ScreenGeometry::system().toNative(*bubble.frame());
    EXPECT_LT(moved.center().x(), 400);
    EXPECT_LT(moved.center().y(), 300);

    // Closed and shown again, it is where it was left.
    bubble.close();
    settle(200);
    bubble.show(feed);
    settle(400);
    EXPECT_EQ(ScreenGeometry::system().toNative(*bubble.frame()), moved);
    EXPECT_TRUE(editor.hasFocus());
    bubble.close();
}
