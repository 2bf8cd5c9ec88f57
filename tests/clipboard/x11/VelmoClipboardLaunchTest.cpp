// The real program on the X display: copies made by other clients after the start land in
// "state.json" within about a second; what was there at the start, password copies and
// copies while the history is paused never do; a clip copied back is offered to others and
// not recorded again; an isolated workspace watches only its private named clipboard.
#include "ClipboardImageSamples.h"
#include "QtPrinters.h"
#include "SelectionOwner.h"
#include "XClip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>

namespace velmo::test {
namespace {

// Runs the built program as a child process and judges it from outside: by the state.json it
// saves, by what xclip reads, and by keys sent and focus read over the test's own X connection. A
// test calls seed() first, which sets the folder and writes the starting state, then launch(),
// which waits for a sign of life in that same folder. After that it makes copies and polls
// clips(), which reads the file afresh at each call. StoredClip holds the saved fields that are
// compared; copiedAt is among them, so a clip recorded again with a new time would not equal the
// old one.
struct StoredClip {
    QString kind;
    QString text;
    QString source;
    double copiedAt = 0;

    bool operator==(const StoredClip&) const = default;
};

// GoogleTest finds this by argument type when an expectation fails. The time is left out, so two
// clips that differ just in copiedAt print alike.
void PrintTo(const StoredClip& clip, std::ostream* os)
{
    *os << clip.kind.toStdString() << " '" << clip.text.toStdString() << "' from " << clip.source.toStdString();
}

class VelmoClipboardLaunchTest : public ::testing::Test {
protected:
    // Outlives the program: TearDown ends the process before the fixture's members, and with them
    // this folder, are destroyed.
    QTemporaryDir temp;
    QString folder; // the workspace's data folder
    std::unique_ptr<QProcess> velmo;
    Display* display = nullptr;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display and a D-Bus session bus";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }

    // Runs after a skip or a failure in SetUp too, when velmo and display may still be null. The
    // program is asked to end with SIGTERM and gets 10 s for it before it is killed; the last wait
    // collects a killed process.
    void TearDown() override
    {
        if (velmo && velmo->state() != QProcess::NotRunning) {
            ::kill(pid_t(velmo->processId()), SIGTERM);
            if (!velmo->waitForFinished(10000))
                velmo->kill();
            velmo->waitForFinished(3000);
        }
        if (display)
            XCloseDisplay(display);
    }

