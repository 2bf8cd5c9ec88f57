/*
 * Checks how LoginItemController keeps the launchAtLogin setting in step with the desktop's login
 * items. The controller asks a LoginItemService for its status, registers or unregisters through
 * it, and then stores what the service reports rather than what was asked for. The first group of
 * tests scripts a fake service to reach states such as pending approval or failure. The second
 * uses the XDG service, which keeps its state in a desktop file, inside a temporary configuration
 * folder.
 */
#include "QtPrinters.h"
#include "StoreFixture.h"

#include "app/LoginItemController.h"
#include "platform/linux/XdgAutostartLoginItemService.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// The desktop's login items as a test scripts them; registering enables unless told to fail.
class FakeLoginItemService final : public LoginItemService {
public:
    // Tests also write this directly, to play a change made on the desktop behind the controller's
    // back.
    LoginItemStatus current = LoginItemStatus::notRegistered;
    // Once set, it makes every register and unregister call throw until a test resets it.
    std::optional<std::string> failure;
    int statusReads = 0;
    QStringList calls;

    LoginItemStatus status() override
    {
        ++statusReads;
        return current;
    }
    void registerItem() override
    {
        // Logged before the throw, so a failed attempt still shows in calls, and current keeps its
        // old value.
        calls.append(QStringLiteral("register"));
        if (failure)
            throw LoginItemError(*failure);
        current = LoginItemStatus::enabled;
    }
    void unregisterItem() override
    {
        calls.append(QStringLiteral("unregister"));
        if (failure)
            throw LoginItemError(*failure);
        current = LoginItemStatus::notRegistered;
    }
    // Opening the settings grants nothing: current stays as it was, so an item awaiting approval
    // is still awaiting it afterwards.
    void openSettings() override { calls.append(QStringLiteral("openSettings")); }
};

} // namespace

class LoginItemControllerTest : public StoreFixture {
protected:
    std::shared_ptr<FakeLoginItemService> service = std::make_shared<FakeLoginItemService>();

    // The controller is handed whatever service points to now, so a test that replaces the fake
    // has to do it before this call.
    std::unique_ptr<LoginItemController> makeController(bool allowed = true)
    {
        // A store the test has already made and filled with settings is kept.
        if (!store)
            makeStore();
        return std::make_unique<LoginItemController>(*store, allowed, nullptr, service);
    }
};

TEST_F(LoginItemControllerTest, WhenNotAllowedNothingIsReadOrChanged)
{
    makeStore();
    // A copy, so that later updates to the store cannot change what is compared.
    const Settings before = store->settings().current();
    auto login = makeController(false);
    login->configure();
    login->refresh();
    login->setEnabled(true);
    login->setEnabled(false);
    EXPECT_EQ(service->statusReads, 0);
    EXPECT_TRUE(service->calls.isEmpty());
    EXPECT_EQ(store->settings().current(), before);
    EXPECT_EQ(login->detail(), QStringLiteral("Install Velmo to enable automatic startup."));
}

// The first configure registers when startup is wanted and the status is notRegistered or
// notFound, then sets launchAtLogin from the resulting status. An item awaiting approval is thus
// left alone, and the setting drops from true to false because the item is not enabled. Setup
// counts as complete even after a failed registration, so the next configure does not try again.
TEST_F(LoginItemControllerTest, TheFirstConfigureAppliesTheGuidesChoiceOnce)
{
    const QString failed = QStringLiteral("Couldn’t enable startup: no autostart folder");
    struct Case {
        const char* name;
        bool launchAtLogin;
        LoginItemStatus status;
        bool fails;
        QStringList calls;
        bool launchAtLoginAfter;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"wanted, not registered", true, LoginItemStatus::notRegistered, false, {"register"}, true, {}},
        {"wanted, not found", true, LoginItemStatus::notFound, false, {"register"}, true, {}},
        {"wanted, already enabled", true, LoginItemStatus::enabled, false, {}, true, {}},
        {"wanted, awaiting approval", true, LoginItemStatus::requiresApproval, false, {}, false, {}},
        {"not wanted", false, LoginItemStatus::notRegistered, false, {}, false, {}},
        {"wanted, registration fails", true, LoginItemStatus::notRegistered, true, {"register"}, false, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a store whose login setup is not complete yet; with the previous one,
        // configure would no longer apply the choice.
        makeStore();
        store->settings().update([&](Settings& s) { s.launchAtLogin = c.launchAtLogin; });
        service = std::make_shared<FakeLoginItemService>();
        service->current = c.status;
        if (c.fails)
            service->failure = "no autostart folder";
        auto login = makeController();
        login->configure();
        EXPECT_EQ(service->calls, c.calls);
        EXPECT_TRUE(store->settings().current().loginItemSetupComplete);
        EXPECT_EQ(store->settings().current().launchAtLogin, c.launchAtLoginAfter);
        EXPECT_EQ(login->error(), c.error);
        // An error takes the place of the usual detail text.
        if (c.error) {
            EXPECT_EQ(login->detail(), *c.error);
        }

        // From then on configure only follows the desktop.
        service->calls.clear();
        // Wanted but not registered is the state that led to a register call in the first case.
        // With setup complete, the setting gives way instead: no call is made and launchAtLogin
        // turns false.
        service->current = LoginItemStatus::notRegistered;
        store->settings().update([](Settings& s) { s.launchAtLogin = true; });
        login->configure();
        EXPECT_TRUE(service->calls.isEmpty());
        EXPECT_FALSE(store->settings().current().launchAtLogin);
    }
}

