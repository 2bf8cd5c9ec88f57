// What the recordings page says of each state, and that it says each thing once.
#include "cloud/VelmoCloudController.h"
#include "cloud/VelmoCloudError.h"
#include "publishing/RecordingCloudText.h"
#include "recording/RecordingCaptureText.h"
#include "recording/RecordingReviewText.h"
#include "recording/RecordingShareText.h"
#include "recording/RecordingStatus.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

using namespace velmo;

namespace {

// The sentences of a text, each ending at its full stop.
QStringList sentencesOf(const QString& text)
{
    static const QRegularExpression end(QStringLiteral("(?<=[.;])\\s+"));
    QStringList sentences = text.split(end, Qt::SkipEmptyParts);
    for (QString& sentence : sentences)
        sentence = sentence.trimmed();
    return sentences;
}

// Advice given more than once, or any sentence twice: what a user reads as a stutter.
bool saysSomethingTwice(const QString& text)
{
    const QStringList sentences = sentencesOf(text);
    if (QSet<QString>(sentences.begin(), sentences.end()).size() != sentences.size())
        return true;
    return text.count(QStringLiteral("retry upload"), Qt::CaseInsensitive) > 1
           || text.count(QStringLiteral("recovery copy"), Qt::CaseInsensitive) > 1;
}

} // namespace

TEST(RecordingSentencesTest, AFailedPublicationSaysWhyAndWhatToDoOnce)
{
    using namespace RecordingCloudText;
    const QString server = QStringLiteral("The recordings service failed.");
    const struct {
        const char* state;
        QString prefix;
        QString reason;
        bool recoveryCopy;
        QString shown;
    } cases[] = {
        {"a stalled or timed-out upload", uploadPrefix, interruptedUpload, false, waitingPrefix + interruptedUpload},
        {"the function answering nothing it can say", uploadPrefix, interruptedFunction, true,
         uploadPrefix + interruptedFunction},
        {"the function answering nothing it can say, waiting for upload", uploadPrefix, interruptedFunction, false,
         waitingPrefix + interruptedUpload},
        {"an unconfirmed publication", uploadPrefix, unconfirmed, false, waitingPrefix + unconfirmed},
        {"a file over the limit", uploadPrefix, tooLarge, true, uploadPrefix + tooLarge},
        {"another account's take", preparingPrefix, otherAccount, true, preparingPrefix + otherAccount},
        {"the cloud's own refusal, recovery copy", uploadPrefix, server, true, uploadPrefix + recoverySafe + server},
        {"the cloud's own refusal, waiting for upload", uploadPrefix, server, false,
         waitingPrefix + keptLocally + server},
        {"the sign-in ended", uploadPrefix, VelmoCloudError::message(VelmoCloudError::Code::authentication), false,
         waitingPrefix + keptLocally + VelmoCloudError::message(VelmoCloudError::Code::authentication)},
        {"a failed conversion", preparingPrefix, RecordingShareText::exportFailed, true,
         preparingPrefix + RecordingShareText::exportFailed},
    };
    for (const auto& c : cases) {
        const QString shown = failedPublication(c.prefix, c.reason, c.recoveryCopy);
        EXPECT_EQ(shown, c.shown) << c.state;
        EXPECT_FALSE(saysSomethingTwice(shown)) << c.state << ": " << shown.toStdString();
        // Recordings are never retried by themselves.
        EXPECT_FALSE(shown.contains(QStringLiteral("Velmo will try again"))) << c.state;
        // A take waiting for upload is not called a recovery copy by the advice.
        if (!c.recoveryCopy && !c.reason.contains(QStringLiteral("recovery copy"))) {
            EXPECT_FALSE(shown.contains(QStringLiteral("recovery copy"), Qt::CaseInsensitive)) << c.state;
        }
    }
}

TEST(RecordingSentencesTest, TheLibraryAndTheSignInSpeakOfThemselves)
{
    // A library that could not be loaded says so, not that an upload stopped.
    for (const QString& sentence :
         {RecordingCloudText::libraryUnavailable, RecordingCloudText::changeUnavailable,
          VelmoCloudController::recordingsSignInMessage()}) {
        EXPECT_FALSE(sentence.contains(QStringLiteral("upload"), Qt::CaseInsensitive)) << sentence.toStdString();
        EXPECT_FALSE(sentence.contains(QStringLiteral("recovery copy"), Qt::CaseInsensitive)) << sentence.toStdString();
    }
    // Somebody who never signed in is asked to sign in, not to sign in again.
    EXPECT_FALSE(VelmoCloudController::recordingsSignInMessage().contains(QStringLiteral("again")));
    EXPECT_TRUE(VelmoCloudController::recordingsSignInMessage().startsWith(QStringLiteral("Sign in")));
}

TEST(RecordingSentencesTest, NoSentenceStandsInTwoPlaces)
{
    // One state, one sentence: no table of the recordings repeats one of its own or another's.
    const std::pair<const char*, QStringList> tables[] = {
        {"RecordingCloudText", RecordingCloudText::allSentences()},
        {"RecordingCaptureText", RecordingCaptureText::allSentences()},
        {"RecordingReviewText", RecordingReviewText::allSentences()},
        {"RecordingShareText", RecordingShareText::allSentences()},
    };
    QMap<QString, QString> seen;
    for (const auto& [table, sentences] : tables)
        for (const QString& sentence : sentences) {
            EXPECT_FALSE(seen.contains(sentence))
                << sentence.toStdString() << " in " << table << " and " << seen.value(sentence).toStdString();
            seen.insert(sentence, QString::fromLatin1(table));
        }
}

TEST(RecordingSentencesTest, AFailureShownAgainSaysWhenSoTheUserSeesTheTryRan)
{
    QTime now(14, 3, 27);
    RecordingStatus status(nullptr, [&] { return now; });
    const QString failure = RecordingCloudText::uploadPrefix + RecordingCloudText::interruptedUpload;
    status.setError(failure);
    EXPECT_EQ(status.repeatedAt(), std::nullopt) << "the first time is no repeat";
    const quint64 first = status.errorRevision();

    // Retry upload clears the failure as it begins and fails the same way.
    status.setError(std::nullopt);
    EXPECT_EQ(status.repeatedAt(), std::nullopt);
    status.setError(failure);
    EXPECT_EQ(status.repeatedAt(), now);
    EXPECT_GT(status.errorRevision(), first);
    EXPECT_EQ(RecordingStatus::repeatedText(now), QStringLiteral("Tried again at 14:03:27."));

    // Once more, later: the new time.
    now = now.addSecs(9);
    status.setError(failure);
    EXPECT_EQ(status.repeatedAt(), now);

    // Another failure is news of its own, and no repeat.
    status.setError(RecordingCloudText::libraryUnavailable);
    EXPECT_EQ(status.repeatedAt(), std::nullopt);
}
