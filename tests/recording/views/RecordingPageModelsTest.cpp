// The recordings page's rules: which panels stand in the column, the setup card's texts and
// enable rules with its busy guard, and the take panel's badge, big text and saving lines.
#include "recording/RecordingCaptureText.h"
#include "recording/views/RecordingPageModels.h"

#include <gtest/gtest.h>

using namespace velmo;
using Kind = RecordingPhase::Kind;

namespace {

// Gives the phase a zero second member. Cases that need a countdown number call
// RecordingPhase::countdown instead, since this helper cannot carry one.
RecordingPhase phase(Kind kind)
{
    return {kind, 0};
}

// Each row fills only the state members it needs and leaves the rest at their defaults, so the row
// shows which flags decide the two slots. Changing a default in State can therefore move rows that
// never name that member.
TEST(RecordingsPaneModelTest, TakeAndMainSlots)
{
    using namespace RecordingsPaneModel;
    struct Case {
        const char* name;
        State state;
        // An empty string means that nothing stands in the take slot. QString compares null and
        // empty as equal, so the test would accept either.
        QString take;
        QString main;
        // True in one row only: Studio is open, recordings are pending and no take runs. With a
        // take under way the pending recordings stay out, even though the flag is set.
        bool localLibrary;
    };
    // The rows pin an order of precedence. A running take beats the open setup card for the take
    // slot, and Studio beats the library for the main slot. A local preview gets the local review
    // only while localPreviewPending is set; with localPreviewSet and previewSet but no pending
    // mark, the cloud detail takes the slot.
    const Case cases[] = {
        {"idle, nothing open", {}, QString(), RecordingsPaneSlots::library, false},
        {"setup open", {.setupVisible = true}, RecordingsPaneSlots::setup, RecordingsPaneSlots::library, false},
        {"a take replaces the setup and hides the local list",
         {.phase = RecordingPhase::countdown(2), .setupVisible = true, .pendingRecordings = true},
         RecordingsPaneSlots::takePanel,
         RecordingsPaneSlots::library,
         false},
        {"Studio under the take panel",
         {.phase = phase(Kind::recording), .studioEditing = true},
         RecordingsPaneSlots::takePanel,
         RecordingsPaneSlots::studio,
         false},
        {"Studio opened from the local list keeps the list",
         {.studioEditing = true, .pendingRecordings = true},
         QString(),
         RecordingsPaneSlots::studio,
         true},
        {"a review of a recording not pending falls to the cloud detail",
         {.localPreviewSet = true, .previewSet = true, .pendingRecordings = true},
         QString(),
         RecordingsPaneSlots::cloudDetail,
         false},
        {"a review of a pending recording",
         {.localPreviewPending = true, .localPreviewSet = true},
         QString(),
         RecordingsPaneSlots::localReview,
         false},
    };
    // The checks are EXPECT, not ASSERT, so one broken row does not hide the others, and the row's
    // name in the message tells which one failed.
    for (const Case& c : cases) {
        const Slots s = slots(c.state);
        EXPECT_EQ(s.take, c.take) << c.name;
        EXPECT_EQ(s.main, c.main) << c.name;
        EXPECT_EQ(s.localLibrary, c.localLibrary) << c.name;
    }
}

// Three texts compete here: the library's own error, the page's error and the passing message. The
// steps go from each alone to the overlap, where the same words could otherwise stand on the page
// twice.
TEST(RecordingsPaneModelTest, ErrorLines)
{
    using namespace RecordingsPaneModel;
    const QString err = QStringLiteral("Could not list screens.");
    const QString msg = QStringLiteral("Copied.");

    // Both calls carry the same library error and differ only in signedIn, so the button's text
    // depends on the sign-in and not on the words of the error.
    Slots s = slots({.libraryError = QStringLiteral("Offline"), .signedIn = false});
    EXPECT_EQ(s.libraryErrorButton, QStringLiteral("Sign in to Velmo"));
    s = slots({.libraryError = QStringLiteral("Offline"), .signedIn = true});
    EXPECT_EQ(s.libraryErrorButton, QStringLiteral("Try again"));

    // The setup card shows the error itself; the status line passes on to the message.
    s = slots({.setupVisible = true, .error = err, .message = msg});
    // The message gets the line although an error is set, because the setup card is open. Without
    // setupVisible the same pair gives the error, as checked further down.
    EXPECT_EQ(s.status, msg);
    EXPECT_FALSE(s.statusSelectable);
    s = slots({.setupVisible = true, .error = err});
    // An absent status is not the same as an empty one: with the error on the card and no message,
    // there is no line to show at all.
    EXPECT_FALSE(s.status);
    s = slots({.error = err, .message = msg});
    EXPECT_EQ(s.status, err);
    // Error text can be selected, while the plain message above cannot.
    EXPECT_TRUE(s.statusSelectable);
    // A failure shown again (Retry upload refused once more) says when, so the try shows.
    s = slots({.error = err, .errorRepeated = QStringLiteral("Tried again at 14:03:27."), .message = msg});
    // The repeat note follows the error on a line of its own and does not replace it. The message
    // still loses to the error.
    EXPECT_EQ(s.status, err + QStringLiteral("\nTried again at 14:03:27."));

    // The cloud's own words, on the library's line already, are not said again by the sentence
    // about the same failure; a sentence that is nothing else gives way to the line.
    const QString server = QStringLiteral("Service temporarily unavailable (503).");
    // The trailing blank matters: it separates this sentence from the server's words when the two
    // are joined. Once those words are cut away the blank is left over, which is why the expected
    // status is the trimmed text.
    const QString failed =
        QStringLiteral("Waiting for upload. Your recording is still saved on this computer. Choose Retry upload. ");
    s = slots({.libraryError = server, .signedIn = true, .error = failed + server});
    EXPECT_EQ(s.libraryError, server);
    EXPECT_EQ(s.status, failed.trimmed());
    // Here the error is exactly the library's line, so nothing remains after the cut. The status
    // stays absent, and the waiting message does not move up to take its place.
    s = slots({.libraryError = server, .signedIn = true, .error = server, .message = msg});
    EXPECT_FALSE(s.status);
    // The library line now says something else, so no words are shared and the whole sentence is
    // kept, server text included.
    s = slots({.libraryError = QStringLiteral("Offline"), .signedIn = true, .error = failed + server});
    EXPECT_EQ(s.status, failed + server);
}

// The base state for the setup tests: two sources, one camera and one microphone, both devices
// switched on, signed in and allowed to start. No source or device is chosen by id, so the
// defaults apply until a test picks one. It returns a fresh value each time, and tests change
// their copy freely.
SetupModel::State setupState()
{
    SetupModel::State state;
    state.sources = {{QStringLiteral("display-0"), QStringLiteral("Entire screen")},
                     {QStringLiteral("window-7"), QStringLiteral("Editor — notes.txt")}};
    state.cameras = {{QStringLiteral("cam-a"), QStringLiteral("Built-in Camera")}};
    state.microphones = {{QStringLiteral("mic-a"), QStringLiteral("USB Mic")}};
    state.camera = true;
    state.microphone = true;
    state.signedIn = true;
    state.canStart = true;
    return state;
}

// While a camera or microphone the card asks for is missing, "Start recording" says what it
// needs; the sentence is the one the refused start shows.
TEST(SetupModelTest, StartSaysWhatItNeeds)
{
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the rows must not capture anything; all they
        // need comes through the state reference.
        void (*change)(SetupModel::State&);
        std::optional<QString> needs;
    } cases[] = {
        {"everything there", [](SetupModel::State&) {}, std::nullopt},
        {"no camera", [](SetupModel::State& s) { s.cameras.clear(); }, RecordingCaptureText::noCamera},
        {"the chosen camera unplugged",
         [](SetupModel::State& s) { s.cameraID = QStringLiteral("cam-gone"); }, RecordingCaptureText::noCamera},
        {"no camera, camera off", [](SetupModel::State& s) {
             // An empty camera list alone would ask for a camera, as the second row shows.
             // Switching the camera off as well removes the need.
             s.cameras.clear();
             s.camera = false;
         }, std::nullopt},
        {"camera only without a camera",
         [](SetupModel::State& s) {
             s.cameras.clear();
             s.camera = false;
             // The camera-only source needs a camera even though the switch is off, and it has a
             // sentence of its own.
             s.selectedSource = QStringLiteral("camera");
         },
         RecordingCaptureText::noCameraForCameraOnly},
        {"no microphone", [](SetupModel::State& s) { s.microphones.clear(); }, RecordingCaptureText::noMicrophone},
        {"signed out: the button signs in", [](SetupModel::State& s) {
             s.cameras.clear();
             // The camera is missing here too, but signed out the button leads to the sign-in, so
             // the device is not asked for yet.
             s.signedIn = false;
         }, std::nullopt},
    };
    for (const auto& c : cases) {
        // The state is rebuilt for every row. Reusing one would carry a cleared device list or a
        // false signedIn into the rows after it.
        SetupModel::State state = setupState();
        c.change(state);
        EXPECT_EQ(SetupModel::startNeeds(state), c.needs) << c.name;
    }
}

