#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace velmo {

class AppStore;

// One row of the unified search.
struct UnifiedSearchResult {
    enum class Kind { task, note, completedTask, clip };

    Kind kind = Kind::task;
    QUuid id;
    QString title;
    QString detail;

    bool operator==(const UnifiedSearchResult&) const = default;
};

// What the unified search finds for a query across the whole workspace: active tasks, then
// notes, then completed tasks, then clips, each in the store's order. Matching is on the
// query without white space around it; case is ignored, diacritics are not.
class UnifiedSearchModel {
public:
    static const QString emptyQueryText;
    static const QString noResultsText;

    UnifiedSearchModel(const AppStore& store, const QString& query);

    // The query without white space and line breaks at either end.
    const QString& searchText() const { return m_searchText; }
    // An empty search text matches nothing.
    bool matches(const QString& text) const;
    // Whether the two texts, joined by a space, match.
    bool matchesJoined(const QString& first, const QString& second) const;

    std::vector<UnifiedSearchResult> results() const;
    bool hasResults() const;
    // The row Return opens.
    std::optional<UnifiedSearchResult> firstResult() const;
    // The line above the results, empty when there are results.
    QString statusText() const;

private:
    // Stops at the first result when `firstOnly`.
    std::vector<UnifiedSearchResult> collect(bool firstOnly) const;

    const AppStore& m_store;
    QString m_searchText;
};

} // namespace velmo
