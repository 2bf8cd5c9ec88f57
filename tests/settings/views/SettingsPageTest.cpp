/*
 * Drives the whole settings page the way a user would and checks what reaches the store, the files
 * and the fakes around it. Each test builds the page through the fixture's showPage, acts on its
 * controls, then compares the stored settings with what the controls show. File choosers are
 * answered by hand and saves wait on a scheduler that the test advances, so the order of events is
 * fixed. A state that the page must find when it opens has to be prepared before showPage is
 * called.
 */
#include "settings/views/SettingsPage.h"
#include "settings/views/ImportReviewSheet.h"
#include "settings/views/ProductivitySettingsView.h"
#include "settings/views/RecoveryView.h"
#include "settings/views/SettingsServices.h"
#include "settings/views/WorkspaceDataSection.h"
#include "ui/SettingsControls.h"

#include "AccessibleAction.h"
#include "FakeApplicationControl.h"
#include "FakeFileChooser.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "FakeViewContext.h"
#include "QtPrinters.h"

#include "ai/OpenAIKeychain.h"
#include "settings/SettingsText.h"
#include "ui/LazyRowList.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace velmo {
namespace {

// The Settings page on a store, with a fake application, file chooser and file manager.
class SettingsPageTest : public test::ViewContextFixture {
protected:
    test::FakeApplicationControl application;
    test::FakeSecretStore secrets;
    // Built on the secret store above, so it has to be declared after it: members are initialised
    // in order of declaration.
    OpenAIKeychain keys{secrets};
    test::FakeFileChooser chooser;
    test::FakeUrlOpener opener;
    // Maps the path of a desktop entry to its application identifier. It is looked up at each
    // call, so a test can add entries while the page is already showing.
    std::map<QString, QString> desktopEntries;
    SettingsServices services{
        .keys = keys,
        .sharedAI = false,
        .chooser = chooser,
        .opener = opener,
        .applicationIdentifier = [this](const QString& path) -> std::optional<QString> {
            // A path that was not registered gives no value, which is how a file that is no
            // application looks to the page.
            const auto found = desktopEntries.find(path);
            return found == desktopEntries.end() ? std::nullopt : std::optional(found->second);
        },
        .cloudSection = {},
    };
    std::unique_ptr<SettingsPage> page;

    // Builds a new page on the current store and can be called again within a test. It returns the
    // page, which the fixture goes on owning.
    SettingsPage& showPage()
    {
        // A store made earlier is kept, so a test can call onboard, change settings or add tasks,
        // and then show the page on them.
        if (!store)
            onboard();
        // The old page goes first because it was built on the views of the shell that the next
        // line replaces.
        page.reset();
        shell = std::make_unique<test::FakeViewContext>(*store, scheduler, &application);
        page = std::make_unique<SettingsPage>(shell->views, services);
        page->resize(700, 900);
        page->show();
        return *page;
    }

    // These shortcuts reach through the page, so they are valid only after showPage.
    ProductivitySettingsView& productivity() { return *page->productivity(); }
    WorkspaceDataSection& data() { return *productivity().dataSection(); }
    const Settings& settings() const { return store->settings().current(); }

    void TearDown() override
    {
        // The page goes before the base fixture takes down what the page was built on. Dialogs
        // that a test left open are closed next and pending events handled, so that nothing
        // carries over into the following test.
        page.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(window))
                window->close();
        QApplication::processEvents();
        ViewContextFixture::TearDown();
    }
};

TEST_F(SettingsPageTest, TheTitleShowsOnlyWhileTheDashboardIsFreeOfTheNotch)
{
    // Each pass starts from a new page. With an inset of 0 the title must show; with 32 it must be
    // hidden.
    for (const double inset : {0.0, 32.0}) {
        showPage();
        shell->host.inset = inset;
        // The inset is a plain field of the fake host, so setting it tells nobody and the signal
        // has to be sent by hand.
        Q_EMIT shell->host.notchInsetChanged();
        EXPECT_EQ(page->title()->isVisibleTo(page.get()), inset == 0) << inset;
    }
}