TEST(SetupModelTest, SourceAndDeviceNames)
{
    struct Case {
        const char* name;
        QString selected;
        QString title;
    };
    // "camera" is a source id with a fixed meaning and needs no entry in the sources. Any other id
    // is looked up there, so "window-9", which is not listed, falls back to the same title as no
    // choice.
    const Case cases[] = {
        {"nothing chosen", QString(), QStringLiteral("Screen or window")},
        {"camera only", QStringLiteral("camera"), QStringLiteral("Camera only")},
        {"a listed window", QStringLiteral("window-7"), QStringLiteral("Editor — notes.txt")},
        {"a window that went away", QStringLiteral("window-9"), QStringLiteral("Screen or window")},
    };
    for (const Case& c : cases) {
        SetupModel::State state = setupState();
        state.selectedSource = c.selected;
        EXPECT_EQ(SetupModel::sourceTitle(state), c.title) << c.name;
        // The spoken name is built on the visible title, so the fallback for a vanished window
        // reaches screen readers as well.
        EXPECT_EQ(SetupModel::sourceAccessibleName(state), QStringLiteral("Recording source: ") + c.title) << c.name;
    }

    SetupModel::State state = setupState();
    // No cameraID has been set yet, which is what the default camera means.
    EXPECT_EQ(SetupModel::cameraName(state), QStringLiteral("Default camera"));
    state.cameraID = QStringLiteral("cam-a");
    EXPECT_EQ(SetupModel::cameraName(state), QStringLiteral("Built-in Camera"));
    // An unplugged camera reads as the default, but nothing is marked in the list.
    state.cameraID = QStringLiteral("cam-gone");
    EXPECT_EQ(SetupModel::cameraName(state), QStringLiteral("Default camera"));
    // The name falls back to the default, yet the default row is not marked either: a stale id is
    // still a choice, only one that matches no row.
    for (const SetupModel::Choice& choice : SetupModel::cameraChoices(state)) {
        EXPECT_FALSE(choice.selected) << choice.title.toStdString();
    }
    // The stale id is still set at this point; the switch being off wins over any id.
    state.camera = false;
    EXPECT_EQ(SetupModel::cameraName(state), QStringLiteral("Camera off"));
    state.microphone = false;
    EXPECT_EQ(SetupModel::microphoneName(state), QStringLiteral("Microphone off"));
    state.microphone = true;
    state.microphoneID = QStringLiteral("mic-a");
    EXPECT_EQ(SetupModel::microphoneName(state), QStringLiteral("USB Mic"));
}

