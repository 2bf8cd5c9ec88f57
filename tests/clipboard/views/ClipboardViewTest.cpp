#include "clipboard/views/ClipboardView.h"
#include "clipboard/views/ClipCopier.h"
#include "clipboard/views/ClipboardRow.h"

#include "FakeViewContext.h"
#include "QtPrinters.h"
#include "WorkspaceSamples.h"

#include "clipboard/ClipboardService.h"
#include "common/NotificationCenter.h"
#include "common/NotificationNames.h"
#include "ui/LazyRowList.h"
#include "ui/SymbolView.h"
#include "ui/VelmoAction.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace velmo {
namespace {

// A clipboard service on a private selection, never started, whose writing back answers as
// a test asks.
class RecordingClipboard final : public ClipboardService {
public:
    explicit RecordingClipboard(AppStore& store) : ClipboardService(store, true) {}
    bool succeeds = true;
    std::vector<Clip> copied;
    bool copy(const Clip& clip) override
    {
        copied.push_back(clip);
        return succeeds;
    }
};

// The Clipboard page on a store with clips, in a window of its own, with what the shell hands
// the views.
class ClipboardViewTest : public test::ViewContextFixture {
protected:
    std::unique_ptr<RecordingClipboard> clipboard;
    std::unique_ptr<ClipCopier> copier;
    std::unique_ptr<QWidget> window;
    ClipboardView* view = nullptr;

    // Clips named by their text; `pinned` lists those pinned. The first is the newest.
    void withClips(const QStringList& texts, const QStringList& pinned = {}, const QString& search = {})
    {
        window.reset();
        copier.reset();
        shell.reset();
        clipboard.reset();
        test::SampleWorkspace workspace;
        double time = test::sampleTime;
        for (const QString& text : texts) {
            Clip clip = test::sampleClip(text, time);
            clip.pinned = pinned.contains(text);
            clip.source = text.startsWith(QLatin1String("ff ")) ? QStringLiteral("Firefox") : QStringLiteral("Editor");
            workspace.clips.push_back(clip);
            time -= 60;
        }
        writeState(workspace.state());
        makeStore();
        store->settings().update([](Settings& s) { s.onboardingVersion = 1; });
        store->updateWorkspace([&](SavedWorkspace& w) { w.clipboardSearch = search; });
        clipboard = std::make_unique<RecordingClipboard>(*store);
        makeViews();
        copier = std::make_unique<ClipCopier>(*clipboard, *store, shell->views);
        showView();
    }

    void showView()
    {
        window = std::make_unique<QWidget>();
        window->resize(420, 400);
        view = new ClipboardView(*store, shell->views, *copier, window.get());
        view->resize(420, 400);
        window->show();
        QApplication::processEvents();
    }

    const Clip& clip(const QString& text) const
    {
        const auto& clips = store->clips().list();
        return *std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.text == text; });
    }
    ClipboardRow* row(const QString& text) const { return view->rowFor(clip(text).id); }

    // What the list shows, top to bottom: headers in brackets, then the rows' texts.
    QStringList shown() const
    {
        QStringList list;
        if (!view->pinnedHeader()->isHidden())
            list.append(QStringLiteral("[Pinned]"));
        for (ClipboardRow* r : view->rows()) {
            if (!r->clip().pinned && !view->recentHeader()->isHidden() && !list.contains(QStringLiteral("[Recent]")))
                list.append(QStringLiteral("[Recent]"));
            list.append(r->clip().text);
        }
        return list;
    }

    std::optional<QString> message() const { return shell->messages.message(); }

    void TearDown() override
    {
        window.reset();
        copier.reset();
        ViewContextFixture::TearDown();
        clipboard.reset();
    }
};

