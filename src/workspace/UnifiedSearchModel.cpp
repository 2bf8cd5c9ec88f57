/*
 * Runs a substring search over four lists of the store each time it is asked, keeping only the
 * trimmed query and a reference to the store, which must outlive the model. Every question about
 * results goes through one collecting pass, which either gathers all hits or stops at the first
 * one.
 */
#include "UnifiedSearchModel.h"

#include "common/TextMatch.h"
#include "store/AppStore.h"

namespace velmo {

const QString UnifiedSearchModel::emptyQueryText = QStringLiteral("Type to search your workspace.");
const QString UnifiedSearchModel::noResultsText = QStringLiteral("No matching tasks, notes or copies.");

UnifiedSearchModel::UnifiedSearchModel(const AppStore& store, const QString& query)
    : m_store(store)
    , m_searchText(trimmedText(query))
{}

bool UnifiedSearchModel::matches(const QString& text) const
{
    return !m_searchText.isEmpty() && text.contains(m_searchText, Qt::CaseInsensitive);
}

bool UnifiedSearchModel::matchesJoined(const QString& first, const QString& second) const
{
    return !m_searchText.isEmpty() && joinedTextContains(first, second, m_searchText);
}

std::vector<UnifiedSearchResult> UnifiedSearchModel::collect(bool firstOnly) const
{
    using Kind = UnifiedSearchResult::Kind;
    std::vector<UnifiedSearchResult> found;
    // Returns before touching the store, since no item can match an empty query.
    if (m_searchText.isEmpty())
        return found;
    // Returns whether the caller should stop, not whether the item was added: each loop below
    // calls it only for a match and leaves at once when only the first hit is wanted.
    const auto add = [&](Kind kind, const QUuid& id, const QString& title, const QString& detail) {
        found.push_back({kind, id, title, detail});
        return firstOnly;
    };
    for (const FocusTask& task : m_store.tasks().list()) {
        if (matches(task.title) && add(Kind::task, task.id, task.title, QStringLiteral("Task")))
            return found;
    }
    for (const Note& note : m_store.notes().list()) {
        // Matching uses the raw title and body, while the row shows the note's display title, so a
        // hit in the body may not be visible in the row.
        if (matchesJoined(note.title, note.body)
            && add(Kind::note, note.id, note.displayTitle(), QStringLiteral("Note")))
            return found;
    }
    for (const FocusTask& task : m_store.history().list()) {
        if (matches(task.title) && add(Kind::completedTask, task.id, task.title, QStringLiteral("Completed")))
            return found;
    }
    for (const Clip& clip : m_store.clips().list()) {
        // A clip is also found by its source. One with empty text can only match that way and is
        // listed as "Image".
        if (matchesJoined(clip.text, clip.source)
            && add(Kind::clip, clip.id, clip.text.isEmpty() ? QStringLiteral("Image") : clip.text,
                   QStringLiteral("Clipboard · ") + clip.source))
            return found;
    }
    return found;
}

std::vector<UnifiedSearchResult> UnifiedSearchModel::results() const
{
    return collect(false);
}

bool UnifiedSearchModel::hasResults() const
{
    return firstResult().has_value();
}

std::optional<UnifiedSearchResult> UnifiedSearchModel::firstResult() const
{
    std::vector<UnifiedSearchResult> first = collect(true);
    if (first.empty())
        return std::nullopt;
    return first.front();
}

QString UnifiedSearchModel::statusText() const
{
    if (m_searchText.isEmpty())
        return emptyQueryText;
    // Searches again, but only as far as the first hit.
    return hasResults() ? QString() : noResultsText;
}

} // namespace velmo