// Rows are compared whole and in order: "Off" where it is offered, then the default, then the
// listed devices. "Off" and the default both have an empty id, so the last member is what tells
// them apart.
TEST(SetupModelTest, DeviceRows)
{
    using Choice = SetupModel::Choice;
    SetupModel::State state = setupState();
    state.camera = false;
    // A camera is chosen while the switch is off. Only "Off" may be marked then, and the id stays
    // in the state without marking its own row.
    state.cameraID = QStringLiteral("cam-a");
    EXPECT_EQ(SetupModel::cameraChoices(state),
              (std::vector<Choice>{{QStringLiteral("Off"), {}, true, true},
                                   {QStringLiteral("Default camera"), {}, false, false},
                                   {QStringLiteral("Built-in Camera"), QStringLiteral("cam-a"), false, false}}));
    // A camera-only take offers no "Off".
    state.selectedSource = QStringLiteral("camera");
    // The id kept from before marks its row again as soon as the camera is on.
    state.camera = true;
    EXPECT_EQ(SetupModel::cameraChoices(state),
              (std::vector<Choice>{{QStringLiteral("Default camera"), {}, false, false},
                                   {QStringLiteral("Built-in Camera"), QStringLiteral("cam-a"), true, false}}));
    // The microphone always has its "Off".
    EXPECT_EQ(SetupModel::microphoneChoices(state),
              (std::vector<Choice>{{QStringLiteral("Off"), {}, false, true},
                                   {QStringLiteral("Default microphone"), {}, true, false},
                                   {QStringLiteral("USB Mic"), QStringLiteral("mic-a"), false, false}}));
}