TEST_F(ClipboardViewTest, GroupsAndEmptyStatesFollowTheSearchAndTheSetting)
{
    const struct {
        QStringList clips;
        QStringList pinned;
        QString search;
        bool enabled;
        QStringList shown;
        QString emptyTitle; // empty: no empty state
        QString emptyDetail;
    } cases[] = {
        {{}, {}, {}, true, {}, ClipboardView::nothingCopiedText, ClipboardView::nextCopyText},
        {{}, {}, {}, false, {}, ClipboardView::nothingCopiedText, ClipboardView::pausedText},
        {{"a", "b"}, {}, QStringLiteral("zzz"), true, {}, ClipboardView::noMatchesText, {}},
        // No pinned match: the recent rows come without a header.
        {{"a", "b"}, {}, {}, true, {"a", "b"}, {}, {}},
        {{"a", "b", "c"}, {"b"}, {}, true, {"[Pinned]", "b", "[Recent]", "a", "c"}, {}, {}},
        {{"a", "b"}, {"a", "b"}, {}, true, {"[Pinned]", "a", "b"}, {}, {}},
        // The search finds the application a clip came from, in any case.
        {{"a", "ff b", "c", "ff d"},
         {"ff d"},
         QStringLiteral("FIREFOX"),
         true,
         {"[Pinned]", "ff d", "[Recent]", "ff b"},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.clips.join(',') + " / " + c.search).toStdString());
        withClips(c.clips, c.pinned, c.search);
        if (!c.enabled)
            store->settings().update([](Settings& s) { s.clipboardEnabled = false; });
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(!view->emptyTitle()->parentWidget()->isHidden(), !c.emptyTitle.isEmpty());
        if (!c.emptyTitle.isEmpty()) {
            EXPECT_EQ(view->emptyTitle()->text(), c.emptyTitle);
            EXPECT_EQ(view->emptyDetail()->isHidden(), c.emptyDetail.isEmpty());
            if (!c.emptyDetail.isEmpty()) {
                EXPECT_EQ(view->emptyDetail()->text(), c.emptyDetail);
            }
        }
        EXPECT_EQ(view->searchField()->text(), c.search);
        EXPECT_EQ(view->clearSearchButton()->isHidden(), c.search.isEmpty());
    }
}

TEST_F(ClipboardViewTest, TheSearchIsSavedAndClearSearchEmptiesIt)
{
    withClips({"apple", "banana", "cherry"});
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("AN"));
    EXPECT_EQ(shown(), QStringList({"banana"}));
    EXPECT_EQ(store->workspace().clipboardSearch, "AN");
    EXPECT_TRUE(store->hasPendingSave());

    // A page built again (the panel reopened) starts from the saved search.
    showView();
    EXPECT_EQ(view->searchField()->text(), "AN");
    EXPECT_EQ(shown(), QStringList({"banana"}));

    view->clearSearchButton()->click();
    EXPECT_EQ(store->workspace().clipboardSearch, "");
    EXPECT_EQ(shown(), QStringList({"apple", "banana", "cherry"}));
    EXPECT_TRUE(view->clearSearchButton()->isHidden());
}

TEST_F(ClipboardViewTest, ClearRemovesEveryUnpinnedClipAlsoHiddenOnesAndUndoBringsThemBack)
{
    withClips({"ff a", "b", "ff c", "d"}, {"ff c"}, QStringLiteral("firefox"));
    EXPECT_TRUE(view->undoButton()->isHidden());
    ASSERT_TRUE(view->clearButton()->isEnabled());
    view->clearButton()->click();
    EXPECT_EQ(store->clips().list().size(), 1u);
    EXPECT_EQ(shown(), QStringList({"[Pinned]", "ff c"}));
    EXPECT_FALSE(view->clearedLabel()->isHidden());
    EXPECT_FALSE(view->undoButton()->isHidden());
    // Every clip left is pinned: nothing more to clear.
    EXPECT_FALSE(view->clearButton()->isEnabled());

    // A clip copied again meanwhile is not doubled by the undo.
    Clip again = test::sampleClip(QStringLiteral("b"), test::sampleTime + 500);
    store->clips().add(again);
    view->undoButton()->click();
    QStringList all;
    for (const Clip& c : store->clips().list())
        all.append(c.text);
    EXPECT_EQ(all, QStringList({"b", "ff a", "ff c", "d"}));
    EXPECT_TRUE(view->undoButton()->isHidden());
    EXPECT_TRUE(view->clearedLabel()->isHidden());
    EXPECT_TRUE(view->removed().empty());
}

