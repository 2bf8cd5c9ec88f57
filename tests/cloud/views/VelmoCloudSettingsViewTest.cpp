/*
 * Runs the cloud settings panel over a VelmoCloudController with a fake backend, clock and URL
 * opener, and checks which buttons and labels it shows and what a click sets off. A test first
 * brings the controller into a state and then calls show(), which builds a new panel on the
 * controller that exists at that moment. The helpers that look for buttons and texts read the
 * latest panel, so they need a show() before them. The panel's two callbacks just append to a
 * list, which tells whether a click flushed edits, asked for sign-in or did neither.
 */
#include "CloudComputer.h"
#include "FakeUrlOpener.h"

#include "cloud/VelmoCloudError.h"
#include "cloud/views/VelmoCloudSettingsView.h"

#include "QtPrinters.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;
namespace Text = CloudSettingsText;

namespace {

class VelmoCloudSettingsViewTest : public ::testing::Test {
protected:
    // The order of the members matters: computer is built from temp's path, the clock, the
    // scheduler and the backend, so they come before it. The view comes last and so is destroyed
    // first, while the controller it was given still exists.
    QTemporaryDir temp;
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeCloudBackend backend;
    CloudComputer computer{temp.path(), clock, scheduler, backend};
    const FakeCloudBackend::User user{QUuid::createUuid(), QStringLiteral("someone@example.com")};
    FakeUrlOpener opener;
    QStringList calls;
    std::unique_ptr<VelmoCloudSettingsView> view;

    // Makes a controller only when there is none, so a state the test has arranged is kept.
    VelmoCloudSettingsView& show()
    {
        if (!computer.controller)
            computer.makeController();
        view = std::make_unique<VelmoCloudSettingsView>(
            *computer.controller,
            VelmoCloudSettingsView::Actions{[this] { calls.append(QStringLiteral("flush")); },
                                            [this] { calls.append(QStringLiteral("sign in")); }},
            opener);
        view->show();
        return *view;
    }

    // The session is stored before the controller is made, so the new controller starts with it in
    // place. A panel built earlier belongs to the controller replaced here; call show() again
    // afterwards.
    void signIn()
    {
        computer.keepSession(computer.newSession(user));
        computer.makeController();
    }

    // The controls on screen by their names, in the panel's order.
    QStringList shownButtons() const
    {
        // isVisibleTo() asks whether a button would be seen if the panel were, so the answer does
        // not depend on the window itself being on screen. Disabled buttons stay in the list,
        // marked " (off)".
        QStringList shown;
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->isVisibleTo(view.get()))
                shown.append(button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return shown;
    }
    // Null when no visible button has exactly this text; a disabled one is still returned.
    QPushButton* shownButton(const QString& name) const
    {
        for (QPushButton* button : view->findChildren<QPushButton*>())
            if (button->isVisibleTo(view.get()) && button->text() == name)
                return button;
        return nullptr;
    }
    bool showsText(const QString& text) const
    {
        for (QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && label->text() == text)
                return true;
        return false;
    }
};

} // namespace

