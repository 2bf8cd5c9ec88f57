// Task creation.
#include "AppStore.h"

#include "common/UnicodeWhiteSpace.h"

namespace velmo {

namespace {

// Trimmed titles without the blank ones, in input order.
QStringList nonBlankTitles(const QStringList& titles)
{
    QStringList kept;
    for (const QString& title : titles) {
        QString trimmed = trimmedText(title);
        if (!trimmed.isEmpty())
            kept.append(std::move(trimmed));
    }
    return kept;
}

} // namespace

// Joins the words with single spaces and lowers the case, so " Buy  Milk " and "buy milk" share
// the key "buy milk".
QString AppStore::duplicateKey(const QString& title)
{
    QString key;
    key.reserve(title.size());
    qsizetype start = -1;
    const qsizetype n = title.size();
    // Runs one step past the end to flush a word that reaches the last character; testing i == n
    // first keeps at() within the title.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || isUnicodeWhiteSpace(title.at(i).unicode())) {
            if (start >= 0) {
                if (!key.isEmpty())
                    key.append(QLatin1Char(' '));
                key.append(QStringView(title).sliced(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    return key.toLower();
}

void AppStore::addTasks(const QStringList& titles)
{
    // The unreadable state file must not be joined by tasks that could never be saved.
    if (m_recoveryRequired)
        return;
    // Only blank titles are dropped here: one already open, or given twice, becomes another task.
    const QStringList kept = nonBlankTitles(titles);
    if (kept.isEmpty())
        return;
    const Date now = m_clock();
    for (const QString& title : kept)
        m_tasks.push_back(FocusTask::make(title, now));
    tasksDidChange();
    save();
}

QStringList AppStore::newTaskTitles(const QStringList& titles) const
{
    QSet<QString> seen;
    seen.reserve(qsizetype(m_tasks.size()) + titles.size());
    // Only open tasks are entered, so a title found just among the completed tasks counts as new.
    for (const FocusTask& task : m_tasks)
        seen.insert(duplicateKey(task.title));
    QStringList kept;
    for (const QString& title : nonBlankTitles(titles)) {
        const QString key = duplicateKey(title);
        if (seen.contains(key))
            continue;
        // Also drops repeats within the input: of "Pay rent" and "pay  rent" only the first is
        // kept, as spelled.
        seen.insert(key);
        kept.append(title);
    }
    return kept;
}

int AppStore::addReviewedTasks(const QStringList& titles, const std::optional<QUuid>& sourceNoteID)
{
    const QStringList kept = newTaskTitles(titles);
    if (kept.isEmpty())
        return 0;
    const Date now = m_clock();
    for (const QString& title : kept) {
        FocusTask task = FocusTask::make(title, now);
        task.sourceNoteID = sourceNoteID;
        m_tasks.push_back(std::move(task));
    }
    tasksDidChange();
    save();
    // Counts the tasks added, not the titles given: three titles of which one is already open give
    // 2.
    return int(kept.size());
}

} // namespace velmo