TEST_F(ClipboardViewTest, RowsStayInPlaceAcrossStoreChanges)
{
    withClips({"a", "b", "c"});
    ClipboardRow* b = row("b");
    ClipboardRow* c = row("c");
    b->pinButton()->setFocus(Qt::TabFocusReason);
    b->pinButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown(), QStringList({"[Pinned]", "b", "[Recent]", "a", "c"}));
    EXPECT_EQ(row("b"), b) << "the pinned clip keeps its row";
    EXPECT_TRUE(b->pinButton()->hasFocus()) << "and the keyboard on its pin";
    EXPECT_EQ(b->pinButton()->label(), "Unpin");
    EXPECT_EQ(b->pinButton()->symbol(), "pin.fill");

    // A new copy appears at the top of the recent rows; the others keep theirs.
    store->clips().add(test::sampleClip(QStringLiteral("new"), test::sampleTime + 10));
    EXPECT_EQ(shown(), QStringList({"[Pinned]", "b", "[Recent]", "new", "a", "c"}));
    EXPECT_EQ(row("c"), c);

    // Deleting from the keyboard moves it on to the row that takes the place.
    c->copyButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c->copyButton(), Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_EQ(shown(), QStringList({"[Pinned]", "b", "[Recent]", "new", "a"}));
    EXPECT_TRUE(row("a")->copyButton()->hasFocus());
}

TEST_F(ClipboardViewTest, CopyClosesThePanelOrSaysItFailed)
{
    withClips({"a", "b"});
    shell->navigation.setPage(AppPage::clipboard);

    clipboard->succeeds = false;
    row("b")->copyButton()->click();
    ASSERT_EQ(clipboard->copied.size(), 1u);
    EXPECT_EQ(clipboard->copied.back().text, "b");
    EXPECT_EQ(message(), ClipboardService::copyFailedMessage);
    EXPECT_EQ(shell->host.closes, 0);
    EXPECT_EQ(shell->host.activations, 0);

    clipboard->succeeds = true;
    QMenu* menu = row("a")->makeContextMenu();
    menu->actions().at(0)->trigger(); // "Copy again"
    delete menu;
    EXPECT_EQ(clipboard->copied.back().text, "a");
    // The panel closes and the application the user came from gets the keyboard back.
    EXPECT_EQ(shell->host.closes, 1);
    EXPECT_EQ(shell->host.activations, 1);
    // Copying back leaves the history as it was.
    EXPECT_EQ(store->clips().list().front().text, "a");
}

