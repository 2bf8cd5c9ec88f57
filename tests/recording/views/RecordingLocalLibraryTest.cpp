// "Needs attention" offscreen, over a real recording controller: one row per take of the
// signed-in account, the row's lines and actions, every row waiting while a share runs, the
// options menu's discard asking the page, the buttons standing under a row's title on a narrow
// page, and rows built only near the viewport of a long list.
#include "recording/views/RecordingLocalLibrary.h"
#include "RecordingTestPeers.h"

#include "recording/RecordingController.h"
#include "recording/views/RecordingControls.h"
#include "ui/DashboardControls.h"
#include "ui/LazyRowList.h"

#include "FakeClock.h"
#include "FakeRecordingAccount.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::test;

namespace {

// Drives the section of unfinished takes through its real controller, with the account, clock and
// scheduler faked. A test adds takes to the controller's library, shows the section in a scrolling
// window, then changes publication, account or window size and reads back the labels and buttons
// of the built rows. Changes reach the widgets through the event loop, so this helper must run
// between a change and the check. It makes several passes because handling one event can queue
// another.
void settleRows()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Finds a control by its accessible name. Visibility is judged relative to `root`, so a control
// hidden inside its row counts as absent and gives null. `Widget` narrows the search when a test
// needs a certain type, such as QToolButton for the options.
template <typename Widget = QAbstractButton>
Widget* namedControl(QWidget& root, const QString& name)
{
    for (Widget* widget : root.findChildren<Widget*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(&root))
            return widget;
    return nullptr;
}

class RecordingLocalLibraryTest : public ::testing::Test {
protected:
    RecordingLocalLibraryTest()
    {
        account.signInAs(QStringLiteral("ada@example.com"), user);
        RecordingController::Services services;
        // The services take plain pointers to the fixture's own clock and scheduler, so both must
        // outlive the controller.
        services.clock = &clock;
        services.scheduler = &scheduler;
        controller =
            RecordingController::make(dir.path() + QStringLiteral("/recordings"), account, true, std::move(services));
    }

    // Adds a take without creating its file and publishes the change. An `accountID` left out
    // means the take belongs to no account. The result refers to the entry inside the library's
    // list, which a later add may move, so the tests copy the id at once.
    VelmoRecording& add(const QString& title, double duration, bool recoverable,
                        std::optional<QString> accountID = std::nullopt, std::optional<bool> confirmed = std::nullopt)
    {
        VelmoRecording entry;
        entry.id = QUuid::createUuid();
        entry.title = title;
        entry.duration = duration;
        entry.isRecoverable = recoverable;
        entry.cloudAccountID = std::move(accountID);
        entry.cloudPublicationConfirmed = confirmed;
        entry.filename = entry.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
        controller->library().recordings.push_back(entry);
        controller->publish();
        return controller->library().recordings.back();
    }

    // The section in a scrolling page of `width`, as the Recordings page holds it.
    void show(int width = 900, int height = 700)
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // The discard question is replaced by a callback that notes the take's id, so no dialog
        // opens and nothing is deleted.
        section = new RecordingLocalLibrary(
            *controller, {.askDiscard = [this](const VelmoRecording& entry, QWidget*) { asked.push_back(entry.id); }});
        column->addWidget(section);
        // The stretch takes up spare height, so a short list keeps its own height at the top of
        // the page.
        column->addStretch(1);
        scroll = DashboardControls::listScrollArea(content, &window);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(scroll);
        window.resize(width, height);
        window.show();
        settleRows();
    }

    // Returns the rows that exist as widgets now, which in a long list are fewer than the takes.
    // Call it again after a change rather than keeping the pointers, since the list may build
    // other rows.
    std::vector<RecordingLocalRow*> rows() const
    {
        std::vector<RecordingLocalRow*> built;
        for (const LazyRowList::Built& b : section->list()->built())
            built.push_back(static_cast<RecordingLocalRow*>(b.row));
        return built;
    }

    // Gives what a row says, using a label's accessible name where it has one and its text
    // otherwise. The tests rely on the order: title first, status line second.
    static QStringList texts(QWidget& row)
    {
        QStringList shown;
        for (QLabel* label : row.findChildren<QLabel*>())
            if (label->isVisibleTo(&row))
                shown.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
        return shown;
    }