// However the switch is turned (pointer, key or a screen reader's Toggle) it stores its
// setting, and a change made elsewhere moves it without being written back.
TEST_F(SettingsPageTest, EachSwitchStoresItsSettingAndFollowsAChangeMadeElsewhere)
{
    showPage();
    // Pairs each switch with the member of Settings that it must change, so one loop covers all
    // seven. A switch wired to the wrong setting fails here.
    const std::pair<SettingsSwitch*, bool Settings::*> switches[] = {
        {page->notchEyesSwitch(), &Settings::showNotchEyes},
        {page->elapsedSwitch(), &Settings::showElapsed},
        {page->actionNamesSwitch(), &Settings::showLabels},
        {page->clipboardSwitch(), &Settings::clipboardEnabled},
        {productivity().keepOpenSwitch(), &Settings::keepOpenWhileEditing},
        {productivity().startNextSwitch(), &Settings::startNextAutomatically},
        {productivity().pauseWhenIdleSwitch(), &Settings::pauseWhenIdle},
    };
    for (const auto& [toggle, key] : switches) {
        // Each gesture comes with a name for the trace and a function that turns the switch and
        // reports whether it could.
        for (const auto& [gesture, turn] : test::switchGestures) {
            SCOPED_TRACE(toggle->accessibleName().toStdString() + " by " + gesture);
            const bool before = settings().*key;
            EXPECT_EQ(toggle->isChecked(), before);
            ASSERT_TRUE(turn(toggle));
            EXPECT_EQ(settings().*key, !before);
            EXPECT_EQ(toggle->isChecked(), !before);
            EXPECT_TRUE(store->hasPendingSave());
            // Putting the old value back through the store serves two ends: it is the change made
            // elsewhere, and it resets the setting for the next gesture.
            store->settings().update([&](Settings& s) { s.*key = before; });
            EXPECT_EQ(toggle->isChecked(), before);
            // Read once more after the switch has moved, since a switch that answered the outside
            // change by storing a value of its own would show here.
            EXPECT_EQ(settings().*key, before);
        }
    }
}

TEST_F(SettingsPageTest, TheCustomBackgroundBringsItsColourWellAndABurstOfColoursIsSavedOnce)
{
    showPage();
    QComboBox* picker = page->taskBackdropPicker();
    EXPECT_FALSE(page->colorWell()->isVisibleTo(page.get()));
    picker->setCurrentIndex(picker->findText(QStringLiteral("Custom")));
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    Q_EMIT picker->activated(picker->currentIndex());
    EXPECT_EQ(settings().taskBackdrop, TaskBackdrop::custom);
    EXPECT_TRUE(page->colorWell()->isVisibleTo(page.get()));

    // Lets the save caused by choosing the background run, then empties the log, so that the count
    // below covers the colours alone.
    scheduler.advance(1);
    files.clearLog();
    page->chooseColor();
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    // If the dialog is not the active modal window, the visible colour dialog among the top-level
    // windows is taken instead.
    if (!chooser)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QColorDialog*>(window); dialog && dialog->isVisible())
                chooser = dialog;
    ASSERT_NE(chooser, nullptr);
    // Three quick changes, as when dragging across the colour field. The last one must win, stored
    // as fractions of 255: 200 becomes about 0.784.
    for (const QColor& colour : {QColor(10, 20, 30), QColor(40, 50, 60), QColor(200, 100, 50)})
        chooser->setCurrentColor(colour);
    EXPECT_NEAR(settings().taskCustomRed, 200 / 255.0, 1e-6);
    EXPECT_NEAR(settings().taskCustomGreen, 100 / 255.0, 1e-6);
    EXPECT_NEAR(settings().taskCustomBlue, 50 / 255.0, 1e-6);
    // Only now does the waiting save run, and the three changes must have become a single write.
    scheduler.advance(1);
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);

    // An invalid colour changes nothing.
    page->setCustomTaskColor(QColor());
    EXPECT_NEAR(settings().taskCustomRed, 200 / 255.0, 1e-6);

    // Another background hides the well and closes the chooser.
    picker->setCurrentIndex(picker->findText(QStringLiteral("Black")));
    Q_EMIT picker->activated(picker->currentIndex());
    EXPECT_FALSE(page->colorWell()->isVisibleTo(page.get()));
    EXPECT_FALSE(chooser->isVisible());
}