// setEnabled looks at the current status before it acts. Turning on an item that awaits approval
// opens the desktop's settings instead of registering again, while turning it off unregisters it
// just like an enabled one. An item already in the wanted state causes no call.
TEST_F(LoginItemControllerTest, TheSwitchRegistersOnlyWhatIsNeeded)
{
    struct Case {
        const char* name;
        bool enable;
        LoginItemStatus status;
        QStringList calls;
    };
    const Case cases[] = {
        {"on, not registered", true, LoginItemStatus::notRegistered, {"register"}},
        {"on, already enabled", true, LoginItemStatus::enabled, {}},
        {"on, awaiting approval", true, LoginItemStatus::requiresApproval, {"openSettings"}},
        {"off, enabled", false, LoginItemStatus::enabled, {"unregister"}},
        {"off, awaiting approval", false, LoginItemStatus::requiresApproval, {"unregister"}},
        {"off, not registered", false, LoginItemStatus::notRegistered, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeStore();
        service = std::make_shared<FakeLoginItemService>();
        service->current = c.status;
        auto login = makeController();
        login->setEnabled(c.enable);
        EXPECT_EQ(service->calls, c.calls);
        // Using the switch also completes the setup, so a later configure follows the desktop and
        // does not apply the guide's choice over it.
        EXPECT_TRUE(store->settings().current().loginItemSetupComplete);
        EXPECT_EQ(login->status(), service->current);
        // The setting is true for an enabled item alone: switched on but awaiting approval, it is
        // still false.
        EXPECT_EQ(store->settings().current().launchAtLogin, service->current == LoginItemStatus::enabled);
        EXPECT_EQ(login->error(), std::nullopt);
        // Pending approval has its own text; the other cases here share one, whether the item ends
        // on or off.
        const QString detail = service->current == LoginItemStatus::requiresApproval
                                   ? QStringLiteral("Allow Velmo in your desktop’s settings → General → Login Items.")
                                   : LoginItemController::enabledDetail;
        EXPECT_EQ(login->detail(), detail);
    }
}

TEST_F(LoginItemControllerTest, AFailedChangeIsShownUntilTheNextOne)
{
    auto login = makeController();
    service->failure = "permission denied";
    login->setEnabled(true);
    // The switch has its own prefix, unlike a failure in the first configure, which says that
    // startup could not be enabled.
    EXPECT_EQ(login->detail(), QStringLiteral("Couldn’t change startup: permission denied"));
    EXPECT_FALSE(store->settings().current().launchAtLogin);
    service->failure.reset();
    login->setEnabled(true);
    EXPECT_EQ(login->error(), std::nullopt);
    EXPECT_EQ(login->status(), LoginItemStatus::enabled);
}

TEST_F(LoginItemControllerTest, RefreshFollowsTheDesktop)
{
    auto login = makeController();
    int changes = 0;
    QObject::connect(login.get(), &LoginItemController::changed, [&] { ++changes; });
    service->current = LoginItemStatus::enabled;
    store->settings().update([](Settings& s) { s.launchAtLogin = false; });
    login->refresh();
    EXPECT_TRUE(store->settings().current().launchAtLogin);
    // The status and the setting both changed, yet listeners hear of it once.
    EXPECT_EQ(changes, 1);
    service->current = LoginItemStatus::notRegistered;
    login->refresh();
    EXPECT_FALSE(store->settings().current().launchAtLogin);
}

// The autostart entry itself, in a private configuration folder.
class AutostartEntryTest : public StoreFixture {
protected:
    QString configHome() const { return temp.path() + QStringLiteral("/config"); }
    QString entryPath() const { return configHome() + QStringLiteral("/autostart/velmo.desktop"); }

    // The service finds its folder through XDG_CONFIG_HOME, so this must be set before a test uses
    // it; otherwise the entry would land in the real autostart folder of whoever runs the tests.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome())); }

    // A file that cannot be opened gives an empty string, so the text checks fail with a message.
    QString entryText() const
    {
        QFile f(entryPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(AutostartEntryTest, TheSwitchWritesAndRemovesAPrivateEntryThatStartsVelmoAtLogin)
{
    makeStore();
    auto service = std::make_shared<XdgAutostartLoginItemService>(QStringLiteral("/opt/velmo/bin/velmo"));
    LoginItemController login(*store, true, nullptr, service);
    // Confirms that the service and the fixture mean the same file before the tests below read it.
    EXPECT_EQ(XdgAutostartLoginItemService::entryPath(), entryPath());

    login.setEnabled(true);
    EXPECT_EQ(login.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(store->settings().current().launchAtLogin);
    const QString text = entryText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    // The line breaks on both sides make this match a whole line, not a part of one.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/velmo/bin/velmo\" --autostart\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(entryPath()).constData(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    login.setEnabled(false);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(login.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(store->settings().current().launchAtLogin);
}

TEST_F(AutostartEntryTest, AnEntryTheDesktopSwitchedOffTurnsTheSettingOff)
{
    makeStore();
    auto service = std::make_shared<XdgAutostartLoginItemService>(QStringLiteral("/usr/bin/velmo"));
    LoginItemController login(*store, true, nullptr, service);
    login.setEnabled(true);
    ASSERT_TRUE(store->settings().current().launchAtLogin);
    // Either line marks an entry as off although its file still exists, so the status cannot rest
    // on the file's presence.
    for (const char* switchedOff : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        SCOPED_TRACE(switchedOff);
        QString text = entryText();
        // Our own enabled line goes first, or the second case would hold the same key twice with
        // opposite values.
        text.replace(QStringLiteral("X-GNOME-Autostart-enabled=true\n"), QString());
        QFile f(entryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8() + switchedOff);
        // Closing flushes the text to disk before refresh reads the entry through another handle.
        f.close();
        login.refresh();
        EXPECT_FALSE(store->settings().current().launchAtLogin);
        // Switching it on again writes our entry over the desktop's.
        login.setEnabled(true);
        EXPECT_TRUE(store->settings().current().launchAtLogin);
        EXPECT_FALSE(entryText().contains(QString::fromLatin1(switchedOff)));
    }
}

TEST_F(AutostartEntryTest, TheExecutablePathIsQuotedAndALineBreakIsRefused)
{
    struct Case {
        const char* path;
        const char* exec; // empty: refused
    };
    // The path is escaped in two layers. Quoting puts a backslash before a double quote, dollar
    // sign, backquote or backslash, and the desktop file's own string rules then double each
    // backslash. So a quote ends up behind two backslashes, and a single backslash becomes four. A
    // percent sign is doubled, since alone it would begin a field code. A line break would end the
    // value and start a new key, so entry() throws.
    const Case cases[] = {
        {"/home/me/My Apps/velmo", "Exec=\"/home/me/My Apps/velmo\" --autostart"},
        {"/opt/a\"b$c`d/velmo", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d/velmo\" --autostart"},
        {"/opt/back\\slash/velmo", "Exec=\"/opt/back\\\\\\\\slash/velmo\" --autostart"},
        {"/opt/100%/velmo", "Exec=\"/opt/100%%/velmo\" --autostart"},
        {"/opt/x\nExec=/bin/evil/velmo", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString executable = QString::fromUtf8(c.path);
        if (*c.exec == '\0') {
            EXPECT_THROW(XdgAutostartLoginItemService::entry(executable), LoginItemError);
            continue;
        }
        // Split into lines so that contains() compares whole lines; anything extra on the Exec
        // line would fail the check.
        const QStringList lines = QString::fromUtf8(XdgAutostartLoginItemService::entry(executable)).split('\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.exec))) << lines.join('\n').toStdString();
    }

    // A refused path fails the switch with its reason and writes nothing.
    makeStore();
    // Building the service with such a path succeeds. The refusal comes when the switch asks for
    // the entry, and the controller turns the exception into its error text instead of passing it
    // on.
    LoginItemController login(*store, true, nullptr,
                              std::make_shared<XdgAutostartLoginItemService>(QStringLiteral("/opt/x\n/velmo")));
    login.setEnabled(true);
    EXPECT_TRUE(login.error().has_value());
    EXPECT_TRUE(login.error()->startsWith(LoginItemController::changeFailedPrefix));
    EXPECT_FALSE(QFile::exists(entryPath()));
}

TEST_F(AutostartEntryTest, ARelativeConfigHomeIsIgnored)
{
    // Replaces the absolute path from SetUp. The XDG rules allow absolute paths only, so the
    // service falls back to .config under HOME, which is pointed at the temporary folder to make
    // the result predictable.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    qputenv("HOME", QFile::encodeName(temp.path()));
    EXPECT_EQ(XdgAutostartLoginItemService::entryPath(),
              temp.path() + QStringLiteral("/.config/autostart/velmo.desktop"));
}