// The model holds only the busy guard, while everything else comes in with the state. Each row
// therefore sets both and checks all five controls, because one flag often locks some of them and
// leaves others alone.
TEST(SetupModelTest, EnableRulesAndStart)
{
    struct Case {
        const char* name;
        bool busy;
        void (*change)(SetupModel::State&);
        // The expected values stand in this order in every row. With capture switched off they
        // read true, false, false, false, true: source and start stay usable while the camera,
        // microphone and system audio controls lock.
        bool source, cameraSwitch, microphoneSwitch, systemAudio, start;
        QString startTitle;
    };
    const QString start = QStringLiteral("Start recording");
    const QString signIn = QStringLiteral("Sign in to record");
    const Case cases[] = {
        {"ready", false, [](SetupModel::State&) {}, true, true, true, true, true, start},
        {"configuring devices", true, [](SetupModel::State&) {}, false, false, false, false, false, start},
        {"camera only", false, [](SetupModel::State& s) { s.selectedSource = QStringLiteral("camera"); }, true, false,
         true, false, true, start},
        {"capture switched off", false, [](SetupModel::State& s) { s.allowsCapture = false; }, true, false, false,
         false, true, start},
        {"sources loading", false, [](SetupModel::State& s) { s.loading = true; }, false, true, true, true, true,
         start},
        {"previous upload", false,
         [](SetupModel::State& s) {
             s.sharing = true;
             // An upload still running locks the source and, through canStart, the start button.
             // The device switches stay usable meanwhile.
             s.canStart = false;
         },
         false, true, true, true, false, start},
        {"signed out: sign-in stays available", false,
         [](SetupModel::State& s) {
             s.signedIn = false;
             // canStart is false, yet the button is expected to be enabled: signed out it signs
             // in, so the permission to record does not count.
             s.canStart = false;
         },
         true, true, true, true, true, signIn},
        {"signed out and busy", true,
         [](SetupModel::State& s) {
             s.signedIn = false;
             // The same state as the row before, but busy. The guard locks even the sign-in, while
             // the title still follows signedIn.
             s.canStart = false;
         },
         false, false, false, false, false, signIn},
    };
    for (const Case& c : cases) {
        // A new model for each row, since begin() leaves it busy and finish() is not called here.
        SetupModel model;
        if (c.busy) {
            // begin() has to run for its effect as well as its result. If it were refused, the
            // model would not be busy and the checks below would mean nothing, so this stops the
            // test.
            ASSERT_TRUE(model.begin());
        }
        SetupModel::State state = setupState();
        c.change(state);
        EXPECT_EQ(model.sourceEnabled(state), c.source) << c.name;
        EXPECT_EQ(model.cameraSwitchEnabled(state), c.cameraSwitch) << c.name;
        EXPECT_EQ(model.microphoneSwitchEnabled(state), c.microphoneSwitch) << c.name;
        EXPECT_EQ(model.systemAudioEnabled(state), c.systemAudio) << c.name;
        EXPECT_EQ(model.startEnabled(state), c.start) << c.name;
        EXPECT_EQ(model.startTitle(state), c.startTitle) << c.name;
    }
}

TEST(SetupModelTest, BusyGuardProgressAndHints)
{
    SetupModel model;
    SetupModel::State state = setupState();
    state.loading = true;
    // Loading alone gives this text. The state keeps loading set through the next steps, so the
    // change of text there comes from the guard.
    EXPECT_EQ(model.progress(state), QStringLiteral("Finding screens…"));
    ASSERT_TRUE(model.begin());
    // A second request while the first runs is dropped, not queued.
    EXPECT_FALSE(model.begin());
    // Busy wins over loading when both hold.
    EXPECT_EQ(model.progress(state), QStringLiteral("Preparing camera and mic…"));
    model.finish();
    // finish() frees the guard at once, so the refused request above has left nothing behind that
    // would still hold it.
    EXPECT_TRUE(model.begin());
    model.finish();
    state.loading = false;
    // Neither busy nor loading: there is no progress text at all, not an empty one.
    EXPECT_FALSE(model.progress(state));

    // Automatic zoom stays on to the end of the test. The zoom hint goes away when the source
    // turns to the camera, although this flag does not change.
    state.autoZoom = true;
    state.selectedSource = QStringLiteral("window-7");
    EXPECT_EQ(SetupModel::hints(state),
              std::vector<QString>{QStringLiteral("For automatic click zooms, choose an entire screen.")});
    state.selectedSource = QStringLiteral("camera");
    state.sharing = true;
    state.signedIn = false;
    // Several hints can stand together, and their order is fixed: the upload first, then the
    // sign-in.
    EXPECT_EQ(SetupModel::hints(state),
              (std::vector<QString>{QStringLiteral("Finishing your previous upload…"),
                                    QStringLiteral("Sign in to save and share recordings.")}));
    EXPECT_EQ(SetupModel::cameraSwitchHelp(state), QStringLiteral("Camera is required for camera-only recording"));
}

