/*
 * Checks the steps from captured displays and windows to a capture configuration: building an
 * ordered list of sources, keeping the selection valid when the list is loaded, and configuring a
 * take for the selected source. The listing test passes hand-made displays and windows straight to
 * entries(), while the loading test goes through a fake capture and needs select() to be called
 * before load(). The configuration test hands entries from the list to build() and relies on
 * displays coming before windows. Our own process id is passed in explicitly, so no test depends
 * on the real one.
 */
#include "recording/RecordingSources.h"
#include "recording/RecordingCaptureConfiguration.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingError.h"

#include "FakeMediaCapture.h"

#include <gtest/gtest.h>

using namespace velmo;
using test::FakeMediaCapture;

namespace {

constexpr qint64 ownPid = 4242;

// The defaults describe a window that gets listed: large enough, and with a pid other than ownPid.
// A test then changes just the property whose rule it checks.
CaptureWindow listedWindow(quint64 id, QString owner, QString title, QRect frame = QRect(0, 0, 800, 600), qint64 pid = 7)
{
    return CaptureWindow{.id = id, .pid = pid, .title = std::move(title), .owner = std::move(owner), .frame = frame};
}

// Joins identifier and title into one string per source, so a single comparison covers the order,
// the identifiers and the titles.
QStringList titles(const std::vector<RecordingSource>& list)
{
    QStringList out;
    for (const RecordingSource& source : list)
        out.append(source.id + QStringLiteral(": ") + source.title);
    return out;
}

} // namespace