TEST_F(ClipboardViewTest, TheListedNumberAndTheSearchResultsCopyTheRightClip)
{
    // The page's order: pinned first, then newest first; the saved search, as typed, filters
    // on text and source together ("ff " clips come from Firefox).
    struct Case {
        const char* name;
        QString search;
        int number;
        QString copied; // empty: nothing was copied
    };
    const Case cases[] = {
        {"the first is the pinned clip", {}, 1, "pinned"},
        {"the third", {}, 3, "middle"},
        {"the search counts", QStringLiteral(" FIREFOX"), 2, "ff oldest"},
        // "d " is in "pinned " (text, space, source) and nowhere else: the page lists one
        // clip, so there is no second to copy even though "d" alone would find three.
        {"blanks around the search count as they do on the page", QStringLiteral("d "), 2, {}},
        {"the one clip the page lists for a blank-ended search", QStringLiteral("d "), 1, "pinned"},
        {"beyond the list", {}, 9, {}},
        {"before the list", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withClips({"ff newest", "middle", "pinned", "ff oldest"}, {"pinned"}, c.search);
        copier->copyListed(c.number);
        if (c.copied.isEmpty()) {
            EXPECT_TRUE(clipboard->copied.empty());
            EXPECT_EQ(shell->host.closes, 0);
        } else {
            ASSERT_EQ(clipboard->copied.size(), 1u);
            EXPECT_EQ(clipboard->copied[0].text, c.copied);
            EXPECT_EQ(shell->host.closes, 1);
        }
    }

    // By id, as the unified search asks: a clip that is gone says so.
    withClips({"a", "b"});
    copier->copyClipBack(clip("b").id);
    ASSERT_EQ(clipboard->copied.size(), 1u);
    EXPECT_EQ(clipboard->copied[0].text, "b");
    copier->copyClipBack(QUuid::createUuid());
    EXPECT_EQ(clipboard->copied.size(), 1u);
    EXPECT_EQ(message(), ClipboardService::copyFailedMessage);
}

TEST_F(ClipboardViewTest, AddActionsLeaveALastingCheckmarkAndTheMenuAddsAgain)
{
    withClips({"Call the bank", "image"});
    Clip image = clip("image");
    store->clips().remove(image.id);
    image.kind = ClipKind::image;
    image.text.clear();
    image.imageData = QByteArray("no picture");
    store->clips().add(image);

    ClipboardRow* text = row("Call the bank");
    text->taskButton()->click();
    EXPECT_EQ(store->tasks().list().back().title, "Call the bank");
    EXPECT_EQ(message(), ClipboardRow::addedToTasksMessage);
    EXPECT_EQ(text->taskButton()->symbol(), "checkmark");
    EXPECT_FALSE(text->taskButton()->isEnabled());
    text->noteButton()->click();
    EXPECT_EQ(store->notes().list().front().body, "Call the bank");
    EXPECT_EQ(message(), ClipboardRow::addedToNotesMessage);
    EXPECT_FALSE(text->noteButton()->isEnabled());

    std::unique_ptr<QMenu> menu(text->makeContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"Copy again", "Pin", "Add to Tasks", "Add to Notes", "-", "Delete"}));
    menu->actions().at(2)->trigger();
    EXPECT_EQ(store->tasks().list().size(), 2u) << "the menu adds the clip again";

    // An image: only the pin among the buttons, no add entries in the menu; a picture that
    // does not decode shows the photo symbol, and its name reads "image".
    ClipboardRow* picture = view->rowFor(image.id);
    EXPECT_TRUE(picture->taskButton()->isHidden());
    EXPECT_TRUE(picture->noteButton()->isHidden());
    EXPECT_EQ(picture->copyButton()->accessibleName(), "Copy image");
    EXPECT_EQ(picture->copyButton()->text(), "Image");
    QTRY_VERIFY(!picture->thumbnailPending());
    EXPECT_FALSE(picture->copyButton()->showsPicture());
    EXPECT_EQ(picture->copyButton()->previewSymbol(), "photo");
    menu.reset(picture->makeContextMenu());
    entries.clear();
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, QStringList({"Copy again", "Pin", "-", "Delete"}));
    menu->actions().at(3)->trigger();
    EXPECT_EQ(view->rowFor(image.id), nullptr);
}

TEST_F(ClipboardViewTest, PreviewsAndPinMark)
{
    withClips({"text", "https://example.com", "files"}, {"text"});
    Clip files = clip("files");
    store->clips().remove(files.id);
    files.kind = ClipKind::files;
    store->clips().add(files);
    Clip link = clip("https://example.com");
    store->clips().remove(link.id);
    link.kind = ClipKind::link;
    store->clips().add(link);
    QImage red(60, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "png");
    }
    Clip image = test::sampleClip(QString(), test::sampleTime + 100);
    image.kind = ClipKind::image;
    image.imageData = png;
    store->clips().add(image);

    EXPECT_EQ(row("text")->copyButton()->previewSymbol(), "");
    EXPECT_EQ(row("https://example.com")->copyButton()->previewSymbol(), "link");
    EXPECT_EQ(row("files")->copyButton()->previewSymbol(), "doc");
    ClipboardRow* picture = view->rowFor(image.id);
    QTRY_VERIFY(picture->copyButton()->showsPicture());
    EXPECT_EQ(picture->copyButton()->previewSymbol(), "");

    // A pinned row shows its mark while its actions are hidden; hovering shows the actions.
    ClipboardRow* pinned = row("text");
    EXPECT_FALSE(pinned->showsActions());
    EXPECT_TRUE(pinned->pinMark()->isVisibleTo(pinned));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(pinned, &enter);
    EXPECT_TRUE(pinned->showsActions());
    EXPECT_FALSE(pinned->pinMark()->isVisibleTo(pinned));

    // With action names on, the actions show on their own line, named, and no mark.
    store->settings().update([](Settings& s) { s.showLabels = true; });
    ClipboardRow* other = row("files");
    EXPECT_TRUE(other->showsActions());
    EXPECT_EQ(other->pinButton()->shownText(), "Pin");
    EXPECT_FALSE(pinned->pinMark()->isVisibleTo(pinned));
    EXPECT_GT(other->sizeHint().height(), 32);
}