// Badge, big text and text size come from three separate calls on one state, so each row checks
// that they agree about the phase.
TEST(TakePanelModelTest, BadgeAndBigText)
{
    using namespace TakePanelModel;
    struct Case {
        const char* name;
        State state;
        QString badge;
        QString big;
        // Running clocks are drawn at 46 and sentences at 24, so the size tells which kind of text
        // the row expects.
        int pixels;
    };
    // Elapsed seconds are cut, not rounded: 75 gives 1:15, and 3599.9 stays at 59:59. From 3600 on
    // an hours part appears, and a negative value reads as 0:00. While saving, processing beats
    // uploading when both are set, and restarting changes the big text but not the badge.
    const Case cases[] = {
        {"countdown", {.phase = RecordingPhase::countdown(2)}, "GETTING READY", "Starting in 2", 24},
        {"preparing", {.phase = phase(Kind::preparing)}, "GETTING READY", "Preparing…", 24},
        {"recording", {.phase = phase(Kind::recording), .elapsed = 75}, "RECORDING", "1:15", 46},
        {"last second of the hour", {.phase = phase(Kind::recording), .elapsed = 3599.9}, "RECORDING", "59:59", 46},
        {"an hour", {.phase = phase(Kind::recording), .elapsed = 3600}, "RECORDING", "1:00:00", 46},
        {"paused, negative clock", {.phase = phase(Kind::paused), .elapsed = -4}, "PAUSED", "0:00", 46},
        {"finishing", {.phase = phase(Kind::saving)}, "FINISHING UP", "Finishing recording…", 24},
        {"uploading", {.phase = phase(Kind::saving), .uploading = true}, "UPLOADING", "Saving to Velmo Cloud…", 24},
        {"processing",
         {.phase = phase(Kind::saving), .processing = true, .uploading = true},
         "PROCESSING VIDEO",
         "Processing video…",
         24},
        {"restarting: the badge ignores it",
         {.phase = phase(Kind::saving), .restarting = true},
         "FINISHING UP",
         "Starting over…",
         24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(badge(c.state), c.badge) << c.name;
        EXPECT_EQ(bigText(c.state), c.big) << c.name;
        EXPECT_EQ(bigTextPixels(c.state), c.pixels) << c.name;
    }
    // The dimming separates a paused take from a running one; both show a clock of the same size.
    EXPECT_TRUE(badgeDimmed({.phase = phase(Kind::paused)}));
    EXPECT_FALSE(badgeDimmed({.phase = phase(Kind::recording)}));
}

// In each of the five phases exactly one group is shown: take controls, cancel or saving. A new
// phase should get a row here, or the panel could end up with no group or two.
TEST(TakePanelModelTest, ControlsPerPhase)
{
    using namespace TakePanelModel;
    struct Case {
        RecordingPhase phase;
        bool controls, cancel, saving;
    };
    const Case cases[] = {
        {RecordingPhase::countdown(3), false, true, false}, {phase(Kind::preparing), false, true, false},
        {phase(Kind::recording), true, false, false},       {phase(Kind::paused), true, false, false},
        {phase(Kind::saving), false, false, true},
    };
    for (const Case& c : cases) {
        const State state{.phase = c.phase};
        // The phase's number names the row in the message, as these rows have no name of their
        // own.
        EXPECT_EQ(showsTakeControls(state), c.controls) << int(c.phase.kind);
        EXPECT_EQ(showsCancel(state), c.cancel) << int(c.phase.kind);
        EXPECT_EQ(showsSaving(state), c.saving) << int(c.phase.kind);
    }
    EXPECT_EQ(pauseTitle({.phase = phase(Kind::paused)}), QStringLiteral("Resume"));
    EXPECT_EQ(pauseTitle({.phase = phase(Kind::recording)}), QStringLiteral("Pause"));
    // A camera-only take cannot zoom; the wording follows the mark.
    EXPECT_FALSE(zoomItem({.phase = phase(Kind::recording), .canFocus = false}));
    // These two states set no phase, and the item is still offered: canFocus decides whether it
    // exists, focused only which wording it has.
    EXPECT_EQ(zoomItem({.canFocus = true}), QStringLiteral("Mark zoom in"));
    EXPECT_EQ(zoomItem({.canFocus = true, .focused = true}), QStringLiteral("Mark zoom out"));
}

TEST(TakePanelModelTest, SavingProgressAndNotes)
{
    using namespace TakePanelModel;
    // The percentage is cut, not rounded, even where the fraction is stored just below.
    const std::pair<double, QString> progress[] = {{0.29, "Processing 28%"},
                                                   {0.425, "Processing 42%"},
                                                   {0.999, "Processing 99%"},
                                                   {1.0, "Processing 100%"},
                                                   {0.0, "Processing 0%"}};
    // 0.29 * 100 comes out as 28.999999999999996 in a double, so cutting gives 28. 0.425 gives
    // 42.5 and so 42. Rounding would turn 0.999 into 100% before the work is done.
    for (const auto& [fraction, label] : progress) {
        EXPECT_EQ(progressLabel({.phase = phase(Kind::saving), .processing = true, .progress = fraction}), label)
            << fraction;
    }
    // Processing without a known fraction has no label. That differs from a known 0.0, which reads
    // "Processing 0%".
    EXPECT_FALSE(progressLabel({.phase = phase(Kind::saving), .processing = true}));

    // The first row sets two flags to show that restarting wins over processing. No phase is given
    // in any row, so the notes here rest on the flags alone.
    const std::pair<State, QString> notes[] = {
        {{.restarting = true, .processing = true}, "Preparing a fresh take with the same source and devices."},
        {{.uploading = true}, "Saving to Velmo Cloud. Your link will be copied automatically."},
        {{}, "Finishing the recording and preparing its source tracks."},
        {{.processing = true}, "Adding the finishing touches before upload. Keep Velmo open."},
    };
    for (const auto& [state, note] : notes)
        EXPECT_EQ(savingNote(state), note);
}

} // namespace

