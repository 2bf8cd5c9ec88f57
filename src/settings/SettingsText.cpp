/*
 * Turns values into the texts the settings pages show and holds a few rules behind their controls.
 * The functions keep no state: results come from the arguments and the fixed strings in the
 * header, except that dates also depend on the default locale and the system time zone. dateTime
 * is the shared formatter, used without seconds for backups and with seconds for deleted items.
 * sentences gathers fixed texts only, so what the formatting functions produce is not in its list.
 */
#include "SettingsText.h"

#include "common/Date.h"
#include "store/RecoveredItem.h"
#include "store/VelmoArchive.h"

#include <QDateTime>
#include <QLocale>

namespace velmo::SettingsText {

QString shortcutDetail(const QString& status)
{
    return shortcutDetailLead + status;
}

// `allowed` outranks the status: when it is false, even an enabled registration shows as off.
bool loginSwitchOn(bool allowed, LoginItemStatus status)
{
    return allowed && status == LoginItemStatus::enabled;
}

// Tests a different status from loginSwitchOn, so the two are never true for the same input.
bool offersLoginItems(bool allowed, LoginItemStatus status)
{
    return allowed && status == LoginItemStatus::requiresApproval;
}

// Formats the number as given; the limits in the header are not applied here.
QString idleLabel(qint64 minutes)
{
    return QStringLiteral("Idle after %1 minutes").arg(minutes);
}

QString allowCopyingFrom(const QString& identifier)
{
    return QStringLiteral("Allow copying from ") + identifier;
}

// " Org.Example.App " becomes "org.example.app". The duplicate check is case-sensitive, so it
// relies on `listed` already holding entries in this lower-case form. An empty result does not
// tell the caller whether the text was blank or a duplicate.
std::optional<QString> acceptedExclusion(const QStringList& listed, const QString& typed)
{
    const QString identifier = typed.trimmed().toLower();
    if (identifier.isEmpty() || listed.contains(identifier))
        return std::nullopt;
    return identifier;
}

// `listed` is a copy, so the caller's list stays as it was and the result has to be stored.
// Matching is exact, including case.
QStringList withoutExclusion(QStringList listed, const QString& identifier)
{
    listed.removeAll(identifier);
    return listed;
}

QString recentlyDeletedButton(qsizetype count)
{
    return QStringLiteral("Recently Deleted (%1)").arg(count);
}

QString importedMessage(int count)
{
    return QStringLiteral("Imported %1 items.").arg(count);
}

QString dateTime(Date date, bool withSeconds)
{
    // Seconds become whole milliseconds by rounding, so 12.3456 gives 12346. Plain truncation
    // could lose a millisecond when the product lands just under a whole number.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date.secondsSince1970() * 1000))).toLocalTime();
    const QLocale locale;
    QString timeFormat = locale.timeFormat(withSeconds ? QLocale::LongFormat : QLocale::ShortFormat);
    // The long form names the time zone, which a date in the user's own zone does not need.
    timeFormat.remove(QLatin1Char('t'));
    // Removing the zone letter can leave a blank behind: "h:mm:ss AP t" becomes "h:mm:ss AP " and,
    // trimmed, "h:mm:ss AP".
    timeFormat = timeFormat.trimmed();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
           + locale.toString(local.time(), timeFormat);
}

QString backupFrom(Date createdAt)
{
    return QStringLiteral("Backup from ") + dateTime(createdAt, false);
}

QString archiveCounts(const VelmoArchive& archive)
{
    // Each arg call fills the lowest marker left, so the calls must keep the order of the markers.
    // Sizes 3, 2 and 5 give "3 tasks · 2 notes · 5 completed tasks".
    return QStringLiteral("%1 tasks · %2 notes · %3 completed tasks")
        .arg(archive.tasks.size())
        .arg(archive.notes.size())
        .arg(archive.completedTasks.size());
}

// Only the presence of a task is tested; an item without one is captioned as a note.
QString deletedCaption(const RecoveredItem& item)
{
    return (item.task ? QStringLiteral("Task") : QStringLiteral("Note")) + QStringLiteral(" · ")
           + dateTime(item.deletedAt, true);
}

QStringList sentences()
{
    // Kept by hand: a constant added to the header is not part of the result until it is named
    // here.
    QStringList all = {title,
                       guideButton,
                       appAppearance,
                       appAppearanceCaption,
                       taskBackground,
                       backgroundColor,
                       taskBackgroundCaption,
                       shortcutDetailLead,
                       openLoginItems,
                       quit,
                       interaction,
                       closeAfterLeaving,
                       keepOpen,
                       largeWindow,
                       resetWindow,
                       windowCaption,
                       timing,
                       startNext,
                       pauseWhenIdle,
                       idleCaption,
                       clipboardPrivacy,
                       removeCopiesAfter,
                       expiryCaption,
                       exclusionPlaceholder,
                       exclude,
                       chooseApp,
                       exclusionsCaption,
                       keyboardLines,
                       recovery,
                       recoveryBanner,
                       reviewLatestBackup,
                       showOriginalFiles,
                       recentlyDeletedCaption,
                       showBackups,
                       exportButton,
                       importButton,
                       includeClipboard,
                       noBackupFound,
                       exportSaved,
                       exportFailed,
                       unreadableArchive,
                       reviewImport,
                       importExplanation,
                       confirmImport,
                       recentlyDeleted,
                       nothingDeleted,
                       removeAll,
                       removeAllQuestion,
                       removePermanently,
                       restore};
    for (const SwitchRow& row : {notchEyes, elapsed, actionNames, clipboard, captureShortcuts, openAtLogin})
        all << row.title << row.detail;
    for (const auto& [what, keys] : shortcutHints)
        all << what << keys;
    // Switch rows whose detail is filled in at run time contribute an empty string, which is
    // dropped here.
    all.removeAll(QString());
    return all;
}

} // namespace velmo::SettingsText
