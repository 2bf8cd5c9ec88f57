#pragma once

#include "RecordingsPaneSlots.h"

#include "common/Date.h"
#include "platform/MediaCapture.h"
#include "recording/CloudRecording.h"
#include "recording/RecordingPhase.h"
#include "recording/RecordingSources.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmo {

// What the recordings page shows, as plain values read from the recording controller, so that
// the rules stay apart from the widgets that draw them.
namespace RecordingsPaneModel {

struct State {
    RecordingPhase phase{};
    bool setupVisible = false;
    bool studioEditing = false;
    // The local recording under review is one of the account's recordings needing attention.
    bool localPreviewPending = false;
    bool localPreviewSet = false;
    bool previewSet = false;
    bool pendingRecordings = false;
    std::optional<QString> libraryError{};
    bool signedIn = false;
    std::optional<QString> error{};
    // The line saying when the error came back, for a failure shown once more.
    std::optional<QString> errorRepeated{};
    std::optional<QString> message{};
};

// Which place of the page shows which view, by the names of RecordingsPaneSlots.
struct Slots {
    // Empty: nothing above the main place.
    QString take{};
    QString main{};
    // The library error's line and its button ("Try again" or "Sign in to Velmo").
    std::optional<QString> libraryError{};
    QString libraryErrorButton{};
    bool localLibrary = false;
    // The status line and whether it can be selected (an error can, a message cannot).
    std::optional<QString> status{};
    bool statusSelectable = false;
};

Slots slots(const State& state);

} // namespace RecordingsPaneModel

// The "New recording" card's texts and enable rules.
class SetupModel {
public:
    struct State {
        QString selectedSource{};
        std::vector<RecordingSource> sources{};
        bool loading = false;
        bool sharing = false;
        bool camera = false;
        bool microphone = false;
        QString cameraID{};
        QString microphoneID{};
        std::vector<CaptureDevice> cameras{};
        std::vector<CaptureDevice> microphones{};
        bool allowsCapture = true;
        bool canStart = false;
        bool signedIn = false;
        bool autoZoom = false;
        bool automaticClickZoomAvailable = false;
        std::optional<QString> error{};
    };

    // One row of a device or source list.
    struct Choice {
        QString title;
        QString id; // the device's or source's identifier; empty for Off and Default
        bool selected = false;
        bool off = false; // the "Off" row
        bool operator==(const Choice&) const = default;
    };

    static QString pickedSourceTitle();
    static QString sourceTitle(const State& state);
    static QString sourceAccessibleName(const State& state);
    static bool cameraOnly(const State& state);
    static QString cameraName(const State& state);
    static QString microphoneName(const State& state);
    static std::vector<Choice> cameraChoices(const State& state);
    static std::vector<Choice> microphoneChoices(const State& state);

    // What the busy configuration and the state allow.
    bool sourceEnabled(const State& state) const;
    bool chooserEnabled() const { return !m_busy; }
    bool cameraSwitchEnabled(const State& state) const;
    bool microphoneSwitchEnabled(const State& state) const;
    static QString cameraSwitchHelp(const State& state);
    bool systemAudioEnabled(const State& state) const;
    static bool autoZoomEnabled(const State& state) { return !cameraOnly(state); }
    static bool cursorEnabled(const State& state) { return state.automaticClickZoomAvailable; }

    QString startTitle(const State& state) const;
    // What the start button needs and lacks (a camera or microphone asked for that is not
    // connected), said as its description; none when nothing is missing.
    static std::optional<QString> startNeeds(const State& state);
    bool startEnabled(const State& state) const;
    // The progress line, none when nothing is under way.
    std::optional<QString> progress(const State& state) const;
    // The hint lines under the error, top to bottom.
    static std::vector<QString> hints(const State& state);

    // The camera and microphone configuration: `begin` is false (and nothing must start) while
    // one is still running, so a second request is dropped rather than queued.
    bool begin();
    void finish() { m_busy = false; }
    bool busy() const { return m_busy; }

private:
    bool m_busy = false;
};

// The take-in-progress panel's texts.
namespace TakePanelModel {

struct State {
    RecordingPhase phase{};
    double elapsed = 0;
    bool restarting = false;
    bool processing = false;
    std::optional<double> progress{};
    bool uploading = false;
    bool canRestart = false;
    bool canFocus = false;
    bool focused = false;
};

QString badge(const State& state);
// The badge's dot is grey rather than red.
bool badgeDimmed(const State& state);
QString bigText(const State& state);
int bigTextPixels(const State& state);
bool showsTakeControls(const State& state);
bool showsCancel(const State& state);
bool showsSaving(const State& state);
QString pauseTitle(const State& state);
// The progress bar's label, none for the indeterminate indicator.
std::optional<QString> progressLabel(const State& state);
QString savingNote(const State& state);
// The More menu's zoom item, none when the take cannot zoom.
std::optional<QString> zoomItem(const State& state);

} // namespace TakePanelModel

