/*
 * Pins the sentence of each NoteAIError case, and the order of the cases, to a table written out
 * by hand. The table is walked beside NoteAIError::allCodes by index, so a case that is added,
 * removed or moved needs the same change here. Each sentence is read back both as
 * localizedDescription() and as what(), and a last check covers the one message that has no code.
 */
#include "ai/NoteAIError.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;
using Code = NoteAIError::Code;

TEST(NoteAIErrorTest, EveryCaseSaysItsSentenceInOrder)
{
    // Typographic apostrophes are part of the text; the keyring and this computer stand where
    // the Mac's sentence names its Keychain.
    const std::pair<Code, const char*> sentences[] = {
        {Code::sharedLimit, "The shared AI allowance is busy or used up. Try later; daily limits reset at midnight "
                            "UTC. Your note is kept."},
        {Code::sharedUnavailable, "AI is temporarily unavailable. Try again later. Your note is kept."},
        {Code::sharedConnection, "Couldn’t reach Velmo AI. Check your connection and try again."},
        {Code::installationKey, "Velmo couldn’t access its installation identity. Unlock this computer and try again."},
        {Code::clock, "This computer’s clock is out of sync. Set the date and time automatically, then try again."},
        {Code::missingKey, "Add your OpenAI API key to draft tasks."},
        {Code::invalidKey, "Enter a valid OpenAI API key."},
        {Code::keychain, "Velmo couldn’t access your key in the keyring. Unlock this computer and try again."},
        {Code::emptyNote, "Write something in this note first."},
        {Code::longNote,
         "This note is too long for one request. Split it into notes smaller than 64 KB and try again."},
        {Code::invalidModel, "Enter an OpenAI model name in Settings."},
        {Code::authentication, "OpenAI couldn’t use this key. Replace it in Settings and check its API permissions."},
        {Code::quota, "Your OpenAI API account has no available credit. Check its billing settings, then try again."},
        {Code::rateLimit, "OpenAI is busy with your requests. Wait a moment, then try again."},
        {Code::unavailable, "OpenAI couldn’t complete the request. Try again, or check the model in Settings."},
        {Code::invalidResponse, "OpenAI returned an unreadable task list. Try again."},
        {Code::incomplete, "The task list was cut short. Try again with a shorter note."},
        {Code::refusal, "OpenAI couldn’t turn this note into tasks. You can still add tasks yourself."},
        {Code::connection, "Couldn’t reach OpenAI. Check your connection and try again."},
    };
    // This must stop the test, not just fail it: the loop indexes allCodes by the table's length,
    // so a shorter allCodes would be read past its end.
    ASSERT_EQ(std::size(sentences), NoteAIError::allCodes.size());
    for (size_t i = 0; i < std::size(sentences); ++i) {
        const auto [code, sentence] = sentences[i];
        // Two swapped rows fail here at both indexes, although each sentence would still match its
        // own code below.
        EXPECT_EQ(NoteAIError::allCodes[i], code) << "declaration order at " << i;
        const NoteAIError error(code);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(sentence));
        EXPECT_STREQ(error.what(), sentence);
        // Catches a straight apostrophe typed into both the class and the table, which the two
        // comparisons above would let through.
        EXPECT_FALSE(error.localizedDescription().contains(QLatin1Char('\''))) << sentence;
    }
    EXPECT_EQ(NoteAIError::isolatedWorkspaceMessage,
              QStringLiteral("AI connections are disabled in this isolated test workspace."));
}
