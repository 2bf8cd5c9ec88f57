/*
 * Holds the guide's wording and turns a step into an ordered list of GuideElement values, each a
 * kind with the texts that kind needs. The onboarding view walks that list and builds one widget
 * for each element. Elements for controls, such as taskForm or loginToggle, carry no text: the
 * view takes their labels from the constants here. The calendar tip is split, with its title in
 * the element and its detail chosen by calendarDetail from the build's credentials. allSentences
 * joins the constants and the step texts into one list.
 */
#include "GuideText.h"

#include "oauth/GoogleCalendarDefaults.h"

#include <QStringList>

namespace velmo {

namespace GuideText {

// A const at namespace scope is private to its file by default; the extern declarations in
// GuideText.h are what let other files link to these, so a new constant needs its line there too.
const QString windowTitle = QStringLiteral("Velmo — Quick start");
const QString brand = QStringLiteral("VELMO");
const QString setUpLater = QStringLiteral("Set up later");
const QString back = QStringLiteral("Back");
const QString continueLabel = QStringLiteral("Continue");
const QString openWorkspace = QStringLiteral("Open my workspace");

// Ends in a colon and a space because the view appends the title directly, giving "Pinned task
// preview: Your next small step" on the welcome step.
const QString previewAccessiblePrefix = QStringLiteral("Pinned task preview: ");
// The ready step's preview element carries this title, but on that step the view asks the session
// for readyPreviewTitle() and does not read the element's title.
const QString readyPreviewFallback = QStringLiteral("Choose your next small step");

const QString taskPlaceholder = QStringLiteral("Write your first task");
const QString taskFieldName = QStringLiteral("First task");
const QString addAndPin = QStringLiteral("Add and pin");
// Stays hidden in the task form until the session reports that a task was added.
const QString addedTask = QStringLiteral("Added to your real task list. Timing has not started.");

const QString shortcutsToggle = QStringLiteral("Use Super+T and Super+N in every app");
const QString clipboardToggle = QStringLiteral("Save clipboard history on this computer");
const QString loginToggle = QStringLiteral("Open Velmo when I log in");
// The view picks this text when the application says a login item is allowed. It speaks of
// finishing setup because a first run merely records the choice.
const QString loginNoteAllowed =
    QStringLiteral("Startup is applied when you finish setup. Your desktop may ask you to allow it in Login Items.");
// Also the text shown when the view has no ApplicationControl to ask.
const QString loginNoteNotInstalled = QStringLiteral(
    "Install Velmo to enable startup. No Accessibility or Screen Recording access is needed for the core features.");

const QString cloudSignIn = QStringLiteral("Sign in to Velmo");
const QString calendarTipTitle = QStringLiteral("Calendar is a separate connection.");
// The two calendar texts are alternatives: calendarDetail returns one of them for a build, while
// allSentences lists both.
const QString calendarEarlyAccess = QStringLiteral(
    "Connect from the Calendar tab. This early-access build’s Google sign-in is limited to Orvane accounts. Other "
    "accounts need their own connection configuration. Calendar access is optional.");
const QString calendarOwnConnection =
    QStringLiteral("Choose Connect in Calendar, then choose your Google account in the browser. Calendar access is "
                   "optional and separate from signing in to Velmo.");

namespace {

using Kind = GuideElement::Kind;

// The texts are decoded as UTF-8 since they hold characters outside ASCII, such as the curly
// apostrophe in "don’t". A line break in the title survives, because the view shows it as plain
// text.
GuideElement heading(const char* title, const char* detail)
{
    return {.kind = Kind::heading, .title = QString::fromUtf8(title), .detail = QString::fromUtf8(detail)};
}

// The symbol is a name handed to SymbolView, not wording, so allSentences leaves it out.
GuideElement tip(const char* symbol, const char* title, const char* detail)
{
    return {.kind = Kind::tip,
            .symbol = QString::fromUtf8(symbol),
            .title = QString::fromUtf8(title),
            .detail = QString::fromUtf8(detail)};
}

// The text goes into detail and the title stays empty, because the view reads detail and textSize
// for this kind. An element of this kind made without a size would keep textSize at 0.
GuideElement note(int size, const char* text)
{
    return {.kind = Kind::note, .detail = QString::fromUtf8(text), .textSize = size};
}

// The view passes just the title on to its notchPreview and names the pin symbol there again, so
// changing the symbol here does not change the pin that is drawn.
GuideElement preview(const QString& title)
{
    return {.kind = Kind::notchPreview, .symbol = QStringLiteral("pin.fill"), .title = title};
}

// Sets nothing but the kind. The empty title and detail make allSentences skip the element, so a
// control's label has to be listed there through its constant.
GuideElement control(Kind kind)
{
    return {.kind = kind};
}

} // namespace

// Builds a new list on each call, in the order the view stacks the widgets from top to bottom. The
// view calls it again at every step change, so nothing done to a returned list carries over.
std::vector<GuideElement> elements(VelmoGuideStep step)
{
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a step is added.
    switch (step) {
    case VelmoGuideStep::welcome:
        return {
            heading("One thing.\nAt a time.",
                    "A place for everything on your mind. A little space for the thing you choose next."),
            preview(QStringLiteral("Your next small step")),
            tip("cursorarrow", "Hover to open. Move away to close.",
                "Your workspace lives at the top centre of your screen, around the notch. No notch? Use the same "
                "spot along the top edge."),
            tip("pin", "Keep one thing in sight.",
                "Pin a task beside the notch. Click the notch to cycle through your menu, pinned tasks and hidden "
                "view. Velmo lives in the tray, so it has no taskbar icon."),
        };
    // The form follows the heading directly, so the field comes before the tips that explain
    // pinning, timing and finishing.
    case VelmoGuideStep::tasks:
        return {
            heading("Start small.", "What is one thing you want to do next? A short, specific step is enough."),
            control(Kind::taskForm),
            tip("pin", "Pin it. Start when you’re ready.",
                "Each task has its own pin. Choose up to two, one on each side. Click its number or empty row space "
                "to start timing; click its text to edit."),
            tip("timer", "Time is optional.",
                "Add an estimate with the timer icon for a countdown with seconds. Hiding a pin does not pause "
                "timing. Without an estimate, the clock stays hidden by default."),
            tip("checkmark", "Done, then onward.",
                "Hover a task and click its checkmark to finish. Drag its number or row space to reorder. Completed "
                "keeps your history and lets you restore a task."),
        };
    case VelmoGuideStep::notes:
        return {
            heading("Let the thought out.", "Save the idea now. Decide what to do with it later."),
            tip("square.and.pencil", "A fresh note, whenever you need one.",
                "Open Notes and use the compose icon. Notes save as you type. Select text to format it, or use "
                "Ctrl+B for bold and Ctrl+Shift+L for a checklist."),
            tip("sparkles", "From a note to a next step.",
                "The sparkle at the bottom of a note drafts tasks. Only that note is sent to Velmo’s AI service. "
                "Review and edit the suggestions, then confirm. Your original note stays."),
            tip("clipboard", "Find what you copied.",
                "Click Velmo’s tray icon for Clipboard. Click an item to copy it again; search, pin it, or turn it "
                "into a task or note. History stays on this computer."),
        };
    // Order matters here: the note explains the toggle above it, and loginNote has to follow
    // loginToggle because its text speaks about that choice.
    case VelmoGuideStep::shortcuts:
        return {
            heading("Make it yours.", "These choices can be changed any time in Settings."),
            control(Kind::shortcutsToggle),
            note(14, "Super+T adds a task. Super+N adds a note. For a task that is also pinned, hold Super and press "
                     "T, then N. These replace New Tab and New Window while Velmo runs. Return saves; Escape keeps "
                     "your draft."),
            tip("keyboard", "Another way in.",
                "Ctrl+Alt+Space opens capture without replacing browser shortcuts. Ctrl+Alt+T opens your workspace; "
                "Ctrl+Alt+V opens Clipboard."),
            control(Kind::clipboardToggle),
            control(Kind::loginToggle),
            control(Kind::loginNote),
        };
    // The calendar tip leaves its detail empty since that text depends on the build; the view
    // fills it in with calendarDetail when it makes the widget.
    case VelmoGuideStep::connections:
        return {
            heading("Your work, connected.",
                    "Tasks and notes work without an account. Connect services only when you need them."),
            control(Kind::cloudAccount),
            tip("icloud", "Sign in and keep working.",
                "Signing in connects this computer automatically. Your local tasks and notes are added to your "
                "account; conflicting versions are kept as separate copies. Velmo backs up your local copy. "
                "Clipboard history stays on this computer."),
            {.kind = Kind::calendarTip, .symbol = QStringLiteral("calendar"), .title = calendarTipTitle},
            note(13, "Calendar reminders appear at the notch automatically. Click one to dismiss it; your task pins "
                     "return."),
            tip("video", "Record it. Share a link.",
                "Open Recordings, choose a screen or window, and add camera or microphone if you want. Stop to "
                "upload to your private library. Share links last 72 hours; the library shows views and expiry. "
                "Browser-tab recording opens your portal in the browser."),
        };
    case VelmoGuideStep::ready:
        return {
            heading("You know where to begin.", "You don’t need to use everything. Your next task is enough."),
            preview(readyPreviewFallback),
            tip("arrow.up.left.and.arrow.down.right", "Make room to focus.",
                "Drag the workspace’s sides or bottom to resize it. Velmo remembers your size, selected note and "
                "where you left off."),
            tip("gearshape", "Your controls are always nearby.",
                "Settings holds appearance, timers, cloud setup, shortcuts and backups. Recently Deleted restores "
                "removed work; export lets you keep a separate copy."),
            tip("questionmark.circle", "Come back any time.",
                "Open this guide from Settings, Help, or by right-clicking Velmo’s tray icon. To move that icon "
                "beside Battery, hold Super and drag it."),
        };
    }
    // Reached just for a value outside the enum, as a cast from an integer could make. The view
    // would then show a step without elements.
    return {};
}

// Compares the client ID the build carries with the retired one. A build with no credentials, or
// with a different ID, gets the own-connection text.
QString calendarDetail(const AppInfo& info)
{
    const auto credentials = GoogleCalendarDefaults::bundledCredentials(info);
    // The credentials are tested before their ID is read, as a build may have none.
    if (credentials && credentials->clientID == GoogleCalendarDefaults::retiredClientID())
        return calendarEarlyAccess;
    return calendarOwnConnection;
}

// The constants are listed by hand, so a new one has to be added here, while texts in the steps
// are collected by the loop. A constant that also serves as an element's title comes out twice:
// calendarTipTitle and readyPreviewFallback do, so the result is not a set of distinct sentences.
QStringList allSentences()
{
    QStringList sentences{windowTitle,
                          brand,
                          setUpLater,
                          back,
                          continueLabel,
                          openWorkspace,
                          previewAccessiblePrefix,
                          readyPreviewFallback,
                          taskPlaceholder,
                          taskFieldName,
                          addAndPin,
                          addedTask,
                          shortcutsToggle,
                          clipboardToggle,
                          loginToggle,
                          loginNoteAllowed,
                          loginNoteNotInstalled,
                          cloudSignIn,
                          calendarTipTitle,
                          calendarEarlyAccess,
                          calendarOwnConnection};
    // Walks all six steps and takes each element's title and detail. Empty ones are dropped: a
    // note yields one sentence, a tip two and a bare control none.
    for (const VelmoGuideStep step : allGuideSteps)
        for (const GuideElement& element : elements(step))
            for (const QString& text : {element.title, element.detail})
                if (!text.isEmpty())
                    sentences.append(text);
    return sentences;
}

} // namespace GuideText

} // namespace velmo
