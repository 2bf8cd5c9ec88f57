// Velmo's sentences were first written for a Mac. Each one names the Linux counterpart where it
// is defined; these tests keep a Mac-only word from slipping back into any table of them.
#include "ai/NoteAIError.h"
#include "ai/NoteTaskReview.h"
#include "ai/views/OpenAISettingsView.h"
#include "app/LoginItemController.h"
#include "app/QuickCaptureModel.h"
#include "calendar/CalendarController.h"
#include "calendar/VelmoCalendarError.h"
#include "calendar/views/CalendarConnectionSettings.h"
#include "calendar/views/CalendarPane.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/views/ClipboardRow.h"
#include "clipboard/views/ClipboardView.h"
#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudError.h"
#include "cloud/views/CloudSettingsText.h"
#include "guide/GuideText.h"
#include "publishing/RecordingCloudText.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingController.h"
#include "recording/RecordingDevicePreview.h"
#include "recording/RecordingReviewText.h"
#include "recording/RecordingShareText.h"
#include "recording/views/RecordingLocalModels.h"
#include "recording/views/RecordingQuitCountdown.h"
#include "settings/SettingsText.h"
#include "store/AppStore.h"
#include "studio/StudioExportText.h"
#include "workspace/EstimateEntry.h"
#include "workspace/UnifiedSearchModel.h"
#include "workspace/views/HistoryView.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace velmo;

