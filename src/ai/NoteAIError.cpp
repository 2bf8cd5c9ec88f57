/*
 * Holds the fixed English sentences behind each NoteAIError case. message() is a pure lookup from
 * case to sentence. The constructor in the header encodes its result once as UTF-8 for what(), and
 * localizedDescription() looks the same sentence up again from the stored case. A sentence edited
 * here therefore changes both outputs, and neither carries details of the single failure, such as
 * a status code.
 */
#include "NoteAIError.h"

namespace velmo {

// Not tied to a Code, so it is never the text of a thrown NoteAIError; the review puts it straight
// into its error message. It is built during static initialisation, so a static initialiser in
// another source file must not read it.
const QString NoteAIError::isolatedWorkspaceMessage =
    QStringLiteral("AI connections are disabled in this isolated test workspace.");

QString NoteAIError::message(Code code)
{
    // There is no default label, which lets a compiler that checks enum switches warn when a Code
    // is added without a sentence.
    switch (code) {
    case Code::sharedLimit:
        return QStringLiteral("The shared AI allowance is busy or used up. Try later; daily limits reset at "
                              "midnight UTC. Your note is kept.");
    case Code::sharedUnavailable:
        return QStringLiteral("AI is temporarily unavailable. Try again later. Your note is kept.");
    case Code::sharedConnection: return QStringLiteral("Couldn’t reach Velmo AI. Check your connection and try again.");
    case Code::installationKey:
        return QStringLiteral("Velmo couldn’t access its installation identity. Unlock this computer and try again.");
    case Code::clock:
        return QStringLiteral(
            "This computer’s clock is out of sync. Set the date and time automatically, then try again.");
    case Code::missingKey: return QStringLiteral("Add your OpenAI API key to draft tasks.");
    case Code::invalidKey: return QStringLiteral("Enter a valid OpenAI API key.");
    case Code::keychain:
        return QStringLiteral("Velmo couldn’t access your key in the keyring. Unlock this computer and try again.");
    case Code::emptyNote: return QStringLiteral("Write something in this note first.");
    case Code::longNote:
        return QStringLiteral(
            "This note is too long for one request. Split it into notes smaller than 64 KB and try again.");
    case Code::invalidModel: return QStringLiteral("Enter an OpenAI model name in Settings.");
    case Code::authentication:
        return QStringLiteral("OpenAI couldn’t use this key. Replace it in Settings and check its API permissions.");
    case Code::quota:
        return QStringLiteral(
            "Your OpenAI API account has no available credit. Check its billing settings, then try again.");
    case Code::rateLimit: return QStringLiteral("OpenAI is busy with your requests. Wait a moment, then try again.");
    case Code::unavailable:
        return QStringLiteral("OpenAI couldn’t complete the request. Try again, or check the model in Settings.");
    case Code::invalidResponse: return QStringLiteral("OpenAI returned an unreadable task list. Try again.");
    case Code::incomplete: return QStringLiteral("The task list was cut short. Try again with a shorter note.");
    case Code::refusal:
        return QStringLiteral("OpenAI couldn’t turn this note into tasks. You can still add tasks yourself.");
    case Code::connection: return QStringLiteral("Couldn’t reach OpenAI. Check your connection and try again.");
    }
    // Reached only by a value that is no enumerator, such as a cast integer; the result is then a
    // null QString.
    return {};
}

} // namespace velmo