TEST_F(VelmoCloudSettingsViewTest, EachStateOffersTheActionsThatFitIt)
{
    const QString account = Text::account;
    const struct {
        const char* name;
        std::function<void()> arrange;
        QStringList buttons;
    } cases[] = {
        {"not configured",
         [&] {
             // The loop has already made a controller. It is dropped before its replacement is
             // built, so that two never share the store.
             computer.controller.reset();
             computer.controller =
                 std::make_unique<VelmoCloudController>(*computer.store, true, VelmoCloudDependencies::offline());
         },
         {account}},
        {"signed out", [] {}, {account, Text::signIn}},
        {"signed in, not connected",
         [&] { signIn(); },
         {account, Text::shareCalendar, Text::connectComputer, Text::connectCloud, Text::signOut}},
        {"signed in and syncing",
         [&] {
             signIn();
             computer.run(computer.controller->connect(true));
         },
         {account, Text::shareCalendar, Text::syncNow, Text::signOut, Text::showBackups}},
        {"signed out, still bound",
         [&] {
             signIn();
             computer.run(computer.controller->connect(true));
             // Only the session goes; the cloud folder written by connecting stays. The next
             // controller therefore finds no account but is still bound, which is why returning to
             // local and the backups are offered beside signing in.
             computer.vault->remove();
             computer.makeController();
         },
         {account, Text::signIn, Text::returnToLocal, Text::showBackups}},
        {"sign-in expired",
         [&] {
             signIn();
             // The failure is handed to the controller directly, without a request. The buttons
             // are those of the signed-in, unconnected case with signInAgain added after the
             // account.
             computer.controller->reportAuthenticationFailure(
                 std::make_exception_ptr(VelmoCloudError(VelmoCloudError::Code::authentication)));
         },
         {account, Text::signInAgain, Text::shareCalendar, Text::connectComputer, Text::connectCloud, Text::signOut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one fixture, so each starts from nothing: the controller goes first, then
        // the session and folder it worked with, and only then is a new one made.
        computer.controller.reset();
        computer.vault->remove();
        QDir(computer.cloudFolder()).removeRecursively();
        computer.makeController();
        c.arrange();
        show();
        EXPECT_EQ(shownButtons(), c.buttons);
        EXPECT_TRUE(showsText(computer.controller->status()));
    }
}

TEST_F(VelmoCloudSettingsViewTest, AConflictOffersBothCopiesAndWorkDisablesWhatWouldStartMore)
{
    signIn();
    // Both sides start from the task Shared. The cloud row is then rewritten with no tasks while
    // this computer gains Local, so the sync meets an empty list there and Shared and Local here,
    // each changed since they last agreed.
    computer.store->tasks().add({QStringLiteral("Shared")});
    computer.run(computer.controller->connect(true));
    // Changed here and in the cloud.
    VelmoCloudSnapshot remote = readVelmoCloudSnapshot(backend.rows.at(user.id).payload);
    remote.workspace.tasks.clear();
    backend.putRow(user.id, json::parse(json::dump(toJson(remote))));
    computer.store->tasks().add({QStringLiteral("Local")});
    computer.sync();
    show();
    EXPECT_EQ(shownButtons(), (QStringList{Text::account, Text::shareCalendar, Text::keepComputer, Text::keepCloud,
                                           Text::signOut, Text::showBackups}));
    EXPECT_TRUE(showsText(user.email.value()));

    // While the controller works, only what starts nothing stays available.
    FakeHttpResponse held = FakeHttpResponse::json(200, "[]");
    held.hold = true;
    const QString select = QString::fromLatin1(FakeCloudBackend::workspacesPath);
    backend.http.script(select, held);
    // Counted before resolve() starts, so that waiting for one more fetch means the held request
    // has arrived and releaseHeld() has something to let go.
    const int fetches = backend.count(FakeCloudBackend::workspacesPath);
    auto working = watch(computer.controller->resolve(true));
    ASSERT_TRUE(computer.controller->busy());
    EXPECT_EQ(shownButtons(),
              (QStringList{Text::account + " (off)", Text::shareCalendar + " (off)", Text::keepComputer + " (off)",
                           Text::keepCloud + " (off)", Text::signOut + " (off)", Text::showBackups}));
    ASSERT_TRUE(backend.http.waitForCount(select, fetches + 1));
    backend.http.releaseHeld();
    ASSERT_TRUE(working->wait());
}

TEST_F(VelmoCloudSettingsViewTest, ChoicesAreAskedFirstAndContinueCommitsEditsBeforeTheyRun)
{
    const struct {
        const char* name;
        bool signedIn;
        QString button;
        QString question;
    } cases[] = {
        {"add this computer", true, Text::connectComputer,
         Text::question(Text::Choice::connectComputer, QStringLiteral("someone@example.com"))},
        {"use the cloud copy", true, Text::connectCloud,
         Text::question(Text::Choice::connectCloud, QStringLiteral("someone@example.com"))},
        {"sign out", true, Text::signOut, Text::question(Text::Choice::signOut, Text::yourAccount)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        computer.controller.reset();
        computer.vault->remove();
        QDir(computer.cloudFolder()).removeRecursively();
        signIn();
        show();
        shownButton(c.button)->click();
        QMessageBox* sheet = view->confirmationSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->windowTitle(), Text::title);
        EXPECT_EQ(sheet->informativeText(), c.question);

        // Cancel starts nothing and calls nothing.
        for (QAbstractButton* button : sheet->buttons())
            if (button->text() == Text::cancel)
                button->click();
        // Lets events queued by the Cancel click run before the confirmation is expected to be
        // gone.
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->confirmation());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_FALSE(computer.controller->busy());

        shownButton(c.button)->click();
        ASSERT_TRUE(view->confirmationSheet());
        // Takes the place of a click on Continue. The list is compared before the event loop runs
        // again, so the flush must happen within confirm() itself, and exactly once.
        view->confirm();
        EXPECT_EQ(calls, QStringList{QStringLiteral("flush")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !computer.controller->busy(); }, 10000));
        EXPECT_FALSE(view->confirmation());
        // Signing out leaves the controller without an email; both ways of connecting leave it
        // enabled.
        if (c.button == Text::signOut) {
            EXPECT_FALSE(computer.controller->email());
        } else {
            EXPECT_TRUE(computer.controller->enabled());
        }
    }
}

TEST_F(VelmoCloudSettingsViewTest, TheAccountButtonSignsInOrOpensTheAccountPage)
{
    show();
    shownButton(Text::account)->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("sign in")});
    EXPECT_TRUE(opener.opened.isEmpty());

    signIn();
    show();
    // The first half left "sign in" in the list; without clearing it, the check that this click
    // calls nothing would fail.
    calls.clear();
    shownButton(Text::account)->click();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), backend.url(QStringLiteral("/account?view=settings")));
}

TEST_F(VelmoCloudSettingsViewTest, TheRegistrationNoteShowsOnlyWhenTheWebsiteSaidNo)
{
    show();
    // The probe ran as the panel came into view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return computer.controller->registrationAvailable().has_value(); }));
    EXPECT_FALSE(showsText(Text::registrationUnavailable));
    backend.registrationAvailable = false;
    // Hiding and showing the same panel brings it into view again, which starts a second probe.
    view->hide();
    view->show();
    // The first answer is still stored, so has_value() would be true at once. Comparing with false
    // waits for the new answer, as an empty optional does not equal false either.
    ASSERT_TRUE(QTest::qWaitFor([&] { return computer.controller->registrationAvailable() == false; }));
    EXPECT_TRUE(showsText(Text::registrationUnavailable));
}