namespace {

// The macOS-only words a sentence on Linux never names, each as a whole word.
QStringList macOnlyWords(const QString& sentence)
{
    // Compiled once and kept for all calls. \b makes the single words match whole, and the match
    // respects case, so "macros" and "Macintosh" pass while "Mac’s" is caught, the apostrophe
    // ending the word. "Control–Option" is spelt with an en dash. The symbols need no word
    // boundary, as they are often joined to a letter: "⌘T" must be caught.
    static const QRegularExpression words(
        QStringLiteral("\\bMac\\b|\\bmacOS\\b|\\bKeychain\\b|\\bFinder\\b|System Settings|Control–Option|[⌘⌃⌥]"));
    QStringList found;
    // Matches come from left to right and repeats are kept, so the result follows the sentence:
    // "⌃⌥Space" gives two entries, one for each symbol.
    for (auto it = words.globalMatch(sentence); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

// Error must offer a nested Code and a static message(Code). It has to be named in the call,
// because it cannot be deduced from the type of the codes; count is taken from the array. Going
// through allCodes means a code added to that array is checked without a change here.
template <typename Error, size_t count>
QStringList sentencesOf(const std::array<typename Error::Code, count>& codes)
{
    QStringList sentences;
    for (const auto code : codes)
        sentences.append(Error::message(code));
    return sentences;
}

QStringList cloudStatuses()
{
    QStringList sentences;
    // The controller keeps its texts by status and not by error code, so it cannot go through
    // sentencesOf.
    for (const auto status : VelmoCloudController::allStatuses)
        sentences.append(VelmoCloudController::message(status));
    return sentences;
}

} // namespace

// Tests the checker itself. If the expression stopped matching, the test of the tables below would
// pass whatever the sentences said.
TEST(UserTextWordingTest, TheCheckFindsEveryMacOnlyWordAndNothingElse)
{
    // Each sentence is paired with the words expected from it, in reading order. The last two must
    // give nothing: one holds words that only begin like a forbidden one, the other names the
    // Linux counterparts.
    const std::pair<const char*, QStringList> cases[] = {
        {"Your work stays on this Mac.", {QStringLiteral("Mac")}},
        {"This Mac’s workspace", {QStringLiteral("Mac")}},
        {"Kept in macOS Keychain.", {QStringLiteral("macOS"), QStringLiteral("Keychain")}},
        {"Show in Finder", {QStringLiteral("Finder")}},
        {"Allow Velmo in System Settings → General.", {QStringLiteral("System Settings")}},
        {"Press ⌘T, ⌃⌥Space or Control–Option–V.",
         {QStringLiteral("⌘"), QStringLiteral("⌃"), QStringLiteral("⌥"), QStringLiteral("Control–Option")}},
        // Words that merely contain one of them pass.
        {"Machines, macros and a Macintosh-free sentence.", {}},
        {"Unlock the keyring on this computer; Ctrl+Alt+V and Super+T.", {}},
    };
    // The sentences are UTF-8 bytes; fromUtf8 turns the curly apostrophe, the dash and the key
    // symbols into the single characters the expression looks for.
    for (const auto& [sentence, words] : cases)
        EXPECT_EQ(macOnlyWords(QString::fromUtf8(sentence)), words) << sentence;
}

// Nothing collects these tables by itself: a new class with sentences for the user is covered only
// once it is added to the list. The name beside each table serves the failure messages alone.
TEST(UserTextWordingTest, NoSentenceTableNamesAMacOnlyThing)
{
    // Every table of sentences shown to the user: the error enums' sentences and the texts the
    // subsystems and their views define.
    const std::pair<const char*, QStringList> tables[] = {
        {"VelmoCloudError", sentencesOf<VelmoCloudError>(VelmoCloudError::allCodes)},
        {"VelmoCloudController",
         cloudStatuses() + QStringList{VelmoCloudController::calendarSharedMessage(QStringLiteral("velmo.app")),
                                       VelmoCloudController::recordingsSignInMessage()}},
        {"CloudSettingsText", CloudSettingsText::sentences()},
        {"NoteTaskReview",
         {NoteTaskReview::interruptedMessage, NoteTaskReview::interruptedRestoreMessage,
          OpenAISettingsView::keyringNote}},
        {"NoteAIError",
         sentencesOf<NoteAIError>(NoteAIError::allCodes) + QStringList{NoteAIError::isolatedWorkspaceMessage}},
        {"VelmoCalendarError", sentencesOf<VelmoCalendarError>(VelmoCalendarError::allCodes)},
        {"AppStore",
         {AppStore::saveFailedMessage, AppStore::backupFailedMessage, AppStore::imageCleanupFailedMessage,
          AppStore::imageLoadFailedMessage, AppStore::recoveryMessage, AppStore::preserveFailedMessage}},
        {"CalendarController", {CalendarController::disconnectFailedMessage}},
        {"CalendarPane", {CalendarPane::disconnectTitle, CalendarPane::disconnectDetail}},
        {"CalendarConnectionSettings", {CalendarConnectionSettings::credentialsNote}},
        {"ClipboardService", {ClipboardService::copyFailedMessage}},
        {"ClipboardView",
         {ClipboardView::nothingCopiedText, ClipboardView::nextCopyText, ClipboardView::pausedText,
          ClipboardView::noMatchesText, ClipboardView::shortcutHint}},
        {"ClipboardRow", {ClipboardRow::addedToTasksMessage, ClipboardRow::addedToNotesMessage}},
        {"EstimateEntry", {EstimateEntry::invalidMessage}},
        {"UnifiedSearchModel", {UnifiedSearchModel::emptyQueryText, UnifiedSearchModel::noResultsText}},
        {"HistoryView", {HistoryView::noCompletedTasksText, HistoryView::noMatchesText}},
        {"LoginItemController",
         {LoginItemController::notInstalledDetail, LoginItemController::approvalDetail,
          LoginItemController::enabledDetail, LoginItemController::enableFailedPrefix,
          LoginItemController::changeFailedPrefix}},
        {"QuickCaptureModel", {QuickCaptureModel::recoveryMessage, QuickCaptureModel::slotsMessage}},
        {"RecordingDevicePreview",
         {RecordingDevicePreview::accessMessage(RecordingDevicePreview::Device::camera),
          RecordingDevicePreview::accessMessage(RecordingDevicePreview::Device::microphone),
          RecordingDevicePreview::missingMessage(RecordingDevicePreview::Device::camera),
          RecordingDevicePreview::missingMessage(RecordingDevicePreview::Device::microphone),
          RecordingDevicePreview::startMessage(), RecordingSetup::isolatedCaptureMessage()}},
        {"GuideText", GuideText::allSentences()},
        {"SettingsText", SettingsText::sentences()},
        {"RecordingCaptureText", RecordingCaptureText::allSentences()},
        {"RecordingShareText", RecordingShareText::allSentences()},
        {"RecordingCloudText", RecordingCloudText::allSentences()},
        {"RecordingLocalText", RecordingLocalText::allSentences()},
        {"RecordingQuitText", RecordingQuitText::allSentences()},
        {"RecordingReviewText", RecordingReviewText::allSentences()},
        {"StudioExportText", StudioExportText::allSentences()},
    };
    // One loop serves both kinds of entry, sentences built from codes and constants named one by
    // one, since each arrives as a plain list of strings.
    for (const auto& [table, sentences] : tables) {
        // An empty table would pass the inner loop without a single check, so it counts as a
        // failure and ends the test there.
        ASSERT_FALSE(sentences.isEmpty()) << table;
        for (const QString& sentence : sentences) {
            // An empty sentence holds no forbidden word and would pass the next check, so it is
            // caught separately.
            EXPECT_FALSE(sentence.isEmpty()) << table;
            // Comparing with an empty list, and not just asking whether anything was found, makes
            // a failure print the offending words next to the table and the sentence. The test
            // then goes on, so one run reports every such sentence it reaches.
            EXPECT_EQ(macOnlyWords(sentence), QStringList()) << table << ": " << sentence.toStdString();
        }
    }
}