TEST_F(SettingsPageTest, TheShortcutSwitchRegistersAgainAndShowsTheNewStatus)
{
    // The answer depends on the setting at the moment of the call. The page must therefore store
    // the switch before it asks for the shortcuts again; the other way round, the text for the old
    // setting would come back.
    application.onConfigureShortcuts = [this] {
        return settings().captureShortcutsEnabled ? QStringLiteral("Super+T and Super+N are ready in every app.")
                                                  : QStringLiteral("Ctrl+Alt+Space opens quick capture.");
    };
    showPage();
    EXPECT_EQ(page->shortcutsDetail()->text(), SettingsText::shortcutDetail(application.shortcuts));
    ASSERT_TRUE(test::doAccessibleAction(page->shortcutsSwitch(), QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(settings().captureShortcutsEnabled);
    // The whole list is compared, so a registration made merely by showing the page, or a second
    // one after the toggle, would fail.
    EXPECT_EQ(application.calls, QStringList{QStringLiteral("configureShortcuts")});
    EXPECT_EQ(page->shortcutsDetail()->text(),
              SettingsText::shortcutDetail(QStringLiteral("Super+T and Super+N are ready in every app.")));
}

TEST_F(SettingsPageTest, TheLoginSwitchShowsAndChangesTheRealRegistration)
{
    // Not installed: off, disabled, its hint, no Login Items.
    application.allowed = false;
    application.detail = QStringLiteral("Install Velmo to enable automatic startup.");
    showPage();
    EXPECT_FALSE(page->loginSwitch()->isEnabled());
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_EQ(page->loginDetail()->text(), application.detail);
    EXPECT_FALSE(page->loginItemsButton()->isVisibleTo(page.get()));

    // Awaiting approval: off, with the way to the desktop's list.
    application.allowed = true;
    application.status = LoginItemStatus::requiresApproval;
    // The fake's fields change silently; this signal is what makes the page read them again.
    Q_EMIT application.loginItemChanged();
    EXPECT_TRUE(page->loginSwitch()->isEnabled());
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    ASSERT_TRUE(page->loginItemsButton()->isVisibleTo(page.get()));
    page->loginItemsButton()->click();
    EXPECT_TRUE(application.calls.contains(QStringLiteral("openLoginItemSettings")));

    // A refused change: the switch stays off, the reason shows as a message; never the setting.
    const bool chosenInGuide = settings().launchAtLogin;
    application.status = LoginItemStatus::notRegistered;
    int requests = 0;
    // Plays a desktop that refuses: it leaves the status at notRegistered and only sets an error.
    // The counter would reach 2 if turning the switch back were taken for a new request.
    application.onSetStartsAtLogin = [this, &requests](bool) {
        ++requests;
        application.error = QStringLiteral("Couldn’t change startup: no");
    };
    // Asked through a screen reader; turning the switch back does not ask again.
    ASSERT_TRUE(test::doAccessibleAction(page->loginSwitch(), QAccessibleActionInterface::toggleAction()));
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(page->loginSwitch()->isChecked());
    EXPECT_EQ(shell->messages.message(), application.error);
    EXPECT_EQ(page->loginDetail()->text(), *application.error);
    EXPECT_EQ(settings().launchAtLogin, chosenInGuide);

    // With the error and the handler gone, the fake accepts the change, so the same switch now
    // stays on.
    application.error.reset();
    application.onSetStartsAtLogin = {};
    page->loginSwitch()->click();
    EXPECT_TRUE(page->loginSwitch()->isChecked());
}

TEST_F(SettingsPageTest, ExclusionsAreTypedOrChosenAndRemoved)
{
    showPage();
    QLineEdit* field = productivity().exclusionField();
    field->setText(QStringLiteral("  "));
    EXPECT_FALSE(productivity().excludeButton()->isEnabled());
    // Return in the field does not depend on the button being enabled, so the blank text has to be
    // refused on this path as well.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(settings().excludedClipboardApps.isEmpty());

    field->setText(QStringLiteral(" COM.Example.Editor "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(settings().excludedClipboardApps, QStringList{QStringLiteral("com.example.editor")});
    // The field is emptied only after an entry was accepted, ready for the next one.
    EXPECT_EQ(field->text(), QString());

    // A duplicate keeps the typed text.
    field->setText(QStringLiteral("com.example.EDITOR"));
    productivity().excludeButton()->click();
    EXPECT_EQ(settings().excludedClipboardApps.size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("com.example.EDITOR"));

    // A chosen desktop entry adds the identifier the clipboard compares.
    desktopEntries[QStringLiteral("/apps/firefox-esr.desktop")] = QStringLiteral("Firefox-esr");
    // The fake chooser only records the request. Nothing is added until the test answers it with
    // choose.
    productivity().chooseExcludedApp();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].mimeTypes, QStringList{QStringLiteral("application/x-desktop")});
    EXPECT_EQ(chooser.requests[0].owner, &productivity());
    // The identifier "Firefox-esr" goes through the same lower-casing as typed text and is stored
    // as "firefox-esr".
    chooser.choose(QStringLiteral("/apps/firefox-esr.desktop"));
    EXPECT_EQ(settings().excludedClipboardApps,
              (QStringList{QStringLiteral("com.example.editor"), QStringLiteral("firefox-esr")}));
    // A file that is no application changes nothing.
    productivity().chooseExcludedApp();
    // This path is not in desktopEntries, so no identifier is found and the list keeps its two
    // entries.
    chooser.choose(QStringLiteral("/apps/notes.txt"));
    EXPECT_EQ(settings().excludedClipboardApps.size(), 2);

    productivity().removeExclusion(QStringLiteral("com.example.editor"));
    QApplication::processEvents();
    EXPECT_EQ(settings().excludedClipboardApps, QStringList{QStringLiteral("firefox-esr")});
}

TEST_F(SettingsPageTest, TheIdleStepperShowsOnlyWhilePausingAndAnUnlistedDelaySelectsNothing)
{
    // The store is made first so that both settings are in place before the page is built;
    // showPage then keeps this store.
    onboard();
    store->settings().update([](Settings& s) {
        s.pauseWhenIdle = false;
        s.hoverDismissDelay = 3.0;
    });
    showPage();
    // An index of -1 is how a combo box shows no selection. The delay of 3.0 is not among its
    // choices, and the picker must not pretend that another one is set.
    EXPECT_EQ(productivity().hoverDelayPicker()->currentIndex(), -1);
    EXPECT_FALSE(productivity().idleStepper()->isVisibleTo(page.get()));
    productivity().pauseWhenIdleSwitch()->click();
    ASSERT_TRUE(productivity().idleStepper()->isVisibleTo(page.get()));
    // The stepper limits 90 to its maximum, so both the setting and the label end at 60.
    productivity().idleStepper()->setValue(90);
    EXPECT_EQ(settings().idleMinutes, SettingsText::maximumIdleMinutes);
    EXPECT_EQ(productivity().idleLabel()->text(), QStringLiteral("Idle after 60 minutes"));
}

TEST_F(SettingsPageTest, ExportWritesTheArchiveAndReportsHowItWent)
{
    onboard();
    store->tasks().add({QStringLiteral("Write the report")});
    showPage();
    const QString target = temp.path() + QStringLiteral("/Velmo-export.json");

    data().exportWorkspace();
    ASSERT_EQ(chooser.saveRequests.size(), 1u);
    EXPECT_EQ(chooser.saveRequests[0].fileName, QStringLiteral("Velmo-export.json"));
    // The chooser stands in front of the page's window.
    EXPECT_EQ(chooser.saveRequests[0].owner, &data());
    chooser.choose(target);
    EXPECT_EQ(data().message(), SettingsText::exportSaved);
    // The file is read back through the store's own reader, so the message alone is not taken as
    // proof: the one task must be in it.
    EXPECT_EQ(AppStore::readArchive(target).tasks.size(), 1u);

    // Cancelling leaves the last report; a destination that cannot be written says so.
    data().exportWorkspace();
    chooser.cancel();
    EXPECT_EQ(data().message(), SettingsText::exportSaved);
    data().exportWorkspace();
    // The folders in this path do not exist, so the file cannot be written and the message from
    // the earlier success has to give way.
    chooser.choose(temp.path() + QStringLiteral("/missing/folder/export.json"));
    EXPECT_EQ(data().message(), SettingsText::exportFailed);
    EXPECT_TRUE(data().statusLine()->isVisibleTo(page.get()));
}

TEST_F(SettingsPageTest, ImportIsReviewedAndCancellingChangesNothing)
{
    onboard();
    store->tasks().add({QStringLiteral("Write the report"), QStringLiteral("Call the bank")});
    const QString archive = temp.path() + QStringLiteral("/export.json");
    store->exportArchive(archive, false);
    // The archive holds both tasks while the store keeps only the first. The import can therefore
    // add just one, which tells merging from adding everything again.
    store->tasks().remove(store->tasks().list()[1].id);
    showPage();

    data().importArchive();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].owner, &data());
    // No file was written at this path, so reading fails: the page reports it and opens no review.
    chooser.choose(temp.path() + QStringLiteral("/nothing.json"));
    EXPECT_EQ(data().message(), SettingsText::unreadableArchive);
    EXPECT_EQ(data().reviewSheet(), nullptr);

    data().importArchive();
    chooser.choose(archive);
    ImportReviewSheet* sheet = data().reviewSheet();
    ASSERT_NE(sheet, nullptr);
    // Collects the text of the labels visible in the sheet, so the test does not depend on which
    // label carries the counts.
    const auto texts = [sheet] {
        QStringList all;
        for (QLabel* label : sheet->findChildren<QLabel*>())
            if (label->isVisibleTo(sheet))
                all << label->text();
        return all;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("2 tasks · 0 notes · 0 completed tasks")));
    // Escape stands for cancelling. After the pending events are handled, the sheet must be gone
    // and the store still hold its single task.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(data().reviewSheet(), nullptr);

    data().importArchive();
    chooser.choose(archive);
    ASSERT_NE(data().reviewSheet(), nullptr);
    data().reviewSheet()->confirmButton()->click();
    // Of the two tasks in the archive one was there already, so the list grows from 1 to 2 and the
    // message counts 1.
    EXPECT_EQ(store->tasks().list().size(), 2u);
    EXPECT_EQ(data().message(), SettingsText::importedMessage(1));
    QApplication::processEvents();
    EXPECT_EQ(data().reviewSheet(), nullptr);
}