TEST(RecordingSourcesTest, ListingRules)
{
    // The two displays lie side by side, left at x 0 and right at x 1920. The numbering case
    // passes them in reverse, so the right one becomes "Screen 1": the number follows the order
    // given, not the position.
    const CaptureDisplay left{"DP-1", QRect(0, 0, 1920, 1080)};
    const CaptureDisplay right{"HDMI-1", QRect(1920, 0, 2560, 1440)};
    CaptureWindow hidden = listedWindow(9, QStringLiteral("Files"), QStringLiteral("Hidden"));
    // Being off screen is the only reason this window is dropped; its title, size and pid would
    // all pass.
    hidden.onScreen = false;
    // Each row lists only what its rule needs. In the size row 150×100 stays while 149×100 and
    // 150×99 go, so both limits are inclusive and apply separately. In the sorting row windows 10
    // and 13 share the owner "alpha" and keep the order they were given in, and window 12 shows
    // the word that replaces a missing owner.
    const struct {
        const char* name;
        std::vector<CaptureDisplay> displays;
        std::vector<CaptureWindow> windows;
        QStringList expected;
    } cases[] = {
        {"one display is the entire screen", {left}, {}, {"display-DP-1: Entire screen"}},
        {"several displays are numbered in order",
         {right, left},
         {},
         {"display-HDMI-1: Screen 1", "display-DP-1: Screen 2"}},
        {"a window of 150×100 is listed, one pixel less in either side is not",
         {},
         {listedWindow(1, QStringLiteral("Editor"), QStringLiteral("Exact"), QRect(10, 10, 150, 100)),
          listedWindow(2, QStringLiteral("Editor"), QStringLiteral("Narrow"), QRect(10, 10, 149, 100)),
          listedWindow(3, QStringLiteral("Editor"), QStringLiteral("Short"), QRect(10, 10, 150, 99))},
         {"window-1: Editor — Exact"}},
        {"our own windows, untitled and hidden ones are left out; a window without a pid is kept",
         {},
         {listedWindow(4, QStringLiteral("Velmo"), QStringLiteral("Dashboard"), QRect(0, 0, 800, 600), ownPid),
          listedWindow(5, QStringLiteral("Editor"), QString()), hidden,
          listedWindow(6, QStringLiteral("Terminal"), QStringLiteral("bash"), QRect(0, 0, 800, 600), 0)},
         {"window-6: Terminal — bash"}},
        {"owners sort by scalar value: no owner first, upper case before lower case, stable within one owner",
         {},
         {listedWindow(10, QStringLiteral("alpha"), QStringLiteral("a1")),
          listedWindow(11, QStringLiteral("Beta"), QStringLiteral("b1")), listedWindow(12, QString(), QStringLiteral("loose")),
          listedWindow(13, QStringLiteral("alpha"), QStringLiteral("a2"))},
         {"window-12: Window — loose", "window-11: Beta — b1", "window-10: alpha — a1", "window-13: alpha — a2"}},
        {"owners compare after composition and as scalars, not UTF-16 units",
         {},
         // A decomposed é composes to U+00E9, after "f"; U+1F600 is after U+FF01 although its
         // first UTF-16 unit is smaller.
         {listedWindow(20, QStringLiteral("e\u0301cole"), QStringLiteral("x")),
          listedWindow(21, QStringLiteral("f"), QStringLiteral("x")),
          listedWindow(22, QString::fromUcs4(U"\U0001F600"), QStringLiteral("x")),
          listedWindow(23, QStringLiteral("\uFF01"), QStringLiteral("x"))},
         {QStringLiteral("window-21: f — x"), QStringLiteral("window-20: e\u0301cole — x"),
          QStringLiteral("window-23: \uFF01 — x"),
          QStringLiteral("window-22: ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" — x")}},
        {"displays come before windows",
         {left},
         {listedWindow(30, QStringLiteral("Editor"), QStringLiteral("x"))},
         {"display-DP-1: Entire screen", "window-30: Editor — x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(RecordingSources::entries(c.displays, c.windows, ownPid)), c.expected) << c.name;
}

namespace {

// A capture that is allowed to read the screen but fails while listing, to tell that failure apart
// from a missing permission.
class UnlistableCapture final : public FakeMediaCapture {
public:
    std::vector<CaptureWindow> windows() const override { throw MediaCaptureError("no window manager answer"); }
};

} // namespace

// Loading has two results, checked together: the sentence to show, or none, and the selection that
// remains. An identifier of a listed source must still be in the list to survive, while "camera"
// and "picker" name no list entry and stay even when the list is empty.
TEST(RecordingSourcesTest, ListingKeepsTheChoiceValid)
{
    // The four flags are, in order, access, failing, empty and requestAccess. The two rows with
    // "display-Virtual-1" and no access differ only in the last one: the selection is cleared in
    // both, but a sentence comes back only when the user asked for access.
    const struct {
        const char* name;
        QString selected;
        bool access;
        bool failing;
        bool empty;
        bool requestAccess;
        QString expectedSelection;
        std::optional<QString> expectedSentence;
    } cases[] = {
        {"a closed window moves the choice to the first entry", "window-99", true, false, false, false,
         "display-Virtual-1", std::nullopt},
        {"a listed choice stays", "window-5", true, false, false, false, "window-5", std::nullopt},
        {"no access asked for by the user explains itself", "display-Virtual-1", false, false, false, true, "",
         RecordingCaptureText::screenAccess},
        {"a silent listing without access says nothing", "display-Virtual-1", false, false, false, false, "",
         std::nullopt},
        {"a camera choice survives a missing access", "camera", false, false, false, true, "camera",
         RecordingCaptureText::screenAccess},
        {"a picked choice survives a failed listing", "picker", true, true, false, false, "picker",
         RecordingCaptureText::listFailed},
        {"nothing to list clears a listed choice", "window-5", true, false, true, false, "",
         RecordingCaptureText::noSources},
        {"nothing to list keeps a camera choice", "camera", true, false, true, false, "camera",
         RecordingCaptureText::noSources},
    };
    for (const auto& c : cases) {
        // The failing variant replaces only windows(), so the settings below apply to both kinds.
        std::unique_ptr<FakeMediaCapture> capture =
            c.failing ? std::make_unique<UnlistableCapture>() : std::make_unique<FakeMediaCapture>();
        capture->screenAllowed = c.access;
        // One window, "window-5", beside the fake's own display. With both listed, a vanished
        // "window-99" falls back to the display because displays come first.
        capture->windowList = {listedWindow(5, QStringLiteral("Editor"), QStringLiteral("notes.txt"))};
        if (c.empty) {
            // Both lists must be emptied: the fake brings a display of its own, which would
            // otherwise still be listed.
            capture->displayList.clear();
            capture->windowList.clear();
        }
        RecordingSources sources;
        // The selection is made before anything is loaded, so select() has to accept an identifier
        // that is not in the list yet.
        sources.select(c.selected);
        EXPECT_EQ(sources.load(capture.get(), c.requestAccess, ownPid), c.expectedSentence) << c.name;
        EXPECT_EQ(sources.selected(), c.expectedSelection) << c.name;
        // Whatever went wrong, no entries may remain, even where the selection itself survives.
        if (!c.access || c.failing || c.empty) {
            EXPECT_TRUE(sources.list().empty()) << c.name;
        }
    }
}

TEST(RecordingSourcesTest, CaptureConfigurationOfAChoice)
{
    const std::vector<CaptureDisplay> displays{{"DP-1", QRect(0, 0, 1920, 1080)},
                                               {"HDMI-1", QRect(1920, 0, 2560, 1440)}};
    // Gives three entries: 0 and 1 are the displays in the order above and 2 is the window. The
    // checks below use these indexes.
    const auto entries = RecordingSources::entries(
        displays, {listedWindow(7, QStringLiteral("Editor"), QStringLiteral("x"), QRect(100, 200, 801, 601))}, ownPid);
    const RecordingCaptureOptions options{.systemAudio = true, .microphone = true, .camera = false};

    // The lower display of two lies 360 pixels above the desktop's bottom edge, y upward.
    const auto lower = RecordingCaptureConfiguration::build(false, &entries[0], entries[0].id, options, displays);
    EXPECT_EQ(lower.filter,
              (RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::display, .displayID = "DP-1"}));
    EXPECT_EQ(QSize(lower.width, lower.height), QSize(1920, 1080));
    // Listed frames count y downward and this one upward. The desktop is as tall as its tallest
    // display, 1440, and this display ends at 1080, so its lower edge is at 1440 − 1080 = 360.
    EXPECT_EQ(lower.sourceFrame, QRectF(0, 360, 1920, 1080));
    EXPECT_TRUE(lower.systemAudio && lower.microphone);

    const auto win = RecordingCaptureConfiguration::build(false, &entries[2], entries[2].id, options, displays);
    EXPECT_EQ(win.filter, (RecordingCaptureTarget{.kind = RecordingCaptureTarget::Kind::window, .windowID = 7}));
    // The odd size is kept as it is, not rounded to even numbers.
    EXPECT_EQ(QSize(win.width, win.height), QSize(801, 601));
    // A window gets no source frame, unlike a display that is still connected.
    EXPECT_EQ(win.sourceFrame, std::nullopt);

    // A display listed before it was unplugged keeps its size but maps no pointer.
    const auto detached =
        RecordingCaptureConfiguration::build(false, &entries[1], entries[1].id, options, {displays[0]});
    // The size comes from the entry, which remembers the display, while the frame is looked up
    // among the displays passed in, where HDMI-1 no longer appears.
    EXPECT_EQ(QSize(detached.width, detached.height), QSize(2560, 1440));
    EXPECT_EQ(detached.sourceFrame, std::nullopt);

    // A camera take ignores a chosen display.
    const auto camera =
        RecordingCaptureConfiguration::build(true, &entries[0], QStringLiteral("camera"), {.camera = true}, displays);
    EXPECT_EQ(camera.filter, std::nullopt);
    // This size is the camera's own: entry 0, passed along with it, would have given 1920×1080.
    EXPECT_EQ(QSize(camera.width, camera.height), QSize(1280, 720));
    EXPECT_EQ(camera.sourceFrame, std::nullopt);
    EXPECT_EQ(camera.sourceID, QStringLiteral("camera"));

    // With neither an entry nor an identifier, build() must throw. The failure after the call is
    // reached only if it returns, and an exception of another type passes the handler and fails
    // the test as well.
    try {
        RecordingCaptureConfiguration::build(false, nullptr, QString(), options, displays);
        ADD_FAILURE() << "a take without a source was configured";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.errorDescription(), RecordingCaptureText::selectSource);
    }
}