TEST_F(ClipboardViewTest, OpeningThePageFocusesTheSearch)
{
    withClips({"a"});
    shell->navigation.setPage(AppPage::clipboard);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    row("a")->copyButton()->setFocus();
    NotificationCenter::defaultCenter().post(notification::restoreWorkspace, store.get());
    EXPECT_TRUE(view->searchField()->hasFocus());
    row("a")->copyButton()->setFocus();
    NotificationCenter::defaultCenter().post(notification::focusSearch);
    EXPECT_TRUE(view->searchField()->hasFocus());
}

TEST_F(ClipboardViewTest, TheListReturnsToItsScrollOffsetWhenShownAgain)
{
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("clip %1").arg(i));
    withClips(many);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);
    bar->setValue(200);
    // Leaving the page captures the offset, as editing is flushed.
    NotificationCenter::defaultCenter().post(notification::captureWorkspace, store.get());
    EXPECT_EQ(store->workspace().scrollPositions.value(QStringLiteral("clipboard")), 200);

    showView();
    QTRY_COMPARE(view->scrollArea()->verticalScrollBar()->value(), 200);
}

TEST_F(ClipboardViewTest, ALongHistoryBuildsOnlyTheRowsNearTheView)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("clip %1").arg(i, 3, 10, QLatin1Char('0')));
    withClips(many, {QStringLiteral("clip 150")});
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    const auto texts = [&] {
        QStringList list;
        for (ClipboardRow* r : view->rows())
            list.append(r->clip().text);
        return list;
    };
    ASSERT_FALSE(view->rows().empty());
    EXPECT_LT(view->rows().size(), 40u);
    EXPECT_EQ(texts().front(), "clip 150") << "the pinned clip heads the list";
    // The scroll bar spans the whole list, every clip counted.
    EXPECT_GE(bar->maximum() + view->scrollArea()->viewport()->height(), 300 * 32);

    // The keyboard's row stays built wherever the list scrolls; the end of the list is built
    // once it is in view, and the rows are the list's children in the order shown.
    view->rows()[1]->copyButton()->setFocus(Qt::TabFocusReason);
    ClipboardRow* focused = view->rows()[1];
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_LT(view->rows().size(), 45u);
    EXPECT_EQ(view->rows().front(), focused);
    EXPECT_TRUE(focused->copyButton()->hasFocus());
    EXPECT_EQ(texts().back(), "clip 299");
    std::vector<int> tops;
    for (QObject* child : view->list()->children())
        if (auto* r = qobject_cast<ClipboardRow*>(child); r && !r->isHidden())
            tops.push_back(r->y());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));

    // A clip far from the view is built when asked for, scrolled into view.
    ClipboardRow* middle = row(QStringLiteral("clip 100"));
    ASSERT_NE(middle, nullptr);
    EXPECT_TRUE(middle->isVisible());
    // Deleting the row under the keyboard hands it to the row that takes its place.
    middle->copyButton()->setFocus(Qt::TabFocusReason);
    store->clips().remove(middle->clip().id);
    QApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->accessibleName(), "Copy clip 101");
}

TEST_F(ClipboardViewTest, DeleteOnTheLastRowHandsTheKeyboardToTheRowAbove)
{
    withClips({"first", "second"});
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    row("second")->noteButton()->setFocus(Qt::TabFocusReason);
    std::unique_ptr<QMenu> menu(row("second")->makeContextMenu());
    menu.reset();
    row("second")->copyButton()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(row("second")->copyButton(), Qt::Key_Delete);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(store->clips().list().size(), 1u);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Copy first");
}

} // namespace
} // namespace velmo