TEST_F(SettingsPageTest, ShowBackupsWritesTodaysBackupAndOpensItsFolder)
{
    onboard();
    store->save();
    showPage();
    data().showBackups();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(store->files().backupsDirectory()));
    // The opened folder must hold a file and the time of the last backup must be known, so opening
    // an empty folder would not pass.
    EXPECT_FALSE(QDir(store->files().backupsDirectory()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(store->files().lastBackupAt().has_value());
}

TEST_F(SettingsPageTest, RecentlyDeletedRestoresAndRemovesEverythingAfterAsking)
{
    onboard();
    store->tasks().add({QStringLiteral("Write the report"), QStringLiteral("Call the bank")});
    // Each handed the id inside the list, which the removal moves.
    store->tasks().remove(store->tasks().list()[0].id);
    store->tasks().remove(store->tasks().list()[0].id);
    showPage();
    EXPECT_EQ(data().recentlyDeletedButton()->text(), QStringLiteral("Recently Deleted (2)"));

    data().recentlyDeletedButton()->click();
    RecoveryView* sheet = data().recoverySheet();
    ASSERT_NE(sheet, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(sheet->emptyText()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->list()->entries().size(), 2u);
    // Each row has a restore button of its own, so the right one is found by its accessible name,
    // which includes the task's title.
    QPushButton* restore = nullptr;
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->accessibleName() == QStringLiteral("Restore: Write the report"))
            restore = button;
    ASSERT_NE(restore, nullptr);
    restore->click();
    QApplication::processEvents();
    // The item has moved from one list to the other: one task is back, one remains deleted, and
    // the count on the page behind the sheet has followed.
    EXPECT_EQ(store->tasks().list().size(), 1u);
    EXPECT_EQ(sheet->list()->entries().size(), 1u);
    EXPECT_EQ(data().recentlyDeletedButton()->text(), QStringLiteral("Recently Deleted (1)"));

    // Dismissing the question keeps everything; confirming empties the list and saves.
    sheet->confirmRemoveAll();
    // Looked up afresh at each use, because the box that was dismissed is not the one the second
    // request shows.
    auto question = [sheet] { return sheet->findChild<QMessageBox*>(); };
    ASSERT_NE(question(), nullptr);
    question()->reject();
    QApplication::processEvents();
    EXPECT_EQ(store->deletedItems().size(), 1u);
    sheet->confirmRemoveAll();
    ASSERT_NE(question(), nullptr);
    // Cleared just before confirming, so the write counted below belongs to the removal. The
    // scheduler is not advanced in between, so the save must happen at once and not wait for the
    // usual delay.
    files.clearLog();
    // The button is found by its text because the order of buttons in a message box differs
    // between desktops.
    for (QAbstractButton* button : question()->buttons())
        if (button->text() == SettingsText::removePermanently) {
            button->click();
            // The click closes the box whose buttons are being walked, so the loop ends here.
            break;
        }
    QApplication::processEvents();
    EXPECT_TRUE(store->deletedItems().empty());
    EXPECT_EQ(files.writeCount(QStringLiteral("state.json")), 1);
    EXPECT_TRUE(sheet->emptyText()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->removeAllButton()->isEnabled());
}

} // namespace
} // namespace velmo
