#pragma once

#include <QString>
#include <QStringList>

namespace velmo {

// The words of the cloud account section, in its Linux wording.
namespace CloudSettingsText {

inline const QString title = QStringLiteral("Velmo Cloud");
inline const QString account = QStringLiteral("Account");
inline const QString signIn = QStringLiteral("Sign in");
inline const QString finishInBrowser = QStringLiteral("Finish in your browser…");
inline const QString signInAgain = QStringLiteral("Sign in again");
inline const QString cancelSignIn = QStringLiteral("Cancel sign-in");
inline const QString showBackups = QStringLiteral("Show local cloud backups");
inline const QString shareCalendar = QStringLiteral("Use this computer’s Google Calendar in my cloud");
inline const QString syncNow = QStringLiteral("Sync now");
inline const QString signOut = QStringLiteral("Sign out");
inline const QString connectComputer = QStringLiteral("Add this computer to my cloud");
inline const QString connectCloud = QStringLiteral("Use my cloud copy");
inline const QString keepComputer = QStringLiteral("Keep this computer’s copy");
inline const QString keepCloud = QStringLiteral("Use the cloud copy");
inline const QString returnToLocal = QStringLiteral("Return to local workspace");
inline const QString explanation =
    QStringLiteral("Use your email and password or Google. Signing in automatically adds this computer’s tasks and "
                   "notes to your cloud, with a local backup. Clipboard history stays on this computer.");
inline const QString registrationUnavailable = QStringLiteral(
    "New accounts are temporarily unavailable. You can still sign in to an existing account in your browser.");
inline const QString lastSyncedPrefix = QStringLiteral("Last synced ");
inline const QString continueButton = QStringLiteral("Continue");
inline const QString cancel = QStringLiteral("Cancel");
// Names the account in a question when no address is known.
inline const QString yourAccount = QStringLiteral("your account");

// The choices that are confirmed first, and the question each asks.
enum class Choice { connectComputer, connectCloud, keepComputer, keepCloud, signOut };
QString question(Choice choice, const QString& accountName);

// Every sentence above, for the wording checks.
QStringList sentences();

} // namespace CloudSettingsText

} // namespace velmo
