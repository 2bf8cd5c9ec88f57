/*
 * Turns snapshots of the recordings page's state into the texts, slot names, choices and enable
 * flags that its widgets draw. The functions read what they are handed and return plain values,
 * and the library rules take the current time as an argument, so the same input gives the same
 * answer. The one thing that changes between calls is the busy flag of SetupModel: begin raises
 * it, finish lowers it, and the setup card's enable rules and progress line read it in between.
 * Where several conditions hold at once, the order of the tests decides which one shows.
 */
#include "RecordingPageModels.h"

#include "common/InternetDate.h"
#include "recording/RecordingSetup.h"
#include "recording/VelmoRecording.h"

#include <algorithm>
#include <cmath>

namespace velmo {

using Kind = RecordingPhase::Kind;

namespace RecordingsPaneModel {

// Settles the top slot, the main slot, the library's error line and the status line separately, so
// one state can fill several of them at once.
Slots slots(const State& state)
{
    Slots result;
    // A take in any phase but idle takes the top place even while the setup card is still marked
    // visible.
    if (state.phase.kind != Kind::idle)
        result.take = RecordingsPaneSlots::takePanel;
    else if (state.setupVisible)
        result.take = RecordingsPaneSlots::setup;

    // The first match wins: an open Studio covers a review, and a review covers a cloud detail. A
    // local preview that is set but not pending does not count here and falls through to the later
    // tests.
    if (state.studioEditing)
        result.main = RecordingsPaneSlots::studio;
    else if (state.localPreviewPending)
        result.main = RecordingsPaneSlots::localReview;
    else if (state.previewSet)
        result.main = RecordingsPaneSlots::cloudDetail;
    else
        result.main = RecordingsPaneSlots::library;

    if (state.libraryError) {
        result.libraryError = state.libraryError;
        result.libraryErrorButton = state.signedIn ? QStringLiteral("Try again") : QStringLiteral("Sign in to Velmo");
    }
    // Any preview hides the local list, including a local one that is not pending and so left the
    // main slot to another view.
    result.localLibrary =
        !state.localPreviewSet && !state.previewSet && state.pendingRecordings && state.phase.kind == Kind::idle;

    // The setup card shows the error itself while it is open.
    std::optional<QString> error = state.error;
    // The cloud's own words are shown once on the page: on the library's line, beside its
    // button, and not again at the end of the sentence about the same failure.
    if (error && state.libraryError && !state.libraryError->trimmed().isEmpty()
        && error->contains(state.libraryError->trimmed())) {
        // With the library error "Offline." and the error "Could not load. Offline.", the status
        // keeps "Could not load."; an error that was only "Offline." leaves nothing. The match is
        // case-sensitive, and every occurrence is removed.
        QString rest = *error;
        rest.remove(state.libraryError->trimmed());
        rest = rest.trimmed();
        if (rest.isEmpty())
            error.reset();
        else
            error = rest;
    }
    // The repeat line is added only to an error that survived the trimming above, on a line of its
    // own.
    if (error && !state.setupVisible) {
        result.status = state.errorRepeated ? *error + QLatin1Char('\n') + *state.errorRepeated : *error;
        result.statusSelectable = true;
    } else if (state.message && !(state.error && !state.setupVisible)) {
        // The condition reads the original error, not the trimmed copy. An error dropped as a
        // repeat therefore still holds the message back, while an open setup card lets the message
        // through.
        result.status = state.message;
    }
    return result;
}

} // namespace RecordingsPaneModel

QString SetupModel::pickedSourceTitle()
{
    return QStringLiteral("Screen or window");
}

// Camera-only is a reserved source identifier rather than a flag of its own, so choosing another
// source is what ends it.
bool SetupModel::cameraOnly(const State& state)
{
    return state.selectedSource == RecordingSources::camera;
}

// Camera-only is answered before the search, so it need not be in the source list. An identifier
// that no listed source has, as while the list is still empty, gets the generic title.
QString SetupModel::sourceTitle(const State& state)
{
    if (cameraOnly(state))
        return QStringLiteral("Camera only");
    for (const RecordingSource& source : state.sources)
        if (source.id == state.selectedSource)
            return source.title;
    return pickedSourceTitle();
}

QString SetupModel::sourceAccessibleName(const State& state)
{
    return QStringLiteral("Recording source: ") + sourceTitle(state);
}

namespace {

// Being off outranks a remembered identifier. When on, an identifier that matches no device reads
// as the fallback name.
QString deviceName(bool on, const QString& id, const std::vector<CaptureDevice>& devices, const QString& off,
                   const QString& fallback)
{
    if (!on)
        return off;
    for (const CaptureDevice& device : devices)
        if (device.id == id)
            return device.name;
    return fallback;
}

// Builds the rows in display order: Off where allowed, the default, then the devices as listed.
// When on with identifier "b" and only "a" connected, no row is selected, although deviceName
// answers with the default's name.
std::vector<SetupModel::Choice> deviceChoices(bool withOff, bool on, const QString& id,
                                              const std::vector<CaptureDevice>& devices, const QString& fallback)
{
    std::vector<SetupModel::Choice> choices;
    // Off and the default both carry an empty identifier, so the last field is what tells them
    // apart.
    if (withOff)
        choices.push_back({QStringLiteral("Off"), {}, !on, true});
    choices.push_back({fallback, {}, on && id.isEmpty(), false});
    for (const CaptureDevice& device : devices)
        choices.push_back({device.name, device.id, on && id == device.id, false});
    return choices;
}

} // namespace

QString SetupModel::cameraName(const State& state)
{
    return deviceName(state.camera, state.cameraID, state.cameras, QStringLiteral("Camera off"),
                      QStringLiteral("Default camera"));
}

QString SetupModel::microphoneName(const State& state)
{
    return deviceName(state.microphone, state.microphoneID, state.microphones, QStringLiteral("Microphone off"),
                      QStringLiteral("Default microphone"));
}

std::vector<SetupModel::Choice> SetupModel::cameraChoices(const State& state)
{
    // A camera-only take cannot turn the camera off.
    return deviceChoices(!cameraOnly(state), state.camera, state.cameraID, state.cameras,
                         QStringLiteral("Default camera"));
}

std::vector<SetupModel::Choice> SetupModel::microphoneChoices(const State& state)
{
    return deviceChoices(true, state.microphone, state.microphoneID, state.microphones,
                         QStringLiteral("Default microphone"));
}

// The source stays fixed while screens are being listed or an earlier upload finishes, two
// conditions that the camera and microphone switches ignore.
bool SetupModel::sourceEnabled(const State& state) const
{
    return !m_busy && !state.loading && !state.sharing;
}

bool SetupModel::cameraSwitchEnabled(const State& state) const
{
    return !cameraOnly(state) && !m_busy && state.allowsCapture;
}

// Unlike the camera switch, this one stays usable in a camera-only take.
bool SetupModel::microphoneSwitchEnabled(const State& state) const
{
    return !m_busy && state.allowsCapture;
}

QString SetupModel::cameraSwitchHelp(const State& state)
{
    return cameraOnly(state) ? QStringLiteral("Camera is required for camera-only recording")
                             : QStringLiteral("Include your camera");
}

bool SetupModel::systemAudioEnabled(const State& state) const
{
    return !cameraOnly(state) && !m_busy && state.allowsCapture;
}

QString SetupModel::startTitle(const State& state) const
{
    return state.signedIn ? QStringLiteral("Start recording") : QStringLiteral("Sign in to record");
}

// Signed out, nothing is reported missing, because the button then signs in and needs no device.
std::optional<QString> SetupModel::startNeeds(const State& state)
{
    if (!state.signedIn)
        return std::nullopt;
    return RecordingSetup::missingDevice({.microphone = state.microphone,
                                          .camera = state.camera,
                                          .cameraID = state.cameraID,
                                          .microphoneID = state.microphoneID},
                                         cameraOnly(state), state.cameras, state.microphones);
}

// A running configuration blocks the button even when signed out.
bool SetupModel::startEnabled(const State& state) const
{
    if (m_busy)
        return false;
    // Signed out, the button signs in, which is always possible.
    return !state.signedIn || state.canStart;
}

// Only one line is shown, and device preparation outranks the screen search when both are under
// way.
std::optional<QString> SetupModel::progress(const State& state) const
{
    if (m_busy)
        return QStringLiteral("Preparing camera and mic\u2026");
    if (state.loading)
        return QStringLiteral("Finding screens\u2026");
    return std::nullopt;
}

// The hints are independent of each other, so several can appear together, in the order they are
// added here.
std::vector<QString> SetupModel::hints(const State& state)
{
    std::vector<QString> lines;
    if (state.sharing)
        lines.push_back(QStringLiteral("Finishing your previous upload\u2026"));
    if (!cameraOnly(state) && state.autoZoom && !state.automaticClickZoomAvailable)
        lines.push_back(QStringLiteral("For automatic click zooms, choose an entire screen."));
    if (!state.signedIn)
        lines.push_back(QStringLiteral("Sign in to save and share recordings."));
    return lines;
}

// Tests and raises the flag in one call. A caller that gets true must call finish on every way
// out, failures included, or the controls stay disabled. The flag is a plain bool, so both calls
// belong on the same thread.
bool SetupModel::begin()
{
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

namespace TakePanelModel {

// While saving, processing outranks uploading. A restart does not change the badge; bigText and
// savingNote announce it.
QString badge(const State& state)
{
    switch (state.phase.kind) {
    case Kind::paused: return QStringLiteral("PAUSED");
    case Kind::saving:
        if (state.processing)
            return QStringLiteral("PROCESSING VIDEO");
        return state.uploading ? QStringLiteral("UPLOADING") : QStringLiteral("FINISHING UP");
    case Kind::recording: return QStringLiteral("RECORDING");
    case Kind::countdown:
    case Kind::preparing:
    case Kind::idle: break;
    }
    // With no default label above, compilers that check enum switches can point out an unlisted
    // kind; at run time it would get this text.
    return QStringLiteral("GETTING READY");
}

bool badgeDimmed(const State& state)
{
    return state.phase.kind == Kind::paused;
}

// While saving, a restart is named first, then processing, then uploading, the order savingNote
// follows too, so the two texts agree.
QString bigText(const State& state)
{
    switch (state.phase.kind) {
    case Kind::countdown: return QStringLiteral("Starting in ") + QString::number(state.phase.seconds);
    case Kind::preparing: return QStringLiteral("Preparing\u2026");
    case Kind::saving:
        if (state.restarting)
            return QStringLiteral("Starting over\u2026");
        if (state.processing)
            return QStringLiteral("Processing video\u2026");
        return state.uploading ? QStringLiteral("Saving to Velmo Cloud\u2026")
                               : QStringLiteral("Finishing recording\u2026");
    case Kind::recording:
    case Kind::paused:
    case Kind::idle: break;
    }
    // Recording and paused show the elapsed time, and idle falls here as well.
    return VelmoRecording::clock(state.elapsed);
}

bool showsTakeControls(const State& state)
{
    return state.phase.kind == Kind::recording || state.phase.kind == Kind::paused;
}

// The large size is for the running clock; the phrases of the other phases are longer and get the
// smaller one.
int bigTextPixels(const State& state)
{
    return showsTakeControls(state) ? 46 : 24;
}

bool showsSaving(const State& state)
{
    return state.phase.kind == Kind::saving;
}

// Cancel, the take controls and the saving display depend on different phases, so at most one of
// them shows, and none when idle.
bool showsCancel(const State& state)
{
    return state.phase.kind == Kind::countdown || state.phase.kind == Kind::preparing;
}

QString pauseTitle(const State& state)
{
    return state.phase.kind == Kind::paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
}

std::optional<QString> progressLabel(const State& state)
{
    if (!state.progress)
        return std::nullopt;
    // The whole percentage, cut rather than rounded: a bar never claims more than is done.
    const double percent = *state.progress * 100;
    // Converting a NaN or an infinity to an integer is undefined, so those read as 0. A progress
    // of 0.579 gives 57.9 and shows 57%. Nothing is clamped, so the caller supplies a fraction
    // from 0 to 1.
    const long whole = std::isfinite(percent) ? long(std::trunc(percent)) : 0;
    return QStringLiteral("Processing ") + QString::number(whole) + QLatin1Char('%');
}

// The phase is not checked here; the text only makes sense while showsSaving holds.
QString savingNote(const State& state)
{
    if (state.restarting)
        return QStringLiteral("Preparing a fresh take with the same source and devices.");
    if (state.processing)
        return QStringLiteral("Adding the finishing touches before upload. Keep Velmo open.");
    return state.uploading ? QStringLiteral("Saving to Velmo Cloud. Your link will be copied automatically.")
                           : QStringLiteral("Finishing the recording and preparing its source tracks.");
}

// The item names what choosing it will do, so a focused take offers zooming out.
std::optional<QString> zoomItem(const State& state)
{
    if (!state.canFocus)
        return std::nullopt;
    return state.focused ? QStringLiteral("Mark zoom out") : QStringLiteral("Mark zoom in");
}

} // namespace TakePanelModel

namespace CloudLibraryModel {

// Built on the first call and kept until the program ends, so the reference can be held. The value
// "expired" has no constant because passes treats whatever is neither "all" nor "live" that way.
const std::vector<FilterOption>& filterOptions()
{
    static const std::vector<FilterOption> options{
        {allFilter, QStringLiteral("All recordings")},
        {liveFilter, QStringLiteral("Active links")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
    };
    return options;
}

// Falling back to the distant past makes one comparison with the time enough everywhere: an entry
// without a readable date counts as expired, not as endless.
Date expiry(const CloudRecording& recording)
{
    const std::optional<Date> read = recording.expiresAt ? readInternetDate(*recording.expiresAt) : std::nullopt;
    return read.value_or(Date::distantPast());
}

bool ready(const CloudRecording& recording)
{
    return recording.status == QStringLiteral("ready");
}

// The comparison is strict, so the link is already dead at the very moment of expiry.
bool linkLive(const CloudRecording& recording, Date now)
{
    return ready(recording) && now < expiry(recording);
}

// Only the date decides between live and expired here, not readiness. An entry still processing
// with a later expiry is listed under "live", though linkLive refuses its link.
bool passes(const CloudRecording& recording, const QString& query, const QString& filter, Date now)
{
    if (!query.isEmpty() && !recording.title.contains(query, Qt::CaseInsensitive))
        return false;
    if (filter == allFilter)
        return true;
    const bool live = now < expiry(recording);
    return filter == liveFilter ? live : !live;
}

// The results are positions in the given library, so they hold only until that list changes.
std::vector<size_t> visible(const std::vector<CloudRecording>& library, const QString& query, const QString& filter,
                            Date now)
{
    std::vector<size_t> indices;
    indices.reserve(library.size());
    for (size_t index = 0; index < library.size(); ++index)
        if (passes(library[index], query, filter, now))
            indices.push_back(index);
    return indices;
}

// The placeholder appears only for a first load; reloading a filled library keeps its cards. With
// five entries and a search that matches none, the answer is the empty state, unless a library
// error already explains the gap.
Status status(bool loading, bool libraryEmpty, bool visibleEmpty, bool libraryError)
{
    if (loading && libraryEmpty)
        return Status::placeholder;
    if (!visibleEmpty || libraryError)
        return Status::nothing;
    return Status::empty;
}

bool offersNewRecording(bool setupVisible, RecordingPhase phase, bool studioEditing, bool studioRendering)
{
    return !setupVisible && phase.kind == Kind::idle && !studioEditing && !studioRendering;
}

// A library with entries can only look empty because of the search or filter, so the way out is
// clearing them. Otherwise the button's text is left empty when a new recording cannot be offered.
EmptyState emptyState(bool libraryEmpty, bool pendingRecordings, bool offersNewRecording)
{
    if (!libraryEmpty)
        return {QStringLiteral("magnifyingglass"), QStringLiteral("No matching recordings"),
                QStringLiteral("Try another search or show all recordings."), QStringLiteral("Clear filters")};
    return {QStringLiteral("play.rectangle"),
            pendingRecordings ? QStringLiteral("No cloud recordings yet") : QStringLiteral("Nothing recorded yet"),
            QStringLiteral("Record your screen. Velmo uploads it and copies the share link when you stop."),
            offersNewRecording ? QStringLiteral("Create a recording") : QString()};
}

// n columns need n * 260 + (n - 1) * 18 pixels; adding one gap to both sides turns that into a
// plain division by 278. A width of 537 gives 555 / 278 = 1, and 538 gives 556 / 278 = 2.
int columns(int width)
{
    return std::max(1, (width + columnGap) / (minimumColumnWidth + columnGap));
}

QString count(qint64 value)
{
    // "%lld": the plain digits, never grouped.
    return QString::number(value);
}

// The picture follows readiness alone while copying also needs an unexpired link, so an expired
// recording can still be previewed from its card.
Card card(const CloudRecording& recording, Date now)
{
    const bool isReady = ready(recording);
    Card card;
    card.glyph = isReady ? QStringLiteral("play.fill") : QStringLiteral("ellipsis");
    card.badge = isReady ? VelmoRecording::clock(recording.duration) : QStringLiteral("Processing");
    card.pictureEnabled = isReady;
    card.expiry = recording.expiryLabel(now);
    const qint64 views = recording.viewCount.value_or(0);
    card.views = views > 0 ? count(views) + QStringLiteral(" views") : QStringLiteral("Not viewed yet");
    card.copyEnabled = linkLive(recording, now);
    card.previewName = QStringLiteral("Preview ") + recording.title;
    card.copyName = QStringLiteral("Copy link for ") + recording.title;
    card.deleteName = QStringLiteral("Delete ") + recording.title;
    return card;
}

// Unlike the card, this line writes a zero count as "0 views".
QString detailMetadata(const CloudRecording& recording)
{
    return VelmoRecording::clock(recording.duration) + QStringLiteral(" \u00b7 ")
        + count(recording.viewCount.value_or(0)) + QStringLiteral(" views");
}

} // namespace CloudLibraryModel

} // namespace velmo