    // Order counts here as well: the tests compare whole lists and take the first entry as the
    // primary action.
    static QStringList buttons(QWidget& row)
    {
        QStringList shown;
        for (QAbstractButton* button : row.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&row))
                shown.append(button->accessibleName());
        return shown;
    }

    QTemporaryDir dir;
    QUuid user = QUuid::createUuid();
    FakeRecordingAccount account;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    std::unique_ptr<RecordingController> controller;
    // Declared after the controller, so the window and the section inside it are destroyed first,
    // while the controller they use still exists.
    QWidget window;
    QScrollArea* scroll = nullptr;
    RecordingLocalLibrary* section = nullptr;
    std::vector<QUuid> asked;
};

} // namespace

TEST_F(RecordingLocalLibraryTest, ListsTheAccountsTakesWithTheirLinesAndActions)
{
    add(QStringLiteral("Recovered recording"), 95, true);
    add(QStringLiteral("Other account's take"), 12, true, QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The account id is written in upper case, and the take must still be matched to the signed-in
    // user.
    add(QStringLiteral("Demo for Sam"), 7, false, user.toString(QUuid::WithoutBraces).toUpper());
    add(QStringLiteral("Uploaded"), 30, false, std::nullopt, true);
    show();

    const std::vector<RecordingLocalRow*> built = rows();
    ASSERT_EQ(built.size(), 3u) << "another account's take is not listed";
    EXPECT_EQ(texts(*built[0]), (QStringList{QStringLiteral("Recovered recording"),
                                             QStringLiteral("1:35 · Recovery copy · upload unfinished")}));
    EXPECT_EQ(buttons(*built[0]), (QStringList{QStringLiteral("Retry upload"), QStringLiteral("Preview"),
                                               QStringLiteral("Options for Recovered recording")}));
    EXPECT_EQ(texts(*built[1]),
              (QStringList{QStringLiteral("Demo for Sam"), QStringLiteral("0:07 · Waiting for upload")}));
    EXPECT_EQ(texts(*built[2]),
              (QStringList{QStringLiteral("Uploaded"), QStringLiteral("0:30 · Uploaded · temporary cleanup needed")}));
    EXPECT_EQ(buttons(*built[2]),
              (QStringList{QStringLiteral("Retry cleanup"), QStringLiteral("Options for Uploaded")}))
        << "no preview of a take in the cloud";

    // Signed out: the takes of no account, offering the sign-in, which the button starts.
    account.signOut();
    controller->publish();
    settleRows();
    // Of the four takes, the two with an account id drop out, leaving "Recovered recording" and
    // "Uploaded".
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(buttons(*rows()[0]).first(), QStringLiteral("Sign in to upload"));
    namedControl(*rows()[0], QStringLiteral("Sign in to upload"))->click();
    EXPECT_EQ(account.signIns, 1);
}

TEST_F(RecordingLocalLibraryTest, EveryRowWaitsWhileAShareRunsAndTheSharedTakeSaysWhatItIsDoing)
{
    const QUuid first = add(QStringLiteral("First"), 5, true).id;
    add(QStringLiteral("Second"), 6, true);
    show();
    ASSERT_EQ(rows().size(), 2u);
    for (RecordingLocalRow* row : rows())
        EXPECT_TRUE(namedControl(*row, QStringLiteral("Retry upload"))->isEnabled());

    // Each `apply` changes just the fields it names. After these two calls both ids are set, so
    // clearing `processingID` below takes the row from processing back to uploading.
    controller->publication().apply({.sharingID = first});
    controller->publication().apply({.processingID = first});
    settleRows();
    EXPECT_EQ(texts(*rows()[0])[1], QStringLiteral("0:05 · Processing video…"));
    controller->publication().apply({.processingID = std::nullopt});
    settleRows();
    EXPECT_EQ(texts(*rows()[0])[1], QStringLiteral("0:05 · Uploading to Velmo Cloud…"));
    // Both rows are checked, as a share of the first take must hold the second one's buttons too.
    for (RecordingLocalRow* row : rows())
        for (const QString& name : {QStringLiteral("Retry upload"), QStringLiteral("Preview")}) {
            QAbstractButton* button = namedControl(*row, name);
            EXPECT_FALSE(button->isEnabled()) << name.toStdString();
        }
    EXPECT_FALSE(namedControl(*rows()[1], QStringLiteral("Options for Second"))->isEnabled());

    // A Studio save rendering holds them too.
    controller->publication().apply({.sharingID = std::nullopt});
    RecordingStudioSessionTestPeer::setRendering(controller->studio(), true);
    settleRows();
    EXPECT_FALSE(namedControl(*rows()[1], QStringLiteral("Retry upload"))->isEnabled());
    RecordingStudioSessionTestPeer::setRendering(controller->studio(), false);
    settleRows();
    EXPECT_TRUE(namedControl(*rows()[1], QStringLiteral("Retry upload"))->isEnabled());
}

TEST_F(RecordingLocalLibraryTest, TheOptionsMenuDiscardsThroughThePagesQuestion)
{
    const QUuid id = add(QStringLiteral("Keep or not"), 5, true).id;
    show();
    auto* options = namedControl<QToolButton>(*rows()[0], QStringLiteral("Options for Keep or not"));
    ASSERT_NE(options, nullptr);
    QMenu* menu = rows()[0]->optionsMenu();
    options->click();
    EXPECT_TRUE(menu->isVisible()) << "a press opens the menu";
    QStringList items;
    for (QAction* action : menu->actions())
        items.append(action->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Show in file manager"), QStringLiteral("Discard recovery copy…")}));
    // Index 1 is the discard item, as the list compared above has just confirmed.
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(asked, std::vector<QUuid>{id});
}

TEST_F(RecordingLocalLibraryTest, ANarrowPageStacksTheButtonsUnderTheTitleAndRowsKeepTheirPlaces)
{
    add(QStringLiteral("A take with a title long enough to wrap onto a second line when the page is narrow"), 5, true);
    add(QStringLiteral("Short"), 6, true);
    show(900);
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_FALSE(rows()[1]->isColumn());
    // Measured before the resize, to show below that stacking the buttons makes even the row with
    // a short title taller.
    const int wideHeight = rows()[1]->height();

    window.resize(300, 700);
    settleRows();
    ASSERT_EQ(rows().size(), 2u);
    for (RecordingLocalRow* row : rows()) {
        EXPECT_TRUE(row->isColumn());
        // The row's slot holds what it shows: the buttons stand inside it, under the labels.
        QAbstractButton* primary = namedControl(*row, QStringLiteral("Retry upload"));
        // Maps the button's lower edge into the row's coordinates. If the row kept its wide
        // height, the stacked button would reach past it and be cut off.
        EXPECT_LE(primary->mapTo(row, QPoint(0, primary->height())).y(), row->height());
        EXPECT_GT(primary->mapTo(row, QPoint(0, 0)).y(), row->findChildren<QLabel*>().first()->y());
    }
    EXPECT_GT(rows()[1]->height(), wideHeight);
    // QRect::bottom() is y + height - 1. With the first row at y 0 and 100 high, bottom is 99, so
    // the second must start at 113 or lower, leaving at least 13 clear pixels.
    EXPECT_GE(rows()[1]->y(), rows()[0]->geometry().bottom() + 14) << "the rows do not overlap";
}

TEST_F(RecordingLocalLibraryTest, ALongListBuildsOnlyTheRowsNearTheViewport)
{
    for (int i = 0; i < 300; ++i)
        add(QStringLiteral("Take %1").arg(i), i, true);
    show(900, 700);
    const size_t built = rows().size();
    // The bounds are loose because row heights depend on the font: enough rows to fill a page 700
    // high, yet far fewer than 300.
    EXPECT_GT(built, 5u);
    EXPECT_LT(built, 60u);
    // Rows not yet built must still count towards the height, at more than 60 pixels each (18000
    // in all), or the scroll bar would not span the whole list.
    EXPECT_GT(section->list()->height(), 300 * 60) << "the list is as tall as every row";
}
