/*
 * Checks global shortcuts and window activation on a real X server, with a second connection
 * playing the rival application, the typist or the window manager. Typed keys go through XTEST to
 * the server, which matches them against the grabs held by X11HotKeyService; the service then
 * emits pressed while the Qt event loop runs. Grabs, Caps Lock and root window properties live in
 * the server and not in a test, so the order of steps matters and the tests put this state back.
 * The last test uses a display that cannot be opened and needs no server.
 */
#include "CoordinatorFixture.h"
#include "QtPrinters.h"

#include "app/HotKeyManager.h"
#include "platform/linux/X11ApplicationActivation.h"
#include "platform/linux/X11HotKeyService.h"

#include <QSignalSpy>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

using namespace velmo;
using namespace velmo::test;

namespace {

const HotKeyID clipboardID{HotKeyManager::signature, 1};
const HotKeyCombination ctrlAltV{Qt::Key_V, Qt::ControlModifier | Qt::AltModifier};
const HotKeyCombination superT{Qt::Key_T, Qt::MetaModifier};

// Another client on the same display: it can grab keys first and type through XTEST.
class OtherClient {
public:
    // The display is null when it cannot be opened. The other methods use it unchecked, so a test
    // asserts it first.
    OtherClient() : display(XOpenDisplay(nullptr)) {}
    ~OtherClient()
    {
        if (display)
            XCloseDisplay(display);
    }
    Display* display;

    // The map has eight rows of max_keypermod key codes, and a row's number is its modifier's bit.
    // With four codes to a row, a match at index 25 lies in row 6 and gives 1 << 6 = 64. The
    // result is 0 if no row holds the key.
    unsigned modifierMask(KeySym keysym) const
    {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        XModifierKeymap* map = XGetModifierMapping(display);
        unsigned mask = 0;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (map->modifiermap[modifier * map->max_keypermod + k] == code)
                    mask = 1u << modifier;
        XFreeModifiermap(map);
        return mask;
    }
    void grab(KeySym key, unsigned modifiers)
    {
        XGrabKey(display, XKeysymToKeycode(display, key), modifiers, DefaultRootWindow(display), False, GrabModeAsync,
                 GrabModeAsync);
        // Xlib buffers requests. Without the sync, the service on its own connection could ask for
        // the key before this grab has reached the server.
        XSync(display, False);
    }
    void ungrab(KeySym key, unsigned modifiers)
    {
        XUngrabKey(display, XKeysymToKeycode(display, key), modifiers, DefaultRootWindow(display));
        XSync(display, False);
    }
    void key(KeySym keysym, bool press)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False, CurrentTime);
        XSync(display, False);
    }
    // The held keys go down before the last one and come up after it, so the modifiers are in
    // effect at the moment of its press, which is what a grab is matched against.
    void type(std::initializer_list<KeySym> held, KeySym last)
    {
        for (KeySym k : held)
            key(k, true);
        key(last, true);
        key(last, false);
        for (KeySym k : held)
            key(k, false);
    }
};