    // A workspace whose guide is done, so capture starts at launch.
    void seed(const QString& dataFolder, bool clipboardEnabled = true)
    {
        // For launch(false) this has to be data/Velmo inside temp, because launch() sets
        // XDG_DATA_HOME to temp's data folder. With another path the wait for the backups folder
        // would watch the wrong place.
        folder = dataFolder;
        QDir().mkpath(folder);
        QFile state(folder + QStringLiteral("/state.json"));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        QJsonObject settings{{QStringLiteral("onboardingVersion"), 1},
                             {QStringLiteral("clipboardEnabled"), clipboardEnabled}};
        state.write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 6},
                                              {QStringLiteral("tasks"), QJsonArray()},
                                              {QStringLiteral("ideas"), QJsonArray()},
                                              {QStringLiteral("completedTasks"), QJsonArray()},
                                              {QStringLiteral("clips"), QJsonArray()},
                                              {QStringLiteral("settings"), settings},
                                              {QStringLiteral("writingText"), QString()},
                                              {QStringLiteral("notes"), QJsonArray()}})
                        .toJson());
    }

    // Velmo for the user's own workspace (in a private home), or an isolated one.
    void launch(bool isolated)
    {
        velmo = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child picks its display platform itself and does not inherit one forced on the test
        // run, such as offscreen.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Both homes lie inside temp, so the data and settings of whoever runs the tests are not
        // touched.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        velmo->setProcessEnvironment(environment);
        velmo->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmo->setStandardOutputFile(QProcess::nullDevice());
        const QStringList arguments =
            isolated ? QStringList{QStringLiteral("--data-directory"), folder} : QStringList();
        velmo->start(QStringLiteral(VELMO_EXECUTABLE), arguments);
        ASSERT_TRUE(velmo->waitForStarted(10000));
        // The first save makes the backups folder; by then capture has started.
        ASSERT_TRUE(waitUntil([&] { return QDir(folder + QStringLiteral("/backups")).exists(); }, 20000));
        // No active window: copies come from "Clipboard" whatever window manager runs.
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
        // Waits until the server has handled the deletion, so a copy made after launch() returns
        // cannot still find the old property.
        XSync(display, False);
    }

    // A file that cannot be opened, or text that does not parse as JSON, gives an empty list, so
    // callers that poll just try again at the next round.
    std::vector<StoredClip> clips() const
    {
        QFile state(folder + QStringLiteral("/state.json"));
        if (!state.open(QIODevice::ReadOnly))
            return {};
        std::vector<StoredClip> result;
        for (const QJsonValue& value :
             QJsonDocument::fromJson(state.readAll()).object()[QStringLiteral("clips")].toArray()) {
            const QJsonObject clip = value.toObject();
            result.push_back({clip[QStringLiteral("kind")].toString(), clip[QStringLiteral("text")].toString(),
                              clip[QStringLiteral("source")].toString(), clip[QStringLiteral("copiedAt")].toDouble()});
        }
        return result;
    }

    // Relies on the newest clip being first in the saved list. The wait covers both the capture
    // and the save that follows it.
    bool newestIs(const QString& text, int milliseconds = 10000)
    {
        return waitUntil([&] { return !clips().empty() && clips()[0].text == text; }, milliseconds);
    }

    // Whether the keyboard goes to a window of the Velmo this test started (other tests on the
    // display have windows of their own), found by the process id on its top-level window.
    bool velmoHasKeyboard() const
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const Window root = DefaultRootWindow(display);
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        // The focus may sit on an inner window that has no process id, so the search climbs from
        // parent to parent up to the root. None and PointerRoot are special values, not windows,
        // and must not be passed to the calls below.
        while (focus != None && focus != PointerRoot && focus != root) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The call also returns Success when the window lacks the property; data is then null,
            // hence the second test.
            if (XGetWindowProperty(display, focus, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data)
                    == Success
                && data) {
                // Xlib hands over 32-bit property items as C longs, which take 8 bytes on 64-bit
                // Linux, so the value is read as unsigned long and not as a 32-bit integer.
                const bool ours =
                    count == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long*>(data)) == velmo->processId();
                XFree(data);
                if (ours)
                    return true;
            }
            Window parent = None, rootReturn = None;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &n))
                return false;
            // The list of children is not used here, but Xlib allocated it and the caller has to
            // free it.
            if (children)
                XFree(children);
            focus = parent;
        }
        return false;
    }

    // Gives the keyboard back to Velmo's shown window, as a desktop does when the user clicks
    // it: other tests share this display, and one of their windows may have taken the focus.
    void focusVelmo() const
    {
        const Window root = DefaultRootWindow(display);
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
            return;
        // XQueryTree lists windows from bottom to top. With count 3 the index runs 2, 1, 0; with
        // count 0 the body is not entered and the unsigned index is not used.
        for (unsigned int i = count; i-- > 0;) { // the topmost first
            XWindowAttributes attributes{};
            // Focusing a window that is not viewable is an X error, and Xlib's default handler
            // ends the process on one, so hidden windows are passed over.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data)
                    != Success
                || !data)
                continue;
            const bool ours = items == 1 && format == 32
                              && qint64(*reinterpret_cast<unsigned long*>(data)) == velmo->processId();
            XFree(data);
            if (ours) {
                XSetInputFocus(display, children[i], RevertToParent, CurrentTime);
                XSync(display, False);
                break;
            }
        }
        if (children)
            XFree(children);
    }

    // Presses in the given order and releases in reverse, so modifiers listed first are held
    // around the last key: Control, Alt, V down, then V, Alt, Control up. The last argument of
    // XTestFakeKeyEvent is a delay in milliseconds; CurrentTime is 0, so there is none.
    void pressKeys(std::initializer_list<KeySym> keys)
    {
        for (const KeySym key : keys)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
        XSync(display, False);
    }
};