namespace {

// Builds a library entry from the members these tests vary. The expiry is passed as text, the way
// the models read it, and no value means that there is none. The default of 42 seconds is the
// "0:42" in the card tests, and an absent view count reads there as no views.
CloudRecording cloudEntry(QString title, QString status, std::optional<QString> expiresAt,
                          std::optional<qint64> views = std::nullopt, double duration = 42)
{
    CloudRecording recording;
    // The id is random, so it differs from run to run and must not be part of an expected value.
    recording.id = QUuid::createUuid();
    recording.title = std::move(title);
    recording.status = std::move(status);
    recording.expiresAt = std::move(expiresAt);
    recording.viewCount = views;
    recording.duration = duration;
    recording.shareToken = QStringLiteral("token");
    return recording;
}

// 2025-03-01T10:00:00Z.
const Date tenOClock = Date::fromSecondsSince1970(1740823200);

// The time is passed in, not read from the clock, so entries on either side of it keep their place
// however late the test runs.
TEST(CloudLibraryModelTest, SearchAndFilter)
{
    using namespace CloudLibraryModel;
    // The expected results are positions in this list. Inserting or moving an entry shifts the
    // numbers in every row below.
    const std::vector<CloudRecording> library{
        cloudEntry(QStringLiteral("Quarterly Review"), QStringLiteral("ready"), QStringLiteral("2025-03-01T12:00:00Z")),
        cloudEntry(QStringLiteral("Bug repro"), QStringLiteral("ready"), QStringLiteral("2025-03-01T10:00:00.000Z")),
        cloudEntry(QStringLiteral("Straße demo"), QStringLiteral("processing"), std::nullopt),
        cloudEntry(QStringLiteral("Date only"), QStringLiteral("ready"), QStringLiteral("2025-03-01")),
        cloudEntry(QStringLiteral("Fraction"), QStringLiteral("Ready"), QStringLiteral("2025-03-01T10:00:00.250Z")),
        cloudEntry(QStringLiteral("Not a date"), QStringLiteral("ready"), QStringLiteral("soon")),
    };
    struct Case {
        const char* query;
        QString filter;
        // Indexes into the library, not copies of entries, in the library's own order.
        std::vector<size_t> shown;
    };
    // With the live filter only 0 and 4 remain: one expires two hours from now, the other a
    // quarter of a second from now. Texts that give no full time count as not live, just like no
    // expiry. Search and filter both have to match: "o" is in "Fraction" but not in "Quarterly
    // Review", so live gives only 4.
    const Case cases[] = {
        {"", allFilter, {0, 1, 2, 3, 4, 5}},
        {"REVIEW", allFilter, {0}},
        {"STRAßE", allFilter, {2}},
        // The query is used as typed: one blank matches titles with a blank.
        {" ", allFilter, {0, 1, 2, 3, 5}},
        {" review", allFilter, {0}},
        {"zzz", allFilter, {}},
        // An expiry equal to now has passed; a fraction still reads, "Ready" is still live by time.
        {"", liveFilter, {0, 4}},
        {"", QStringLiteral("expired"), {1, 2, 3, 5}},
        {"", QStringLiteral("anything else"), {1, 2, 3, 5}},
        {"o", liveFilter, {4}},
        {"e", liveFilter, {0}},
    };
    // The queries are UTF-8 bytes, and one holds a letter outside ASCII, so they have to be
    // decoded as such before the search compares them.
    for (const Case& c : cases)
        EXPECT_EQ(visible(library, QString::fromUtf8(c.query), c.filter, tenOClock), c.shown)
            << '"' << c.query << "\" " << c.filter.toStdString();
}

// Covers what fills the space when no cards are listed, when a new recording is offered, and the
// texts of the empty library.
TEST(CloudLibraryModelTest, StatusSlotAndEmptyState)
{
    using namespace CloudLibraryModel;
    struct StatusCase {
        bool loading, libraryEmpty, visibleEmpty, error;
        Status status;
    };
    // The placeholder needs both loading and an empty library, and an error does not remove it.
    // Once loading ends, an error leaves the slot to the error line. The empty state is for no
    // visible cards without an error, which includes a reload while the filter hides everything.
    const StatusCase statuses[] = {
        {true, true, true, false, Status::placeholder},
        {true, true, true, true, Status::placeholder},
        // A reload with cards listed keeps the cards.
        {true, false, false, false, Status::nothing},
        {true, false, true, false, Status::empty},
        {false, false, false, true, Status::nothing},
        {false, true, true, true, Status::nothing},
        {false, true, true, false, Status::empty},
        {false, false, true, false, Status::empty},
    };
    for (const StatusCase& c : statuses)
        EXPECT_EQ(status(c.loading, c.libraryEmpty, c.visibleEmpty, c.error), c.status)
            << c.loading << c.libraryEmpty << c.visibleEmpty << c.error;

    struct OfferCase {
        bool setupVisible;
        RecordingPhase phase;
        bool studioEditing, studioRendering, offered;
    };
    // Only the first row is offered; each of the others changes one thing about it. The offer
    // therefore needs an idle phase, a closed setup card and a Studio that neither edits nor
    // renders.
    const OfferCase offers[] = {
        {false, phase(Kind::idle), false, false, true},
        {true, phase(Kind::idle), false, false, false},
        {false, phase(Kind::recording), false, false, false},
        {false, phase(Kind::saving), false, false, false},
        {false, RecordingPhase::countdown(3), false, false, false},
        {false, phase(Kind::idle), true, false, false},
        {false, phase(Kind::idle), false, true, false},
    };
    for (const OfferCase& c : offers)
        EXPECT_EQ(offersNewRecording(c.setupVisible, c.phase, c.studioEditing, c.studioRendering), c.offered);

    const QString recordSentence =
        QStringLiteral("Record your screen. Velmo uploads it and copies the share link when you stop.");
    // Compared with the next call only the first argument differs: false means that the library
    // has entries and the search or filter hides them, so the button clears the filters.
    EXPECT_EQ(emptyState(false, false, true),
              (EmptyState{QStringLiteral("magnifyingglass"), QStringLiteral("No matching recordings"),
                          QStringLiteral("Try another search or show all recordings."), QStringLiteral("Clear filters")}));
    EXPECT_EQ(emptyState(true, false, true), (EmptyState{QStringLiteral("play.rectangle"),
                                                         QStringLiteral("Nothing recorded yet"), recordSentence,
                                                         QStringLiteral("Create a recording")}));
    // An empty last text means that the state has no button, while the sentence stays the same as
    // in the call above.
    EXPECT_EQ(emptyState(true, true, false), (EmptyState{QStringLiteral("play.rectangle"),
                                                         QStringLiteral("No cloud recordings yet"), recordSentence,
                                                         QString()}));
}

TEST(CloudLibraryModelTest, Columns)
{
    // The count goes up at 538, 816 and 1094, steps of 278. That is what columns at least 260 wide
    // with 18 between them give: 3 * 260 + 2 * 18 = 816. The widths one below each step catch an
    // off-by-one, and too small or negative widths still give one column.
    const std::pair<int, int> cases[] = {{0, 1}, {259, 1}, {260, 1}, {537, 1}, {538, 2}, {815, 2}, {816, 3},
                                         {994, 3}, {1094, 4}, {-50, 1}};
    for (const auto& [width, columns] : cases)
        EXPECT_EQ(CloudLibraryModel::columns(width), columns) << width;
}

TEST(CloudLibraryModelTest, CardsAndDetailTexts)
{
    using namespace CloudLibraryModel;
    // This is 1 hour, 59 minutes and about 30 seconds after the test's time, yet the cards say 2h
    // 0m, so the minutes are not simply cut. The text also has six fraction digits and an offset
    // in place of Z, which the date reading must accept.
    const QString inTwoHours = QStringLiteral("2025-03-01T11:59:30.123456+00:00");
    struct Case {
        const char* name;
        CloudRecording recording;
        QString glyph, badge, expiry, views;
        bool live;
        QString metadata;
    };
    // Readiness and expiry are judged apart: "Ready" with a capital shows the processing badge
    // although its expiry still counts down. Durations read like the take's clock, so 3723 seconds
    // give 1:02:03. With no views the card uses words, while the detail line counts "0 views".
    const Case cases[] = {
        {"ready with views",
         cloudEntry(QStringLiteral("A"), QStringLiteral("ready"), inTwoHours, 3),
         QStringLiteral("play.fill"), QStringLiteral("0:42"), QStringLiteral("Expires in 2h 0m"),
         QStringLiteral("3 views"), true, QStringLiteral("0:42 \u00b7 3 views")},
        {"one view reads as written",
         cloudEntry(QStringLiteral("A"), QStringLiteral("ready"), inTwoHours, 1, 3723),
         QStringLiteral("play.fill"), QStringLiteral("1:02:03"), QStringLiteral("Expires in 2h 0m"),
         QStringLiteral("1 views"), true, QStringLiteral("1:02:03 \u00b7 1 views")},
        {"many views, no grouping",
         cloudEntry(QStringLiteral("A"), QStringLiteral("ready"), inTwoHours, 1234567, 75),
         QStringLiteral("play.fill"), QStringLiteral("1:15"), QStringLiteral("Expires in 2h 0m"),
         QStringLiteral("1234567 views"), true, QStringLiteral("1:15 \u00b7 1234567 views")},
        {"expired", cloudEntry(QStringLiteral("B"), QStringLiteral("ready"), QStringLiteral("2025-03-01T09:00:00Z"), 0),
         QStringLiteral("play.fill"), QStringLiteral("0:42"), QStringLiteral("Share link expired"),
         QStringLiteral("Not viewed yet"), false, QStringLiteral("0:42 \u00b7 0 views")},
        {"processing without expiry", cloudEntry(QStringLiteral("C"), QStringLiteral("processing"), std::nullopt),
         QStringLiteral("ellipsis"), QStringLiteral("Processing"), QStringLiteral("Upload unfinished"),
         QStringLiteral("Not viewed yet"), false, QStringLiteral("0:42 \u00b7 0 views")},
        {"a date without a time reads as no expiry",
         cloudEntry(QStringLiteral("D"), QStringLiteral("ready"), QStringLiteral("2025-03-01"), 2),
         QStringLiteral("play.fill"), QStringLiteral("0:42"), QStringLiteral("Upload unfinished"),
         QStringLiteral("2 views"), false, QStringLiteral("0:42 \u00b7 2 views")},
        {"a capital R is still processing", cloudEntry(QStringLiteral("E"), QStringLiteral("Ready"), inTwoHours),
         QStringLiteral("ellipsis"), QStringLiteral("Processing"), QStringLiteral("Expires in 2h 0m"),
         QStringLiteral("Not viewed yet"), false, QStringLiteral("0:42 \u00b7 0 views")},
    };
    for (const Case& c : cases) {
        const Card made = card(c.recording, tenOClock);
        EXPECT_EQ(made.glyph, c.glyph) << c.name;
        EXPECT_EQ(made.badge, c.badge) << c.name;
        // Checked against ready() and not against a value in the row, so this shows that card and
        // function agree; the badge and glyph checks pin which entries are ready.
        EXPECT_EQ(made.pictureEnabled, ready(c.recording)) << c.name;
        EXPECT_EQ(made.expiry, c.expiry) << c.name;
        EXPECT_EQ(made.views, c.views) << c.name;
        EXPECT_EQ(made.copyEnabled, c.live) << c.name;
        // The same expected value as for the copy button, so a card cannot offer a link that the
        // detail page takes for dead.
        EXPECT_EQ(linkLive(c.recording, tenOClock), c.live) << c.name;
        EXPECT_EQ(detailMetadata(c.recording), c.metadata) << c.name;
        // The spoken names carry the title, which tells the buttons of one card from those of the
        // next.
        EXPECT_EQ(made.copyName, QStringLiteral("Copy link for ") + c.recording.title) << c.name;
        EXPECT_EQ(made.deleteName, QStringLiteral("Delete ") + c.recording.title) << c.name;
        EXPECT_EQ(made.previewName, QStringLiteral("Preview ") + c.recording.title) << c.name;
    }
    // The link dies on the tick after its expiry, without any new data.
    const CloudRecording soon = cloudEntry(QStringLiteral("A"), QStringLiteral("ready"),
                                           QStringLiteral("2025-03-01T10:00:20Z"));
    EXPECT_TRUE(card(soon, tenOClock).copyEnabled);
    // Adding 30 moves the time to 10:00:30, ten seconds past the expiry. The entry is the same
    // object as before, so a card has to be made again with the new time for the change to show.
    EXPECT_FALSE(card(soon, tenOClock + 30).copyEnabled);
    EXPECT_EQ(card(soon, tenOClock + 30).expiry, QStringLiteral("Share link expired"));
}

} // namespace
