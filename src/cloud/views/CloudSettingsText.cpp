/*
 * Builds the confirmation question for each choice that changes which workspace is kept, and
 * gathers the section's wording into one list. The list takes its questions from the same function
 * the caller uses, so the two cannot differ.
 */
#include "CloudSettingsText.h"

namespace velmo::CloudSettingsText {

// Only the two connect choices use accountName; the other three ignore it. It is inserted as
// given, so "your account" with connectCloud begins "Open your account’s cloud workspace."
QString question(Choice choice, const QString& accountName)
{
    switch (choice) {
    case Choice::connectComputer:
        return QStringLiteral("Add this computer’s tasks, notes, completed history, and pins to ") + accountName
               + QStringLiteral(". Conflicting versions are kept as separate copies. Clipboard history stays on this "
                                "computer.");
    case Choice::connectCloud:
        return QStringLiteral("Open ") + accountName
               + QStringLiteral("’s cloud workspace. Your current local workspace will be backed up and restored when "
                                "you sign out.");
    case Choice::keepComputer:
        return QStringLiteral("Replace the cloud workspace with this computer’s copy. Both copies will be backed up "
                              "on this computer before continuing.");
    case Choice::keepCloud:
        return QStringLiteral("Replace the visible workspace with the cloud copy. Both copies will be backed up on "
                              "this computer before continuing.");
    case Choice::signOut:
        return QStringLiteral("Sign out and restore this computer’s original local workspace. Your account’s current "
                              "work will be kept in a local backup.");
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new choice lacks its question.
    return {};
}

QStringList sentences()
{
    // Kept by hand: a constant added to the header is missing from the result until it is also
    // named here.
    QStringList all{title,
                    account,
                    signIn,
                    finishInBrowser,
                    signInAgain,
                    cancelSignIn,
                    showBackups,
                    shareCalendar,
                    syncNow,
                    signOut,
                    connectComputer,
                    connectCloud,
                    keepComputer,
                    keepCloud,
                    returnToLocal,
                    explanation,
                    registrationUnavailable,
                    lastSyncedPrefix,
                    continueButton,
                    cancel,
                    yourAccount};
    // Adds one question per choice after the 21 constants, 26 entries in all, using the fallback
    // name since no real account is at hand. A new Choice must be added to this list too.
    for (const Choice choice :
         {Choice::connectComputer, Choice::connectCloud, Choice::keepComputer, Choice::keepCloud, Choice::signOut})
        all.append(question(choice, yourAccount));
    return all;
}

} // namespace velmo::CloudSettingsText