// The cloud library section, its cards and a cloud recording's detail: what they list and say,
// read from the library's entries, the page's search and filter, and the time.
namespace CloudLibraryModel {

// The chips, in their order: the filter's value and the chip's label.
struct FilterOption {
    QString value;
    QString label;
};
const std::vector<FilterOption>& filterOptions();
inline const QString allFilter = QStringLiteral("all");
inline const QString liveFilter = QStringLiteral("live");

// When the entry's share link stops working: its `expires_at` read as an internet date-time,
// with or without a fraction; absent or unreadable, the distant past (never live).
Date expiry(const CloudRecording& recording);
// The upload is complete: the status is exactly "ready" ("Ready" is not).
bool ready(const CloudRecording& recording);
// The share link may be copied and opened: ready and not yet expired at `now`.
bool linkLive(const CloudRecording& recording, Date now);

// Whether the entry passes the search (its title contains `query` whatever the case; the query
// as typed, blanks included; empty passes all) and the filter ("all"; "live": not yet expired;
// any other value: expired).
bool passes(const CloudRecording& recording, const QString& query, const QString& filter, Date now);
// The indices of the entries that pass, in the library's order.
std::vector<size_t> visible(const std::vector<CloudRecording>& library, const QString& query, const QString& filter,
                            Date now);

// The place under the chips: the loading placeholder, nothing (the cards, or the page's error
// line) or the empty state.
enum class Status { placeholder, nothing, empty };
Status status(bool loading, bool libraryEmpty, bool visibleEmpty, bool libraryError);

// What "New recording" and the empty library's "Create a recording" both ask: no setup card
// open, no take, no Studio session open or rendering.
bool offersNewRecording(bool setupVisible, RecordingPhase phase, bool studioEditing, bool studioRendering);

struct EmptyState {
    QString symbol;
    QString title;
    QString sentence;
    // "Clear filters", "Create a recording", or none.
    QString button;
    bool operator==(const EmptyState&) const = default;
};
EmptyState emptyState(bool libraryEmpty, bool pendingRecordings, bool offersNewRecording);

// The grid's columns for a width: as many as fit at 260 pixels with 18 between, at least one.
int columns(int width);
inline constexpr int columnGap = 18;
inline constexpr int rowGap = 20;
inline constexpr int minimumColumnWidth = 260;

// The card's texts and enable rules at `now`.
struct Card {
    QString glyph; // "play.fill" when ready, "ellipsis" otherwise
    QString badge; // the duration's clock, or "Processing"
    bool pictureEnabled = false;
    QString expiry;
    QString views;
    bool copyEnabled = false;
    QString previewName;
    QString copyName;
    QString deleteName;
    bool operator==(const Card&) const = default;
};
Card card(const CloudRecording& recording, Date now);

// The detail's first metadata line: "0:42 \u00b7 3 views" (an absent count reads 0).
QString detailMetadata(const CloudRecording& recording);

// The count badge and the card's views, "%lld" without digit grouping.
QString count(qint64 value);

} // namespace CloudLibraryModel

// The page's sentences.
namespace RecordingPageText {
inline const QString stopNote =
    QStringLiteral("Stop to process and upload automatically. Your share link is copied when it\u2019s ready.");
inline const QString discardTitle = QStringLiteral("Discard this recording?");
inline const QString discardDetail = QStringLiteral("This take will be discarded without uploading.");
inline const QString restartTitle = QStringLiteral("Start a fresh take?");
inline const QString restartDetail =
    QStringLiteral("This take will be discarded without uploading. A new take starts with the same source and "
                   "devices after a 3-second countdown.");
inline const QString countdownNote = QStringLiteral("3-second countdown \u00b7 Uploads automatically");
inline const QString studioNote = QStringLiteral("Background and rounded corners, applied after recording.");
inline const QString autoZoomCameraNote = QStringLiteral("Auto zoom is available with screen recording.");
inline const QString autoZoomNote = QStringLiteral(
    "After recording, add gentle zooms before clicks and keep most of the video wide. Use an entire screen on a "
    "single-display setup; window recordings stay wide. For a manual close-up, choose More \u2192 Mark zoom in.");
inline const QString cursorNote = QStringLiteral("Applied after recording.");
inline const QString cursorWindowNote =
    QStringLiteral("Choose an entire screen to adjust the cursor. Window recordings keep the system cursor.");
inline const QString systemAudioCameraNote = QStringLiteral("System audio is available with screen recording.");
inline const QString systemAudioNote = QStringLiteral("Include sound from apps on this computer.");
inline const QString deleteTitle = QStringLiteral("Delete recording?");
// The message of the delete confirmation for a recording's title.
inline QString deleteDetail(const QString& title)
{
    return QStringLiteral("\u201c") + title + QStringLiteral("\u201d and its share link will be removed.");
}
inline const QString limitsNote = QStringLiteral("50 MB per recording. Share links expire after 72 hours.");
} // namespace RecordingPageText

} // namespace velmo