bool displayMissing()
{
    return qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace

// Suites named X11... run against the X display (label "x11").

class X11HotKeys : public CoordinatorFixture {
protected:
    void SetUp() override
    {
        if (displayMissing())
            GTEST_SKIP() << "no X display";
    }
};

TEST_F(X11HotKeys, AKeyAnotherClientGrabbedFirstIsReportedAsUsedByAnotherApp)
{
    OtherClient other;
    ASSERT_TRUE(other.display);
    // Which bit Super has depends on the keyboard mapping, so it is looked up. A mask of 0 would
    // grab the bare T key instead.
    const unsigned super = other.modifierMask(XK_Super_L);
    ASSERT_NE(super, 0u);
    // Has to come before launch: the server gives a key combination to one client at a time and
    // refuses the later one.
    other.grab(XK_t, super);

    X11HotKeyService service;
    onboard(true);
    AppCoordinator& a = makeApp(false, &service);
    a.launch(false);
    EXPECT_EQ(a.captureShortcutStatus(),
              QStringLiteral("Super+T is used by another app. Use Ctrl+Alt+Space or Velmo’s View menu."));
    ASSERT_TRUE(a.hotKeys());
    // One refused key does not undo the rest: Super+N stays registered and four references remain.
    EXPECT_FALSE(a.hotKeys()->isRegistered(QStringLiteral("newTaskCapture")));
    EXPECT_TRUE(a.hotKeys()->isRegistered(QStringLiteral("commandNCapture")));
    EXPECT_EQ(a.hotKeys()->references().size(), 4u);

    // Once the other application lets go, enabling again takes both.
    other.ungrab(XK_t, super);
    a.configureShortcuts();
    EXPECT_EQ(a.captureShortcutStatus(), QStringLiteral("Super+T and Super+N are ready in every app."));

    // Ours are given back when the coordinator shuts down: the other client may grab them.
    a.shutdown();
    X11HotKeyService later;
    // The first service still exists here, so the key can only be free because shutdown released
    // it, not because of a destructor.
    EXPECT_TRUE(later.registerHotKey(clipboardID, superT));
}

TEST_F(X11HotKeys, APressReachesTheServiceOnceWithOrWithoutCapsLock)
{
    OtherClient typist;
    ASSERT_TRUE(typist.display);
    X11HotKeyService service;
    ASSERT_TRUE(service.registerHotKey(clipboardID, ctrlAltV));
    // The spy has to be connected before the typing. Its wait runs the event loop in which the
    // press is delivered.
    QSignalSpy pressed(&service, &HotKeyService::pressed);

    typist.type({XK_Control_L, XK_Alt_L}, XK_v);
    ASSERT_TRUE(pressed.wait(5000));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).value<HotKeyID>(), clipboardID);

    // Caps Lock on: the lock variant of the grab answers.
    typist.key(XK_Caps_Lock, true);
    typist.key(XK_Caps_Lock, false);
    typist.type({XK_Control_L, XK_Alt_L}, XK_v);
    EXPECT_TRUE(pressed.wait(5000));
    typist.key(XK_Caps_Lock, true);
    typist.key(XK_Caps_Lock, false);
    EXPECT_EQ(pressed.count(), 2);

    // A key held down repeats without reporting again.
    typist.key(XK_Control_L, true);
    typist.key(XK_Alt_L, true);
    typist.key(XK_v, true);
    typist.key(XK_v, true);
    typist.key(XK_v, false);
    typist.key(XK_Alt_L, false);
    typist.key(XK_Control_L, false);
    EXPECT_TRUE(pressed.wait(5000));
    // Gives a wrongly reported repeat time to arrive. The total of 3 is one press from each of the
    // three rounds.
    QTest::qWait(200);
    EXPECT_EQ(pressed.count(), 3);

    // Unregistered, the key reaches nobody.
    service.unregisterHotKey(clipboardID);
    typist.type({XK_Control_L, XK_Alt_L}, XK_v);
    EXPECT_FALSE(pressed.wait(300));
}

TEST_F(X11HotKeys, TheActiveWindowIsReadAndActivatedThroughTheWindowManager)
{
    OtherClient desktop;
    ASSERT_TRUE(desktop.display);
    Display* d = desktop.display;
    const Window root = DefaultRootWindow(d);
    const Window window = XCreateSimpleWindow(d, root, 0, 0, 10, 10, 0, 0, 0);
    const Atom activeWindow = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
    const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
    const unsigned long processID = 4242;
    XChangeProperty(d, window, pid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&processID), 1);
    XChangeProperty(d, root, activeWindow, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
    // Act as a window manager that takes activation requests.
    XChangeProperty(d, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&activeWindow), 1);
    // Activation requests are client messages sent to the root window with the substructure masks.
    // Selecting SubstructureNotify is enough to receive them, and unlike SubstructureRedirect it
    // may be held by several clients. It must be in place before activate is called.
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    X11ApplicationActivation activation;
    const std::optional<RunningApplication> front = activation.frontmost();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->window, quint64(window));
    EXPECT_EQ(front->processID, 4242);

    activation.activate(*front);
    bool requested = false;
    // Polls for about a second at most, 50 rounds of 20 ms. XPending guards XNextEvent, which
    // would block on an empty queue.
    for (int attempt = 0; attempt < 50 && !requested; ++attempt) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            // Other events on the root are ignored. The first data item is the source indication,
            // where EWMH gives 2 to pagers and similar tools that act directly for the user.
            if (event.type == ClientMessage && event.xclient.message_type == activeWindow
                && event.xclient.window == window && event.xclient.data.l[0] == 2)
                requested = true;
        }
        if (!requested)
            QTest::qWait(20);
    }
    EXPECT_TRUE(requested);

    // A window that went away is no longer reported and activating it harms nothing.
    XDestroyWindow(d, window);
    XSync(d, False);
    const std::optional<RunningApplication> gone = activation.frontmost();
    // Two answers are accepted: none at all, or the stale window id without a process.
    EXPECT_TRUE(!gone || gone->processID == 0);
    XDeleteProperty(d, root, supported);
    XSync(d, False);
    // The window is destroyed and support is no longer announced. An X error would end the process
    // under Xlib's default handler, so getting past this call is the check.
    activation.activate({quint64(window), 4242});
    XDeleteProperty(d, root, activeWindow);
    XSync(d, False);
    EXPECT_EQ(activation.frontmost(), std::nullopt);
}

TEST(X11MissingDisplay, NothingCanBeRegisteredOrActivated)
{
    // A display number no server listens on.
    X11HotKeyService service(":65000");
    EXPECT_FALSE(service.registerHotKey(clipboardID, ctrlAltV));
    X11ApplicationActivation activation(":65000");
    EXPECT_EQ(activation.frontmost(), std::nullopt);
    // There is nothing to compare: the call just has to return without a connection.
    activation.activate({1, 1});
}