TEST_F(VelmoClipboardLaunchTest, RecordsNewCopiesOfOtherApplications)
{
    seed(temp.filePath(QStringLiteral("data/Velmo")));
    ASSERT_TRUE(xclipCopy("on the clipboard at the start"));
    launch(false);

    ASSERT_TRUE(xclipCopy("https://example.com/new"));
    ASSERT_TRUE(newestIs(QStringLiteral("https://example.com/new")));
    EXPECT_EQ(clips()[0].kind, QStringLiteral("link"));
    EXPECT_EQ(clips()[0].source, QStringLiteral("Clipboard"));
    ASSERT_TRUE(xclipCopy("two words"));
    ASSERT_TRUE(newestIs(QStringLiteral("two words")));
    EXPECT_EQ(clips()[0].kind, QStringLiteral("text"));

    {
        // A password manager's copy, then another copy: only the second is recorded.
        SelectionOwner password(
            {{QStringLiteral("UTF8_STRING"), "hunter2"}, {QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
        ASSERT_TRUE(password.owns());
        // The owner has to stay long enough for the program to look at the clipboard while the
        // password is on it; leaving the block at once would prove nothing.
        waitUntil([] { return false; }, 1300);
    }
    ASSERT_TRUE(xclipCopy("after the password"));
    ASSERT_TRUE(newestIs(QStringLiteral("after the password")));

    // Copy back the second clip with the clipboard page's Ctrl+2.
    const std::vector<StoredClip> before = clips();
    // Newest first: "after the password", "two words", then the link. Ctrl+2 therefore has to
    // bring back "two words".
    ASSERT_EQ(before.size(), 3u);
    for (const StoredClip& clip : before) {
        EXPECT_NE(clip.text, QStringLiteral("on the clipboard at the start"));
        EXPECT_NE(clip.text, QStringLiteral("hunter2"));
    }
    pressKeys({XK_Control_L, XK_Alt_L, XK_v});
    // Ctrl+2 copies a clip only while the page has the keyboard; before that it is the Notes
    // command of Velmo's windows. Pressed again, the keyboard given back to Velmo's window, if a
    // window of another test took it.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each round waits up to 2 s for the focus. Without it no key is sent: the focus is
            // given back and the next round checks again, until 30 s have passed.
            if (!waitUntil([&] { return velmoHasKeyboard(); }, 2000)) {
                focusVelmo();
                return false;
            }
            pressKeys({XK_Control_L, XK_2});
            return waitUntil([] { return xclipRead() == QByteArray("two words"); }, 2000);
        },
        30000));
    const QStringList targets = xclipTargets();
    EXPECT_TRUE(targets.contains(QStringLiteral("UTF8_STRING"))) << targets.join(' ').toStdString();
    EXPECT_TRUE(targets.contains(QStringLiteral("text/plain"))) << targets.join(' ').toStdString();
    waitUntil([] { return false; }, 1500);
    // Compares order and times as well as texts, so a clip moved to the top or stamped anew fails
    // here too.
    EXPECT_EQ(clips(), before) << "the copy back is not recorded and moves nothing";
}

TEST_F(VelmoClipboardLaunchTest, StoresImagesUnderTheirDigest)
{
    seed(temp.filePath(QStringLiteral("data/Velmo")));
    launch(false);
    const QByteArray png = encoded(sampleImage(), "png");
    {
        SelectionOwner owner({{QStringLiteral("image/png"), png}});
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(waitUntil([&] { return clips().size() == 1; }, 3000));
    }
    // The file name is the SHA-256 of the copied bytes in hex, so the test can work out the path
    // without reading it from state.json.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    QFile stored(folder + QStringLiteral("/clipboard-images/") + digest + QStringLiteral(".png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), png) << "byte for byte";

    {
        // Offers TIFF alone, so the program cannot take a ready PNG and has to convert.
        SelectionOwner owner({{QStringLiteral("image/tiff"), encoded(sampleImage(16, 16), "tiff")}});
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(waitUntil([&] { return clips().size() == 2; }, 3000));
    }
    EXPECT_EQ(clips()[0].kind, QStringLiteral("image"));
    const QStringList images = QDir(folder + QStringLiteral("/clipboard-images")).entryList(QDir::Files);
    ASSERT_EQ(images.size(), 2);
    // The names are digests, so their order does not tell which file came from the TIFF; both are
    // checked.
    for (const QString& name : images) {
        QFile image(folder + QStringLiteral("/clipboard-images/") + name);
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        EXPECT_TRUE(image.read(8).startsWith("\x89PNG")) << "the TIFF became a PNG";
    }
}

TEST_F(VelmoClipboardLaunchTest, RecordsNothingWhileTheHistoryIsPaused)
{
    seed(temp.filePath(QStringLiteral("data/Velmo")), false);
    launch(false);
    ASSERT_TRUE(xclipCopy("copied while paused"));
    // Nothing can signal that a copy was ignored, so the test waits a fixed time, longer than the
    // second or so a capture takes.
    waitUntil([] { return false; }, 1500);
    EXPECT_TRUE(clips().empty());
}

TEST_F(VelmoClipboardLaunchTest, IsolatedWorkspaceWatchesOnlyItsNamedClipboard)
{
    seed(temp.filePath(QStringLiteral("isolated")));
    launch(true);
    // Copied before the private one, so by the time that is recorded the program has had its
    // chance to pick this one up.
    ASSERT_TRUE(xclipCopy("on the desktop's clipboard"));
    SelectionOwner::Options named;
    // Must be the very selection name the isolated program watches, or the copy below goes unseen.
    named.selection = QStringLiteral("local.velmo.focus.qa");
    SelectionOwner owner({{QStringLiteral("UTF8_STRING"), "on the private clipboard"}}, named);
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(newestIs(QStringLiteral("on the private clipboard")));
    // Leaves time for a late record of the desktop's copy, which would make the count 2.
    waitUntil([] { return false; }, 700);
    ASSERT_EQ(clips().size(), 1u);
}

} // namespace
} // namespace velmo::test
